#pragma once
// The tray's shared record. Each field has a lock of its own; no two are held at once.
#include "common/now_playing.hpp"
#include "framework/app.hpp"
#include "tray/panel_feed.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quib {

// Where the tray panel opens, in logical pixels of the monitor that holds the icon.
struct PanelAnchor {
    double x = 0;     // the icon's horizontal centre
    double y = 0;     // the icon's bottom edge when `below`, else its top edge
    double min_x = 0; // the monitor's left edge
    double max_x = 0; // the monitor's right edge
    bool below = true;
    bool operator==(const PanelAnchor&) const = default;
};

// What the tray needs of the shell, handed in when the record is made.
struct TrayShell {
    // The player window's latest report, or none (no player window, or one without a room).
    std::function<std::shared_ptr<const NowPlaying>(const fw::App&)> player_now_playing;
    // Shows and focuses the player window, or opens the main window when there is none.
    std::function<void(const fw::App&)> focus_player_window;
    // Opens or raises the main window (no route) on a blocking thread; returns at once.
    std::function<void(const fw::App&)> open_main_window;
    // Refuses a page's new window; http and https addresses go to the system browser.
    std::function<void(const fw::App&, const std::string& url)> on_new_window;
    // Held while the main window is opened or raised, and while the panel opens.
    std::mutex* window_creation_lock = nullptr;
    // The player windows' user agent.
    std::string user_agent;
    // The panel's page on the local origin, and the test of an address for being that page.
    std::string panel_url;
    std::function<bool(const std::string& url)> is_panel_page;
};

struct Tray {
    template <class T>
    struct Locked {
        std::mutex mutex;
        std::optional<T> value;
    };

    explicit Tray(TrayShell shell) : shell(std::move(shell)) {}

    const TrayShell shell;
    Locked<std::string> tooltip_title;
    Locked<PanelAnchor> anchor;
    Locked<PanelFeedSender> panel_feed;
    Locked<double> panel_height;
    Locked<std::chrono::steady_clock::time_point> hidden_at;
};

} // namespace quib
