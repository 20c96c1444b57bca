#pragma once
// Test controls of the in-memory backend's context menus: what the user does with a menu that is
// open, and the menus that were shown.
#include "framework/app.hpp"
#include "framework/menu.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
// Context menus and window menus popped up, in order.
std::vector<ShownMenu> shown_menus(const App& app);

// How many window menus were built.
std::size_t window_menus_built(const App& app);
// The window's menu as it stands (texts and enabled states as last set); none without one.
std::optional<std::vector<MenuEntry>> window_menu_entries(const Window& window);
// Every change made to the window's menu since it was built: "text <id> <text>", "enable <id>",
// "disable <id>".
std::vector<std::string> window_menu_changes(const Window& window);
// The user presses the shortcut (in the menu layer's notation) while the window has the focus:
// the enabled entry of the window's menu that registered it is chosen. False when none took it,
// so the key goes on to the page.
bool press_shortcut(const Window& window, std::string_view shortcut);

} // namespace quib::fw::fake
