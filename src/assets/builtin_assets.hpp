#pragma once
// The tables that the build generates with quib_asset_table (src/assets/CMakeLists.txt).
#include "assets/asset_table.hpp"

namespace quib::generated {

// The web interface's files (dist/frontend).
extern const AssetTableData builtin_assets;
// The application icon at every size, keyed "/<n>x<n>/apps/quib-desktop.png".
extern const AssetTableData app_icons_assets;

} // namespace quib::generated
