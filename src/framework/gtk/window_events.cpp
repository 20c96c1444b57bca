// Events of a GTK window and its web view, handed to the program as window events and page loads.
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/window_parts.hpp"

namespace quib::fw::gtk {
namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    request_close(window_of(data));
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    WindowPtr w = window_of(data);
    if (!w->alive.exchange(false))
        return;
    auto app = w->app.lock();
    bool last = false;
    if (app) {
        std::lock_guard lock(app->mutex);
        auto it = app->windows.find(w->options.label);
        if (it != app->windows.end() && it->second == w)
            app->windows.erase(it);
        last = app->windows.empty();
    }
    w->window = nullptr;
    w->view = nullptr;
    if (app && !state_denied(*app, w->options.label)) {
        put_state(*app, *w);
        save_store(*app);
    }
    emit_window_event(w, WindowEvent(WindowEventKind::destroyed));
    if (last && app) {
        if (auto handle = app_of(app))
            handle->post([handle = *handle] { deliver_exit_request(handle, std::nullopt); });
    }
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    emit_window_event(window_of(data), WindowEvent(WindowEventKind::focused));
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    emit_window_event(window_of(data), WindowEvent(WindowEventKind::focus_lost));
    return FALSE;
}

// Runs before GTK takes the event in: the event carries the new size, GTK's own is still the old one.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    WindowPtr w = window_of(data);
    if (!w->window)
        return FALSE;
    w->want_size.reset();
    w->want_position.reset();
    const double s = scale_of(*w);
    PhysicalSize size{static_cast<std::uint32_t>(to_physical(std::max(0, event->width), s)),
                      static_cast<std::uint32_t>(to_physical(std::max(0, event->height), s))};
    PhysicalPosition position = reported_outer_position(*w);
    const bool resized = !w->reported_size || *w->reported_size != size;
    const bool moved = !w->reported_position || *w->reported_position != position;
    w->reported_size = size;
    w->reported_position = position;
    if (!w->maximized && !w->fullscreen && !w->minimized) {
        w->state.width = size.width;
        w->state.height = size.height;
        w->state.x = w->state.prev_x = position.x;
        w->state.y = w->state.prev_y = position.y;
    }
    if (resized) {
        WindowEvent e(WindowEventKind::resized);
        e.size = size;
        emit_window_event(w, e);
    }
    if (moved && w->alive.load()) {
        WindowEvent e(WindowEventKind::moved);
        e.position = position;
        emit_window_event(w, e);
    }
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    WindowPtr w = window_of(data);
    const auto changed = event->changed_mask;
    const auto now = event->new_window_state;
    if (changed & GDK_WINDOW_STATE_MAXIMIZED) {
        w->maximized = now & GDK_WINDOW_STATE_MAXIMIZED;
        w->want_maximized.reset();
    }
    if (changed & GDK_WINDOW_STATE_FULLSCREEN) {
        w->fullscreen = now & GDK_WINDOW_STATE_FULLSCREEN;
        w->want_fullscreen.reset();
    }
    w->state.maximized = w->maximized;
    w->state.fullscreen = w->fullscreen;
    if (changed & GDK_WINDOW_STATE_ICONIFIED) {
        w->minimized = now & GDK_WINDOW_STATE_ICONIFIED;
        w->want_minimized.reset();
        emit_window_event(
            w, WindowEvent(w->minimized ? WindowEventKind::minimized : WindowEventKind::unminimized));
    }
    return FALSE;
}

void on_show(GtkWidget*, gpointer data) {
    window_of(data)->state.visible = true;
}
void on_hide(GtkWidget*, gpointer data) {
    window_of(data)->state.visible = false;
}

// ---- the web view --------------------------------------------------------------------------------

void report_page_load(const WindowPtr& w, PageLoadPhase phase) {
    if (w->options.on_page_load)
        w->options.on_page_load(Window(w), w->committed_url, phase);
}

// A new document is reported when it commits: a load that is refused by the navigation policy or
// fails before any content arrives never replaces the page, so it must not look like a new page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    WindowPtr w = window_of(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        w->provisional = true;
        w->committed_in_load = false;
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    case WEBKIT_LOAD_COMMITTED: {
        w->provisional = false;
        w->committed_in_load = true;
        const char* uri = webkit_web_view_get_uri(view);
        w->committed_url = uri ? uri : "";
        report_page_load(w, PageLoadPhase::started);
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        w->provisional = false;
        if (w->committed_in_load) {
            w->committed_in_load = false;
            report_page_load(w, PageLoadPhase::finished);
        }
        break;
    }
}

// Same-document navigations (history.pushState, fragments) move the committed address without a
// load; WebKit's uri during a provisional load is not the committed one and is ignored then.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    WindowPtr w = window_of(data);
    if (w->provisional)
        return;
    if (webkit_web_view_is_loading(view) && !w->committed_in_load)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri)
        w->committed_url = uri;
}

// WebKit asks to close a view when its page may close itself (window.close() in a script-opened
// page) or when WebDriver closes the browsing context: the same request as the user's close.
void on_view_close(WebKitWebView*, gpointer data) {
    WindowPtr w = window_of(data);
    if (auto app = app_of(w->app.lock()))
        app->post([w] { request_close(w); });
}

void on_playing_audio_changed(GObject*, GParamSpec*, gpointer data) {
    const WindowPtr& w = window_of(data);
    // A copy: a listener may add another while it runs.
    auto listeners = w->audio_listeners;
    for (auto& listener : listeners)
        listener();
}

} // namespace

void request_close(const WindowPtr& w) {
    if (!w->alive.load())
        return;
    WindowEvent event(WindowEventKind::close_requested);
    emit_window_event(w, event);
    if (!event.close_prevented() && w->alive.load() && w->window)
        gtk_widget_destroy(GTK_WIDGET(w->window));
}

void emit_window_event(const std::shared_ptr<Window::Impl>& w, const WindowEvent& event) {
    auto app = app_of(w->app.lock());
    Window handle(w);
    if (app && app->shared()->on_window_event)
        app->shared()->on_window_event(handle, event);
    std::vector<WindowEventListener> listeners;
    {
        std::lock_guard lock(w->listeners_mutex);
        listeners = w->listeners;
    }
    for (auto& listener : listeners)
        listener(event);
}

void connect_view_events(const WindowPtr& w) {
    connect(w->view, "load-changed", on_load_changed, w);
    connect(w->view, "notify::uri", on_uri_changed, w);
    connect(w->view, "close", on_view_close, w);
}

void connect_window_events(const WindowPtr& w) {
    GtkWidget* toplevel = GTK_WIDGET(w->window);
    connect(toplevel, "delete-event", on_delete, w);
    connect(toplevel, "destroy", on_destroy, w);
    connect(toplevel, "focus-in-event", on_focus_in, w);
    connect(toplevel, "focus-out-event", on_focus_out, w);
    connect(toplevel, "configure-event", on_configure, w);
    connect(toplevel, "window-state-event", on_window_state, w);
    connect(toplevel, "show", on_show, w);
    connect(toplevel, "hide", on_hide, w);
}

void connect_audio_events(const WindowPtr& w) {
    connect(w->view, "notify::is-playing-audio", on_playing_audio_changed, w);
}

} // namespace quib::fw::gtk
