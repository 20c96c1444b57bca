#include "context/app_context.hpp"

#include <atomic>

#include "quib/build_config.hpp"

namespace quib {

AppContext build_app_context(std::unique_ptr<AssetProvider> table) {
    AppContext c;
    c.identity.product_name = "Quib";
    c.identity.version_text = std::string(build::version);
    c.identity.package_name = "quib-desktop";
    c.app_id = std::string(build::app_id);
    c.assets = std::move(table);
    return c;
}

std::unique_ptr<AssetProvider> builtin_asset_table() { return std::make_unique<EmptyAssets>(); }

namespace {
std::unique_ptr<AssetProvider>& cell() {
    static std::unique_ptr<AssetProvider> p;
    return p;
}
} // namespace

const AssetProvider* embedded_assets() { return cell().get(); }

void take_embedded_assets(AppContext& context) {
    if (cell()) return;
    cell() = std::move(context.assets);
    context.assets = std::make_unique<EmptyAssets>();
}

} // namespace quib
