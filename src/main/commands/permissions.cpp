/*
 * Builds two fixed tables from the command names: a manifest of allow and deny entries, and the
 * grants that say which windows may call a command. The manifest comes from own_command_names and
 * the grants from capabilities(), so a new command has to be entered in both lists. Both tables
 * are built on first use and then shared by reference for the life of the program.
 */
#include "main/commands/permissions.hpp"

#include "main/constants.hpp"

#include <algorithm>
#include <string_view>

namespace quib {
namespace {

// Two of these names, launcher_connect and launcher_reply, appear in no capability: they get
// manifest entries but no grant.
constexpr std::string_view own_command_names[] = {
    "accessibility",     "cast_connect",        "cast_devices",   "cast_disconnect",
    "cast_send",         "cast_stop_discovery", "desktop_update", "floating",
    "install_title_bar", "launcher_connect",    "launcher_reply", "now_playing",
    "open_external",     "popup_app_menu",      "popup_menu",     "settings",
    "tray_command",      "tray_resize",         "tray_state",     "update_settings",
    "window_action",     "window_idle",         "window_theme",
};

// The capabilities that grant the commands, each to its windows. "launchers" grants nothing on
// this platform.
struct Capability {
    std::string_view identifier;
    std::vector<std::string> windows;
    std::vector<std::string_view> commands;
};

const std::vector<Capability>& capabilities() {
    static const std::vector<Capability> list = {
        {"desktop",
         {"main", "floating"},
         {"accessibility", "cast_connect", "cast_devices", "cast_disconnect", "cast_send",
          "cast_stop_discovery", "floating", "now_playing", "open_external", "popup_menu", "settings",
          "update_settings", "window_action", "window_theme"}},
        {"launchers", {"main", "floating"}, {}},
        {"windows-title-bar", {"main"}, {"install_title_bar", "popup_app_menu", "window_idle"}},
        {"updates", {"main"}, {"desktop_update"}},
        {"tray", {"tray"}, {"tray_command", "tray_resize", "tray_state"}},
    };
    return list;
}

// Only the identifier uses hyphens: "cast_send" gives "allow-cast-send", while the allow list
// keeps "cast_send".
std::string permission_name(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

} // namespace

const std::vector<CommandPermission>& own_permissions() {
    static const std::vector<CommandPermission> list = [] {
        std::vector<CommandPermission> out;
        for (auto name : own_command_names) {
            out.push_back({"allow-" + permission_name(name), {std::string(name)}, {}});
            out.push_back({"deny-" + permission_name(name), {}, {std::string(name)}});
        }
        // Sorting by identifier puts the "allow-" entries before the "deny-" ones.
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.identifier < b.identifier; });
        return out;
    }();
    return list;
}

const fw::CommandPermissions& command_permissions() {
    static const fw::CommandPermissions table = [] {
        fw::CommandPermissions out;
        for (const auto& capability : capabilities())
            for (auto command : capability.commands) {
                // Creates the list on first sight of a command and appends after that, so a
                // command named by two capabilities would collect the grants of both.
                auto& grants = out.grants[std::string(command)];
                // Two grants per command and capability: one for local pages, with no address
                // pattern, and one for remote pages under LOCAL_ORIGIN. Both carry the same window
                // labels.
                grants.push_back({fw::CommandGrant::Context::local, "", capability.windows, {}});
                grants.push_back({fw::CommandGrant::Context::remote,
                                  std::string(LOCAL_ORIGIN) + "/*",
                                  capability.windows,
                                  {}});
            }
        return out;
    }();
    return table;
}

} // namespace quib
