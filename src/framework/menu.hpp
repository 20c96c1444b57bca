#pragma once
// Context menus: a description of entries, shown over a window until the user chooses an entry
// or dismisses the menu. The chosen entry's id reaches the application's menu-event handler.
#include "common/result.hpp"
#include "framework/types.hpp"
#include "framework/window.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quib::fw {

struct MenuEntry {
    enum class Kind { item, check, separator, submenu };
    Kind kind = Kind::item;
    std::string id; // the system id that a choice of an item or check entry is reported with
    std::string text;
    bool enabled = true;
    bool checked = false;           // check entries
    std::vector<MenuEntry> entries; // submenus

    bool operator==(const MenuEntry&) const = default;

    static MenuEntry item(std::string id, std::string text, bool enabled) {
        return {Kind::item, std::move(id), std::move(text), enabled, false, {}};
    }
    static MenuEntry check(std::string id, std::string text, bool enabled, bool checked) {
        return {Kind::check, std::move(id), std::move(text), enabled, checked, {}};
    }
    static MenuEntry separator() { return {Kind::separator, {}, {}, true, false, {}}; }
    static MenuEntry submenu(std::string text, bool enabled, std::vector<MenuEntry> entries) {
        return {Kind::submenu, {}, std::move(text), enabled, false, std::move(entries)};
    }
};

// Shows the entries as a context menu over the window, at `at` (logical pixels in the window's
// content) or, without it, at the mouse cursor, and returns once the menu has closed, with or
// without a choice. The chosen entry's id has been handed to the application's menu-event handler
// by then, so work queued after this call sees it. Event-loop thread only; the loop keeps running
// events while the menu is open.
[[nodiscard]] result<void> popup_context_menu(const Window& window, const std::vector<MenuEntry>& entries,
                                              std::optional<LogicalPosition> at);

} // namespace quib::fw
