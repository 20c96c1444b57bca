#pragma once
// Test controls of the in-memory backend's context menus: what the user does with a menu that is
// open, and the menus that were shown.
#include "framework/app.hpp"
#include "framework/menu.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quib::fw::fake {

struct ShownMenu {
    std::string window;
    std::optional<LogicalPosition> at;
    std::vector<MenuEntry> entries;
};

// Called on the event-loop thread while the menu is open; answers the system id of the entry the
// user chooses, or none to dismiss the menu. An id that the user could not choose (unknown,
// disabled, or inside a disabled submenu) closes the menu without a choice. Without a user, every
// menu is dismissed.
using MenuUser = std::function<std::optional<std::string>(const ShownMenu& menu)>;

void set_menu_user(const App& app, MenuUser user);
// Makes every following popup fail with the text; none lets them show again.
void fail_menus(const App& app, std::optional<std::string> text);
std::vector<ShownMenu> shown_menus(const App& app);

} // namespace quib::fw::fake
