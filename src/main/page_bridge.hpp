#pragma once
// The page bridge script given to every player window, made by the build from
// web/src/shared/desktop/injected/pageBridge.ts.
#include <string>

namespace quib {

const std::string& page_bridge_script();

} // namespace quib
