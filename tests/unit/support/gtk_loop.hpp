#pragma once
// Real-window tests drive the GTK main loop themselves.
#include <chrono>
#include <functional>
#include <glib.h>

namespace quib::testing {

// Iterates the main loop until the condition holds or the time-out passes.
inline bool pump_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr))
            g_usleep(2000);
    }
    return true;
}

} // namespace quib::testing
