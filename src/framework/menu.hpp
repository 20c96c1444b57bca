#pragma once
// Native menus: context menus shown once over a window, and a window's own menu, whose entries
// keep their state and whose keyboard shortcuts work while the window has the focus. A chosen
// entry's id reaches the application's menu-event handler; entries with a role are carried out by
// the menu layer itself and report nothing.
#include "common/result.hpp"
#include "framework/types.hpp"
#include "framework/window.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fw {

class App;

// What the menu layer does by itself for an entry of a window menu. The layer gives these entries
// their text and shortcut.
enum class MenuRole {
    quit,         // ends the event loop through the application's exit request
    close_window, // asks the window to close
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all, // the editing commands go to the window's web view
    minimize,
    maximize,
    fullscreen, // turns the window's fullscreen state on or off
};

struct MenuEntry {
    enum class Kind { item, check, separator, submenu, role };
    Kind kind = Kind::item;
    std::string id; // the system id that a choice of an item or check entry is reported with
    std::string text;
    bool enabled = true;
    bool checked = false;           // check entries
    std::vector<MenuEntry> entries; // submenus
    // Window menus: the keyboard shortcut in the menu layer's notation ("CmdOrCtrl+Shift+L");
    // empty for none. Context menus show none.
    std::string accelerator;
    MenuRole role = MenuRole::quit; // role entries only

    bool operator==(const MenuEntry&) const = default;

    static MenuEntry item(std::string id, std::string text, bool enabled, std::string accelerator = {}) {
        MenuEntry e;
        e.id = std::move(id);
        e.text = std::move(text);
        e.enabled = enabled;
        e.accelerator = std::move(accelerator);
        return e;
    }
    static MenuEntry check(std::string id, std::string text, bool enabled, bool checked) {
        auto e = item(std::move(id), std::move(text), enabled);
        e.kind = Kind::check;
        e.checked = checked;
        return e;
    }
    static MenuEntry separator() {
        MenuEntry e;
        e.kind = Kind::separator;
        return e;
    }
    static MenuEntry submenu(std::string text, bool enabled, std::vector<MenuEntry> entries) {
        MenuEntry e;
        e.kind = Kind::submenu;
        e.text = std::move(text);
        e.enabled = enabled;
        e.entries = std::move(entries);
        return e;
    }
    // An entry of the menu layer's own, with its text, shortcut and id.
    static MenuEntry predefined(MenuRole role);
};

// The menu layer's id, text and shortcut of a role entry.
std::string_view role_id(MenuRole role);
std::string_view role_text(MenuRole role);
std::string_view role_accelerator(MenuRole role);
// Whether the layer registers the role's shortcut or only shows it. Editing shortcuts are only
// shown: a window takes its shortcuts before the focused web view sees the key, so a registered
// Ctrl+C would stop copying inside the page's text fields, which do it themselves.
bool role_shortcut_registered(MenuRole role);

// A shortcut in the menu layer's notation: modifiers and one key joined by "+", for example
// "CmdOrCtrl+Shift+," or "Alt+CmdOrCtrl+1". "CmdOrCtrl", "CommandOrControl", "Ctrl" and "Control"
// are the Control key; "Alt" and "Option" the Alt key; "Shift"; "Super", "Meta" and "Cmd" the
// logo key. The key is one printable character (letters in either case) or a named key ("F1".."F24",
// "Space", "Tab", "Enter", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
// "PageDown", "Up", "Down", "Left", "Right", "Plus").
struct Accelerator {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    std::string key; // a printable character (letters upper case), or the key's name
    bool operator==(const Accelerator&) const = default;
};
result<Accelerator> parse_accelerator(std::string_view text);

// Shows the entries as a context menu over the window, at `at` (logical pixels in the window's
// content) or, without it, at the mouse cursor, and returns once the menu has closed, with or
// without a choice. The chosen entry's id has been handed to the application's menu-event handler
// by then, so work queued after this call sees it. Event-loop thread only; the loop keeps running
// events while the menu is open.
[[nodiscard]] result<void> popup_context_menu(const Window& window, const std::vector<MenuEntry>& entries,
                                              std::optional<LogicalPosition> at);

// A window's menu: a list of submenus, built once, attached to at most one window at a time.
// Choosing an entry, with the mouse or by its shortcut, hands its id to the application's
// menu-event handler as work queued on the event loop, never from inside the call that popped the
// menu up. Disabled entries and their shortcuts do nothing. Event-loop thread only, like every
// function below.
class WindowMenu {
public:
    struct Impl;
    explicit WindowMenu(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    // Builds the whole menu or nothing. Every entry id must be unique within the menu.
    static result<WindowMenu> create(const App& app, const std::vector<MenuEntry>& submenus);

    // The entry of that id: its text, its enabled state.
    result<void> set_text(std::string_view id, const std::string& text) const;
    result<void> set_enabled(std::string_view id, bool enabled) const;

    const std::shared_ptr<Impl>& impl() const { return impl_; }
    bool operator==(const WindowMenu& other) const { return impl_ == other.impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

// Makes the menu the window's menu, moving it from a window that had it before; its shortcuts work
// in this window from now on. Setting a window's own menu again changes nothing.
result<void> set_window_menu(const Window& window, const WindowMenu& menu);
// The window shows no menu bar for its menu (the page draws the title bar); the menu stays attached,
// so its shortcuts and popup_window_menu go on working.
result<void> hide_menu_bar(const Window& window);
// The window's menu; none before set_window_menu or once the window is gone.
std::optional<WindowMenu> window_menu(const Window& window);
// Pops the window's menu up at `at` (logical pixels in the window's content) and returns once it
// has closed. The loop keeps running events while the menu is open.
result<void> popup_window_menu(const Window& window, LogicalPosition at);

} // namespace quib::fw
