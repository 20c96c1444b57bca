// The commands `settings` and `update_settings`.
#include "common/files.hpp"
#include "main/commands/bodies.hpp"
#include "main/page_events.hpp"
#include "main/settings.hpp"
#include "tray/tray.hpp"

#include <filesystem>

namespace quib::commands {
namespace {

// Goes through the text that write_settings makes for the file, so the page sees the same members
// as the file holds.
Json settings_json(const Settings& s) {
    return Json::parse(write_settings(s));
}

// A missing key and a value that is not a boolean both give nullopt, which leaves the setting as
// it was; {"trayIcon":"yes"} changes nothing.
std::optional<bool> flag(const Json& patch, const char* key) {
    auto it = patch.find(key);
    if (it == patch.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

} // namespace

Answer settings_body(const Call& call, const Args&) {
    auto& state = call.app.state<SettingsState>();
    Settings copy;
    {
        // The lock covers just the copy; the JSON is made after it is released.
        std::lock_guard lock(state.mutex);
        copy = state.value;
    }
    return settings_json(copy);
}

Answer update_settings_body(const Call& call, const Args& args) {
    const Json& patch = args.get<JsonObject>(0).value;
    auto& state = call.app.state<SettingsState>();
    // Held across every effect and the write, so updates never interleave.
    std::lock_guard lock(state.mutex);
    // Changes collect in a copy, and the shared value is replaced once the file is written, so an
    // early return leaves it as it was.
    Settings next = state.value;

    if (auto at_login = flag(patch, "openAtLogin")) {
        auto& autostart = call.app.autostart();
        if (auto r = *at_login ? autostart.enable() : autostart.disable(); !r)
            return propagate(r);
        next.openAtLogin = *at_login;
    }
    if (auto default_player = flag(patch, "defaultPlayer")) {
        // Stores what apply_media_keys reports, not what the patch asked for.
        next.mediaKeysTrusted = apply_media_keys(call.app, *default_player);
        next.defaultPlayer = *default_player;
    }
    if (auto tray_icon = flag(patch, "trayIcon")) {
        if (auto r = set_tray_enabled(call.app, *tray_icon); !r)
            return propagate(r);
        next.trayIcon = *tray_icon;
    }

    auto dir = call.app.app_data_dir();
    if (!dir)
        return propagate(dir);
    std::error_code ec;
    // An existing directory is no error; the error code turns a failure into an answer instead of
    // an exception.
    std::filesystem::create_directories(*dir, ec);
    if (ec)
        return fail(ec.message());
    if (auto written = write_file_atomic(*dir / settings_file_name, write_settings(next)); !written)
        return propagate(written);

    state.value = next;
    return settings_json(next);
}

} // namespace quib::commands
