#pragma once
// The application menu: what start-up and the now-playing reports ask of it.
#include "framework/app.hpp"

#include <string_view>

namespace quib {

// The ids of the application menu's entries start with this; other menus use other prefixes.
inline constexpr std::string_view app_menu_id_prefix = "quib-app-";

void sync_app_menu(const fw::App& app);

} // namespace quib
