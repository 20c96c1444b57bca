#pragma once
// The parts of a GTK window record, one file each: the window-state store's records
// (window_restore.cpp), the window and web-view events (window_events.cpp), the navigation policy
// (navigation_policy.cpp) and the portable window methods (window.cpp). Main thread only.
#include "framework/gtk/backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace quib::fw::gtk {

using WindowPtr = std::shared_ptr<Window::Impl>;

// Signal handlers hold their own reference to the window record, released with the handler, so a
// signal that arrives while GTK tears the widgets down still finds the record.
template <class Callback>
void connect(gpointer instance, const char* signal, Callback callback, const WindowPtr& w) {
    g_signal_connect_data(
        instance, signal, G_CALLBACK(callback), new WindowPtr(w),
        [](gpointer p, GClosure*) { delete static_cast<WindowPtr*>(p); }, GConnectFlags(0));
}

inline const WindowPtr& window_of(gpointer data) {
    return *static_cast<WindowPtr*>(data);
}

inline std::int32_t to_physical(double logical, double scale) {
    return static_cast<std::int32_t>(std::lround(logical * scale));
}
inline int to_logical(double physical, double scale) {
    return static_cast<int>(std::lround(physical / scale));
}

inline double scale_of(const Window::Impl& w) {
    return w.window ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w.window))) : w.scale;
}

inline PhysicalSize reported_inner(const Window::Impl& w) {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    const double s = scale_of(w);
    return PhysicalSize{static_cast<std::uint32_t>(to_physical(std::max(0, width), s)),
                        static_cast<std::uint32_t>(to_physical(std::max(0, height), s))};
}

inline PhysicalPosition reported_outer_position(const Window::Impl& w) {
    int x = 0, y = 0;
    gtk_window_get_position(w.window, &x, &y);
    const double s = scale_of(w);
    return PhysicalPosition{to_physical(x, s), to_physical(y, s)};
}

inline bool is_mapped(const Window::Impl& w) {
    return w.window && gtk_widget_get_mapped(GTK_WIDGET(w.window));
}

// The window-state store (window_restore.cpp).
bool state_denied(const App::Impl& app, const std::string& label);
void put_state(App::Impl& app, const Window::Impl& w);
void save_store(App::Impl& app);
// Applies the recorded state before the window is first shown, so the program's own fitting sees the
// restored geometry and the user never sees the window jump.
void restore_state(App::Impl& app, Window::Impl& w);

// Events (window_events.cpp): the view's (its loads and its close) and the toplevel's.
void connect_view_events(const WindowPtr& w);
void connect_window_events(const WindowPtr& w);
void connect_audio_events(const WindowPtr& w);
// The user's close: the program may prevent it.
void request_close(const WindowPtr& w);

// The navigation policy (navigation_policy.cpp).
void connect_navigation_policy(const WindowPtr& w);
// The window's navigation handler on a top-level address (every window without one allows all).
bool navigation_allowed(const WindowPtr& w, const char* uri);

// The navigation gate (navigation_gate.cpp): starts serving the web processes' questions on the main
// loop, with the windows' navigation handlers as the answer.
[[nodiscard]] result<std::shared_ptr<NavigationGate>>
start_navigation_gate(const std::shared_ptr<App::Impl>& app);

} // namespace quib::fw::gtk
