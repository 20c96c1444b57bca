#pragma once
// The built-in file table: a perfect-hash map from absolute path to bytes that live in the program's
// read-only data. The generator emits an AssetTableData as constant data; AssetTable serves it.
#include "assets/asset_provider.hpp"
#include "assets/phf.hpp"

#include <span>
#include <string_view>

namespace quib {

struct AssetEntry {
    std::string_view path;
    std::string_view bytes;
};

enum class CspHashKind { script };

struct CspHash {
    CspHashKind kind = CspHashKind::script;
    std::string_view text; // "'sha256-" + Base64 of the digest + "'"
};

struct PageScriptHashes {
    std::string_view path;
    std::span<const CspHash> hashes;
};

struct AssetTableData {
    phf::Map<AssetEntry> files;
    std::span<const CspHash> script_hashes; // sorted by text
    phf::Map<PageScriptHashes> page_hashes;
};

class AssetTable final : public AssetProvider {
public:
    // The data must outlive the table; generated tables are static constants.
    explicit AssetTable(const AssetTableData& data) noexcept : data_(&data) {}

    std::optional<std::string_view> get_asset(std::string_view path) const override;
    std::vector<std::pair<std::string_view, std::string_view>> list_assets() const override;
    std::vector<std::string_view> page_script_hashes(std::string_view page) const override;

    // The lookup without the interface's optional, for callers on the hot path.
    const AssetEntry* find(std::string_view path) const noexcept { return phf::find(data_->files, path); }

private:
    const AssetTableData* data_;
};

} // namespace quib
