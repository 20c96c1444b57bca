#pragma once
// The application menu: eight submenus attached to the main window, whose shortcuts work while
// the page draws its own title bar, entries that follow what the player window reports, and the
// actions of its entries.
#include "common/result.hpp"
#include "framework/app.hpp"
#include "framework/menu.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// The ids of the application menu's entries start with this; other menus use other prefixes.
inline constexpr std::string_view app_menu_id_prefix = "quib-app-";

// What the changing entries show.
struct MenuSync {
    bool has_room = false;
    bool playing = false;
    bool can_play = true;
    bool can_skip = false;
    bool operator==(const MenuSync&) const = default;
};
// No room: play enabled as "Play (Space)", next disabled, resume and nothing else room-bound enabled.
inline constexpr MenuSync no_room_sync{};

// Registered by the first successful install; lives until the process ends.
struct AppMenu {
    explicit AppMenu(fw::WindowMenu built) : menu(std::move(built)) {}
    fw::WindowMenu menu;
    // The system ids of the entries that change.
    std::vector<std::string> room_items;
    std::string play_pause;
    std::string next;
    std::string resume;
    std::mutex applied_mutex;
    MenuSync applied = no_room_sync;
};

// A normal entry with the system id "quib-app-" + short id.
fw::MenuEntry app_menu_item(std::string_view short_id, std::string text, std::string accelerator = {});
fw::MenuEntry disabled_app_menu_item(std::string_view short_id, std::string text,
                                     std::string accelerator = {});
// The eight submenus as they are created.
std::vector<fw::MenuEntry> app_menu_entries();

// Builds, attaches and registers the menu once; later calls attach it to this main window when it
// is a new one and bring the entries in line.
result<void> install_app_menu(const fw::App& app, const fw::Window& main);
// Brings the changing entries in line with the player window's report; only what differs changes.
void sync_app_menu(const fw::App& app);
// What choosing the entry "quib-app-" + short id does; failures of its action are ignored.
void on_app_menu_event(const fw::App& app, std::string_view short_id);

} // namespace quib
