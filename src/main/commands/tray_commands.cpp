// The tray panel's commands `tray_state`, `tray_command` and `tray_resize`.
#include "main/commands/bodies.hpp"
#include "main/page_events.hpp"
#include "main/player_windows.hpp"
#include "tray/tray.hpp"

#include <optional>
#include <string_view>

namespace quib::commands {
namespace {

constexpr std::string_view volume_prefix = "volume:";

// An optional "+" and one or more decimal digits, leading zeros allowed, from 0 to 100.
std::optional<int> volume_level(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Leading zeros are skipped before the value is taken, so any count of them cannot overflow it.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    if (text.size() > 3)
        return std::nullopt;
    int level = 0;
    for (char c : text)
        level = level * 10 + (c - '0');
    if (level > 100)
        return std::nullopt;
    return level;
}

} // namespace

Answer tray_state_body(const Call& call, const Args& args) {
    register_panel_feed(call.app, call.window, args.get<fw::Channel>(0));
    return Json(nullptr);
}

Answer tray_resize_body(const Call& call, const Args& args) {
    resize_tray_panel(call.app, args.get<double>(0));
    return Json(nullptr);
}

Answer tray_command_body(const Call& call, const Args& args) {
    const std::string& command = args.get<std::string>(0);
    if (command == "open") {
        hide_tray_panel(call.app);
        focus_player_window(call.app);
        return Json(nullptr);
    }
    if (std::string_view(command).starts_with(volume_prefix)) {
        auto level = volume_level(std::string_view(command).substr(volume_prefix.size()));
        if (!level)
            return fail("Invalid volume");
        // Straight to the player window: a level is no use to a window that is still to open.
        if (auto player = player_window(call.app))
            dispatch_page_command(*player, std::string(volume_prefix) + std::to_string(*level));
        return Json(nullptr);
    }
    if (command == "play-pause" || command == "next" || command == "mute") {
        relay_player_command(call.app, command);
        return Json(nullptr);
    }
    return fail("Unknown tray command");
}

} // namespace quib::commands
