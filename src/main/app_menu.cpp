/*
 * Builds the main window's menu, keeps its items in step with the player and carries out the
 * chosen ones. install_app_menu creates the menu once and shares it through an AppMenu record in
 * the application's state; sync_app_menu finds that record and sends only what changed since the
 * last sync. on_app_menu_event sorts a chosen id into an address to open, a player command or a
 * page command. The ids tie these parts together, so a new item needs an entry as well as a place
 * in the tables or a branch of its own.
 */
#include "main/app_menu.hpp"

#include "main/page_events.hpp"
#include "main/player_windows.hpp"
#include "quib/build_config.hpp"
#include "updates/update_flow.hpp"

#include <algorithm>
#include <array>

namespace quib {
namespace {

using fw::MenuEntry;
using fw::MenuRole;

// The menu and the AppMenu record hold ids in this prefixed form, while the tables below and
// on_app_menu_event use the short one.
std::string app_id(std::string_view short_id) {
    return std::string(app_menu_id_prefix) + std::string(short_id);
}

// Items that sync_app_menu enables and disables together as a room comes and goes. An id made with
// room_item must be listed here, or its entry would stay disabled. The array size must match the
// list: a smaller number fails to compile, a larger one pads the table with empty ids.
constexpr std::array<std::string_view, 12> room_item_ids = {
    "inspector-queue",
    "inspector-chat",
    "inspector-people",
    "inspector",
    "volume-up",
    "volume-down",
    "mute",
    "add",
    "copy-link",
    "share",
    "favourite",
    "room-settings",
};

// Relayed to the player instead of the page. This table is tested before page_command_ids, so an
// id in both would reach the player only.
constexpr std::array<std::string_view, 6> player_ids = {"play-pause", "next",        "resume",
                                                        "volume-up",  "volume-down", "mute"};

// Handed to the main window's page under the same short name. An id that is in neither table and
// has no branch of its own does nothing when chosen.
constexpr std::array<std::string_view, 18> page_command_ids = {
    "about",           "settings",       "create",           "generate",      "library", "search",  "sidebar",
    "inspector-queue", "inspector-chat", "inspector-people", "inspector",     "back",    "forward", "add",
    "copy-link",       "share",          "favourite",        "room-settings",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Starts disabled and waits for sync_app_menu to report a room.
MenuEntry room_item(std::string_view short_id, std::string text, std::string accelerator = {}) {
    return disabled_app_menu_item(short_id, std::move(text), std::move(accelerator));
}

// Drops the result, so that one item that can't be changed doesn't stop the rest of a sync.
void set_enabled(const AppMenu& menu, const std::string& id, bool enabled) {
    (void)menu.menu.set_enabled(id, enabled);
}

} // namespace

MenuEntry app_menu_item(std::string_view short_id, std::string text, std::string accelerator) {
    return MenuEntry::item(app_id(short_id), std::move(text), true, std::move(accelerator));
}

MenuEntry disabled_app_menu_item(std::string_view short_id, std::string text, std::string accelerator) {
    return MenuEntry::item(app_id(short_id), std::move(text), false, std::move(accelerator));
}

// The texts and enabled flags here are the starting point for sync_app_menu. It sends differences
// only, so they must agree with the state that a new AppMenu record holds as applied; otherwise an
// item keeps its wrong look until that value next changes.
std::vector<MenuEntry> app_menu_entries() {
    const auto sep = MenuEntry::separator;
    const auto role = MenuEntry::predefined;
    return {
        MenuEntry::submenu(
            "Quib", true,
            {app_menu_item("about", "About Quib"), app_menu_item("check-updates", "Check for Updates\u2026"),
             sep(), app_menu_item("settings", "Settings\u2026", "CmdOrCtrl+,"), sep(), role(MenuRole::quit)}),
        MenuEntry::submenu("File", true,
                           {app_menu_item("create", "New Room", "CmdOrCtrl+N"),
                            app_menu_item("generate", "Generate Room with AI\u2026", "Alt+CmdOrCtrl+N"),
                            sep(), app_menu_item("library", "Library", "CmdOrCtrl+L"),
                            app_menu_item("search", "Find\u2026", "CmdOrCtrl+F"), sep(),
                            role(MenuRole::close_window)}),
        MenuEntry::submenu("Edit", true,
                           {role(MenuRole::undo), role(MenuRole::redo), sep(), role(MenuRole::cut),
                            role(MenuRole::copy), role(MenuRole::paste), role(MenuRole::select_all)}),
        MenuEntry::submenu("View", true,
                           {app_menu_item("sidebar", "Toggle Sidebar", "Shift+CmdOrCtrl+L"), sep(),
                            room_item("inspector-queue", "Up Next", "Alt+CmdOrCtrl+1"),
                            room_item("inspector-chat", "Chat", "Alt+CmdOrCtrl+2"),
                            room_item("inspector-people", "People", "Alt+CmdOrCtrl+3"),
                            room_item("inspector", "Toggle Inspector", "Alt+CmdOrCtrl+0"), sep(),
                            app_menu_item("back", "Back", "CmdOrCtrl+["),
                            app_menu_item("forward", "Forward", "CmdOrCtrl+]"), sep(),
                            role(MenuRole::fullscreen)}),
        // The keys in these texts belong to the page; the entries register no shortcut.
        MenuEntry::submenu("Controls", true,
                           {app_menu_item("play-pause", "Play (Space)"),
                            disabled_app_menu_item("next", "Next (Ctrl+\u2192)"), sep(),
                            room_item("volume-up", "Volume Up (Ctrl+\u2191)"),
                            room_item("volume-down", "Volume Down (Ctrl+\u2193)"),
                            room_item("mute", "Mute (Ctrl+Alt+\u2193)"), sep(),
                            app_menu_item("resume", "Resume Last Room", "Shift+CmdOrCtrl+P")}),
        MenuEntry::submenu("Room", true,
                           {room_item("add", "Add to Queue\u2026", "CmdOrCtrl+K"),
                            room_item("copy-link", "Copy Room Link", "Shift+CmdOrCtrl+C"),
                            room_item("share", "Share Room\u2026"), sep(),
                            room_item("favourite", "Favourite", "CmdOrCtrl+D"),
                            room_item("room-settings", "Room Settings\u2026", "Shift+CmdOrCtrl+,")}),
        MenuEntry::submenu("Window", true, {role(MenuRole::minimize), role(MenuRole::maximize), sep()}),
        MenuEntry::submenu(
            "Help", true,
            {app_menu_item("help", "Quib Help"), app_menu_item("release-notes", "Release Notes")}),
    };
}

// May be called again for a later main window, which then shares the first menu. When a step fails
// before the record is managed, nothing is kept and the next call builds a new menu.
result<void> install_app_menu(const fw::App& app, const fw::Window& main) {
    if (auto existing = app.try_state<AppMenu>()) {
        // A main window built after the first one gets the same menu.
        if (fw::window_menu(main) != std::optional(existing->menu)) {
            if (auto set = fw::set_window_menu(main, existing->menu); !set)
                return set;
            if (auto hidden = fw::hide_menu_bar(main); !hidden)
                return hidden;
        }
        sync_app_menu(app);
        return {};
    }
    auto menu = fw::WindowMenu::create(app, app_menu_entries());
    if (!menu)
        return tl::unexpected(menu.error());
    if (auto set = fw::set_window_menu(main, *menu); !set)
        return set;
    if (auto hidden = fw::hide_menu_bar(main); !hidden)
        return hidden;

    auto record = std::make_shared<AppMenu>(*menu);
    for (auto id : room_item_ids)
        record->room_items.push_back(app_id(id));
    record->play_pause = app_id("play-pause");
    record->next = app_id("next");
    record->resume = app_id("resume");
    // Must precede the sync, which looks the record up in the application's state and returns at
    // once when there is none.
    app.manage(record);
    sync_app_menu(app);
    return {};
}

// Compares the player's present state with the one last applied and touches only the items that
// differ. Pausing in a room, for example, changes playing from true to false while the other
// values stay, so the single call made sets the text back to "Play (Space)".
void sync_app_menu(const fw::App& app) {
    auto menu = app.try_state<AppMenu>();
    if (!menu)
        return;
    // Stands when the player has no report, so leaving a room takes the same path as any other
    // change.
    MenuSync wanted = no_room_sync;
    if (auto report = player_now_playing(app))
        wanted = MenuSync{true, report->isPlaying, report->canPlay, report->canSkip};
    MenuSync old;
    {
        // Reading the old state and storing the new one is a single step under the lock, so two
        // callers can't both work from the same old state. The menu calls below run after the lock
        // is released.
        std::lock_guard lock(menu->applied_mutex);
        old = std::exchange(menu->applied, wanted);
    }
    if (old.playing != wanted.playing)
        (void)menu->menu.set_text(menu->play_pause, wanted.playing ? "Pause (Space)" : "Play (Space)");
    if (old.can_play != wanted.can_play)
        set_enabled(*menu, menu->play_pause, wanted.can_play);
    if (old.can_skip != wanted.can_skip)
        set_enabled(*menu, menu->next, wanted.can_skip);
    // Resume runs opposite to the room items: it is offered only while no room is open.
    if (old.has_room != wanted.has_room) {
        set_enabled(*menu, menu->resume, !wanted.has_room);
        for (const auto& id : menu->room_items)
            set_enabled(*menu, id, wanted.has_room);
    }
}

void on_app_menu_event(const fw::App& app, std::string_view short_id) {
    if (short_id == "help") {
        (void)app.opener().open_url(std::string(build::help_url));
    } else if (short_id == "release-notes") {
        (void)app.opener().open_url(std::string(build::release_notes_url));
    } else if (short_id == "check-updates") {
        // The page gets the "about" command before the check starts; without a main window neither
        // happens.
        if (auto main = app.get_window("main")) {
            dispatch_page_command(*main, "about");
            spawn_update_check(app);
        }
    } else if (listed(player_ids, short_id)) {
        relay_player_command(app, std::string(short_id));
    } else if (listed(page_command_ids, short_id)) {
        if (auto main = app.get_window("main"))
            dispatch_page_command(*main, std::string(short_id));
    }
}

} // namespace quib
