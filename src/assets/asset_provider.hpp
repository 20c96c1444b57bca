#pragma once
// A source of built-in files. The program image holds the bytes; a provider only hands out views.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quib {

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // Called when the framework is built; no effect for either provider of this program.
    virtual void setup_assets() {}
    // The stored bytes of exactly this path, or none.
    virtual std::optional<std::string_view> get_asset(std::string_view path) const = 0;
    // Every (path, bytes) pair, in table order.
    virtual std::vector<std::pair<std::string_view, std::string_view>> list_assets() const = 0;
    // The script hashes of the table followed by the page's own.
    virtual std::vector<std::string_view> page_script_hashes(std::string_view page) const = 0;
};

// The provider without files that the framework keeps once the table has gone to the server.
class EmptyAssets final : public AssetProvider {
public:
    std::optional<std::string_view> get_asset(std::string_view) const override { return std::nullopt; }
    std::vector<std::pair<std::string_view, std::string_view>> list_assets() const override { return {}; }
    std::vector<std::string_view> page_script_hashes(std::string_view) const override { return {}; }
};

} // namespace quib
