#pragma once
// The tray's shared record. Each field has a lock of its own; no two are held at once.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace quib {

// Where the tray panel opens, in logical pixels of the monitor that holds the icon.
struct PanelAnchor {
    double icon_x = 0, icon_y = 0, icon_width = 0, icon_height = 0;
    double work_x = 0, work_y = 0, work_width = 0, work_height = 0;
    double scale = 1;
};

struct Tray {
    template <class T>
    struct Locked {
        std::mutex mutex;
        std::optional<T> value;
    };
    Locked<std::string> tooltip_title;
    Locked<PanelAnchor> anchor;
    Locked<double> panel_height;
    Locked<std::chrono::steady_clock::time_point> hidden_at;
};

} // namespace quib
