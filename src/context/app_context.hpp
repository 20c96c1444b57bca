#pragma once
// The program's description of itself, made from build-time constants alone.
#include "assets/asset_provider.hpp"
#include "common/result.hpp"
#include "common/semver.hpp"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

struct AppIdentity {
    std::string product_name;
    std::string version_text;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// An RGBA image: the default window icon.
struct Icon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes, rows top to bottom, not premultiplied
};

// Decodes a PNG image into 8-bit RGBA.
[[nodiscard]] result<Icon> decode_png(std::string_view png);

struct AppContext {
    AppIdentity identity;
    std::string app_id;
    std::vector<std::string> capabilities;
    // The updater plugin's settings: {"endpoints", "pubkey", "windows"} in this order.
    nlohmann::ordered_json updater_settings;
    std::unique_ptr<AssetProvider> assets;
    std::optional<Icon> default_icon;
};

// Builds the context around the built-in file table. Runs once, on the 8 MiB start-up thread.
AppContext build_app_context(std::unique_ptr<AssetProvider> table);
// The built-in file table of this program.
std::unique_ptr<AssetProvider> builtin_asset_table();

// The cell that holds the built-in files for the local server, filled once at start-up.
const AssetProvider* embedded_assets();
// Moves the context's provider into the cell (only while it is empty) and leaves EmptyAssets.
void take_embedded_assets(AppContext& context);

} // namespace quib
