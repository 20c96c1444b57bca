/*
 * Turns player commands into a script that raises a DOM event in the page of the window that
 * plays. Media key presses are mapped to the same command texts and take the same relay. When no
 * player window exists, the command waits in PendingCommands until on_page_load sends it to the
 * new main window.
 */
#include "main/page_events.hpp"

#include "main/now_playing.hpp"
#include "main/player_windows.hpp"
#include "main/shared_state.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace quib {
namespace {

struct MediaKey {
    const char* key;
    const char* command;
};
constexpr std::array<MediaKey, 5> media_keys = {{
    {"MediaPlayPause", "play-pause"},
    {"MediaTrackNext", "next"},
    {"MediaTrackPrevious", "previous"},
    {"MediaFastForward", "next"},
    {"MediaRewind", "previous"},
}};

} // namespace

std::string page_command_script(const std::string& text) {
    // Invalid UTF-8 is replaced rather than refused, so the command still goes out.
    std::string encoded = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A JSON string is also a script string literal with its quotes and backslashes escaped, so
    // the text cannot end the literal early: next becomes detail:"next".
    return "window.dispatchEvent(new CustomEvent('quib-command',{detail:" + encoded + "}))";
}

void dispatch_page_command(const fw::Window& window, const std::string& text) {
    (void)window.eval(page_command_script(text));
}

void relay_player_command(const fw::App& app, const std::string& text) {
    auto player = player_window(app);
    if (!player) {
        // With no window there is nothing to pause, so a toggle can only mean starting playback.
        std::string queued = text == "play-pause" ? "resume" : text;
        {
            // Queued before the window is opened, because the page's load empties the queue; the
            // lock is released before opening.
            auto& pending = app.state<PendingCommands>();
            std::lock_guard lock(pending.mutex);
            pending.texts.push_back(std::move(queued));
        }
        open_main_window(app, std::nullopt);
        return;
    }
    auto report = now_playing_of(app, player->label());
    // Without a room in the latest report, or without a report, a toggle is sent as "resume";
    // other commands go out unchanged.
    const bool in_room = report && report->roomId.has_value();
    dispatch_page_command(*player, text == "play-pause" && !in_room ? "resume" : text);
}

bool apply_media_keys(const fw::App& app, bool wanted) {
    (void)app.shortcuts().unregister_all();
    if (wanted)
        for (const auto& k : media_keys)
            (void)app.shortcuts().register_key(k.key);
    return true;
}

void handle_media_shortcut(const fw::App& app, const std::string& key, bool pressed) {
    if (!pressed)
        return;
    // A key missing from the table acts as play-pause.
    std::string command = "play-pause";
    for (const auto& k : media_keys)
        if (key == k.key)
            command = k.command;
    relay_player_command(app, command);
}

} // namespace quib
