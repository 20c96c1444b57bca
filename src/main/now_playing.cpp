#include "main/now_playing.hpp"

#include "main/app_menu.hpp"
#include "main/background.hpp"
#include "tray/tray.hpp"

#include <mutex>

namespace quib {

std::shared_ptr<const NowPlaying> now_playing_of(const fw::App& app, const std::string& label) {
    auto& states = app.state<NowPlayingStates>();
    std::lock_guard lock(states.mutex);
    auto it = states.by_label.find(label);
    return it == states.by_label.end() ? nullptr : it->second;
}

bool report_now_playing(const fw::App& app, const fw::Window& window, const NowPlaying& record) {
    {
        auto& states = app.state<NowPlayingStates>();
        std::lock_guard lock(states.mutex);
        auto& entry = states.by_label[window.label()];
        if (entry && same_now_playing(*entry, record))
            return false;
        // Readers that took the old record keep it until they let go.
        entry = std::make_shared<const NowPlaying>(record);
    }
    // Each of these may take the lock again to read the player window's record.
    refresh_background_mode(app, window);
    sync_app_menu(app);
    sync_tray(app);
    return true;
}

} // namespace quib
