#include "context/app_context.hpp"

#include "assets/builtin_assets.hpp"
#include "common/invariant.hpp"
#include "quib/build_config.hpp"

namespace quib {

namespace {

// X11 window managers and task switchers scale the window icon themselves and look best when given
// the largest image; there is no system large-icon metric to follow.
constexpr std::string_view default_icon_key = "/256x256/apps/quib-desktop.png";

std::optional<Icon> load_default_icon() {
    const AssetTable icons(generated::app_icons_assets);
    const AssetEntry* png = icons.find(default_icon_key);
    if (!png)
        return std::nullopt;
    auto icon = decode_png(png->bytes);
    if (!icon)
        return std::nullopt;
    return std::move(*icon);
}

nlohmann::ordered_json make_updater_settings() {
    nlohmann::ordered_json settings;
    settings["endpoints"] =
        nlohmann::ordered_json::array({"https://" + std::string(build::asset_host) + "/desktop/latest.json"});
    settings["pubkey"] = std::string(build::updater_pubkey);
    settings["windows"] = nlohmann::ordered_json{{"installMode", "passive"}};
    return settings;
}

} // namespace

AppContext build_app_context(std::unique_ptr<AssetProvider> table) {
    AppContext c;
    c.identity.product_name = "Quib";
    c.identity.version_text = std::string(build::version);
    c.app_id = std::string(build::app_id);
    c.capabilities = {"desktop", "launchers", "windows-title-bar", "updates", "tray"};
    c.updater_settings = make_updater_settings();
    ensure(table != nullptr, "the built-in file table is missing");
    c.assets = std::move(table);
    c.default_icon = load_default_icon();
    c.identity.package_name = "quib-desktop";
    auto version = SemVer::parse(c.identity.version_text);
    // The version comes from the build and always parses; anything else is a broken build.
    if (!version)
        die("the program's version is not a semantic version");
    c.identity.version = std::move(*version);
    return c;
}

std::unique_ptr<AssetProvider> builtin_asset_table() {
    return std::make_unique<AssetTable>(generated::builtin_assets);
}

namespace {
// Written once by the start-up thread before the local server starts; only read afterwards.
std::unique_ptr<AssetProvider>& cell() {
    static std::unique_ptr<AssetProvider> provider;
    return provider;
}
} // namespace

const AssetProvider* embedded_assets() {
    return cell().get();
}

void take_embedded_assets(AppContext& context) {
    if (cell())
        return;
    cell() = std::move(context.assets);
    context.assets = std::make_unique<EmptyAssets>();
}

} // namespace quib
