// The window-state store's records of GTK windows: kept current from window events, applied before
// a window is first shown, written when windows close and at exit.
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/window_parts.hpp"

namespace quib::fw::gtk {
namespace {

// Keeps the last normal geometry: a maximized, fullscreen or minimized window leaves the record as
// it was, so it still holds the size and position to go back to. The null test comes first because
// the readers below pass the window straight to GTK.
void record_geometry(Window::Impl& w) {
    if (!w.window || w.maximized || w.fullscreen || w.minimized)
        return;
    auto size = reported_inner(w);
    auto position = reported_outer_position(w);
    w.state.width = size.width;
    w.state.height = size.height;
    w.state.x = w.state.prev_x = position.x;
    w.state.y = w.state.prev_y = position.y;
}

// With no display, or no monitor that overlaps, the answer is false and restore_state leaves the
// recorded position unused.
bool intersects_a_monitor(const WindowStateRecord& r) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        auto m = monitor_of(gdk_display_get_monitor(display, i));
        if (!m)
            continue;
        const auto& g = m->geometry;
        // The sums are done in 64 bits so that a large coordinate plus a large size can't
        // overflow. Edges that only touch don't count: x = -800 with width 800 gives right = 0,
        // which misses a monitor starting at 0.
        const std::int64_t right = std::int64_t(r.x) + r.width, bottom = std::int64_t(r.y) + r.height;
        if (r.x < g.x + std::int64_t(g.width) && right > g.x && r.y < g.y + std::int64_t(g.height) &&
            bottom > g.y)
            return true;
    }
    return false;
}

} // namespace

// A missing configuration or store counts as denied, so a false result also tells callers that
// both are present.
bool state_denied(const App::Impl& app, const std::string& label) {
    auto shared = app.shared.lock();
    if (!shared || !shared->window_state || !app.window_state)
        return true;
    const auto& deny = shared->window_state->denylist;
    return std::find(deny.begin(), deny.end(), label) != deny.end();
}

void put_state(App::Impl& app, const Window::Impl& w) {
    if (state_denied(app, w.options.label))
        return;
    app.window_state->put(w.options.label, w.state);
}

void save_store(App::Impl& app) {
    // A failed write leaves the previous file in place; the next close or exit writes again.
    if (app.window_state)
        (void)app.window_state->save();
}

void restore_state(App::Impl& app, Window::Impl& w) {
    if (state_denied(app, w.options.label))
        return;
    auto record = app.window_state->get(w.options.label);
    if (!record)
        return;
    // state_denied has just found the configuration and its window_state present, so neither is
    // tested again.
    const std::uint32_t flags = app.shared.lock()->window_state->flags;
    const double s = scale_of(w);
    namespace f = window_state_flags;
    // Records hold physical pixels while GTK takes logical ones: a width of 1600 at scale 2 is set
    // as 800, and the state keeps 1600. A zero width or height leaves the size alone.
    if ((flags & f::size) && record->width > 0 && record->height > 0) {
        gtk_window_set_default_size(w.window, to_logical(record->width, s), to_logical(record->height, s));
        w.state.width = record->width;
        w.state.height = record->height;
    }
    // A position recorded on a monitor that is no longer there would put the window off screen.
    if ((flags & f::position) && intersects_a_monitor(*record)) {
        gtk_window_move(w.window, to_logical(record->x, s), to_logical(record->y, s));
        w.state.x = record->x;
        w.state.y = record->y;
        w.state.prev_x = record->prev_x;
        w.state.prev_y = record->prev_y;
    }
    if ((flags & f::maximized) && record->maximized) {
        gtk_window_maximize(w.window);
        // Marks the request as pending until on_window_state sees the change and resets it.
        w.want_maximized = true;
        w.state.maximized = true;
    }
    if ((flags & f::fullscreen) && record->fullscreen) {
        gtk_window_fullscreen(w.window);
        w.want_fullscreen = true;
        w.state.fullscreen = true;
    }
    // Applied both ways, unlike the two states above: a recorded false takes the decorations off.
    if (flags & f::decorations) {
        gtk_window_set_decorated(w.window, record->decorated);
        w.state.decorated = record->decorated;
    }
    if (flags & f::visible)
        w.options.visible = record->visible;
}

void save_window_state(App::Impl& app) {
    if (!app.window_state)
        return;
    std::vector<WindowPtr> live;
    {
        // The lock covers only the copying. The copied pointers keep the records alive after it is
        // released, and on_destroy takes the same mutex.
        std::lock_guard lock(app.mutex);
        for (auto& [label, w] : app.windows)
            live.push_back(w);
    }
    for (auto& w : live) {
        // on_destroy clears this flag and puts the record itself.
        if (!w->alive.load())
            continue;
        record_geometry(*w);
        put_state(app, *w);
    }
    save_store(app);
}

} // namespace quib::fw::gtk
