// Windows of the GTK backend: a GtkWindow holding one WebKitWebView, its events, its geometry and
// the window-state store's records.
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/invoke_channel.hpp"
#include "framework/window_builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace quib::fw {
namespace {

using WindowPtr = std::shared_ptr<Window::Impl>;

// Signal handlers hold their own reference to the window record, released with the handler, so a
// signal that arrives while GTK tears the widgets down still finds the record.
template <class Callback>
void connect(gpointer instance, const char* signal, Callback callback, const WindowPtr& w) {
    g_signal_connect_data(
        instance, signal, G_CALLBACK(callback), new WindowPtr(w),
        [](gpointer p, GClosure*) { delete static_cast<WindowPtr*>(p); }, GConnectFlags(0));
}

const WindowPtr& window_of(gpointer data) {
    return *static_cast<WindowPtr*>(data);
}

std::int32_t to_physical(double logical, double scale) {
    return static_cast<std::int32_t>(std::lround(logical * scale));
}
int to_logical(double physical, double scale) {
    return static_cast<int>(std::lround(physical / scale));
}

double scale_of(const Window::Impl& w) {
    return w.window ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w.window))) : w.scale;
}

PhysicalSize reported_inner(const Window::Impl& w) {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    const double s = scale_of(w);
    return PhysicalSize{static_cast<std::uint32_t>(to_physical(std::max(0, width), s)),
                        static_cast<std::uint32_t>(to_physical(std::max(0, height), s))};
}

PhysicalPosition reported_outer_position(const Window::Impl& w) {
    int x = 0, y = 0;
    gtk_window_get_position(w.window, &x, &y);
    const double s = scale_of(w);
    return PhysicalPosition{to_physical(x, s), to_physical(y, s)};
}

bool is_mapped(const Window::Impl& w) {
    return w.window && gtk_widget_get_mapped(GTK_WIDGET(w.window));
}

bool state_denied(const App::Impl& app, const std::string& label) {
    auto shared = app.shared.lock();
    if (!shared || !shared->window_state || !app.window_state)
        return true;
    const auto& deny = shared->window_state->denylist;
    return std::find(deny.begin(), deny.end(), label) != deny.end();
}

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

bool intersects_a_monitor(const WindowStateRecord& r) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        auto m = gtk::monitor_of(gdk_display_get_monitor(display, i));
        if (!m)
            continue;
        const auto& g = m->geometry;
        const std::int64_t right = std::int64_t(r.x) + r.width, bottom = std::int64_t(r.y) + r.height;
        if (r.x < g.x + std::int64_t(g.width) && right > g.x && r.y < g.y + std::int64_t(g.height) &&
            bottom > g.y)
            return true;
    }
    return false;
}

// Applies the recorded state before the window is first shown, so the program's own fitting sees the
// restored geometry and the user never sees the window jump.
void restore_state(App::Impl& app, Window::Impl& w) {
    if (state_denied(app, w.options.label))
        return;
    auto record = app.window_state->get(w.options.label);
    if (!record)
        return;
    const std::uint32_t flags = app.shared.lock()->window_state->flags;
    const double s = scale_of(w);
    namespace f = window_state_flags;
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
        w.want_maximized = true;
        w.state.maximized = true;
    }
    if ((flags & f::fullscreen) && record->fullscreen) {
        gtk_window_fullscreen(w.window);
        w.want_fullscreen = true;
        w.state.fullscreen = true;
    }
    if (flags & f::decorations) {
        gtk_window_set_decorated(w.window, record->decorated);
        w.state.decorated = record->decorated;
    }
    if (flags & f::visible)
        w.options.visible = record->visible;
}

// ---- window events -------------------------------------------------------------------------------

void request_close(const WindowPtr& w) {
    if (!w->alive.load())
        return;
    WindowEvent event(WindowEventKind::close_requested);
    gtk::emit_window_event(w, event);
    if (!event.close_prevented() && w->alive.load() && w->window)
        gtk_widget_destroy(GTK_WIDGET(w->window));
}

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
    gtk::emit_window_event(w, WindowEvent(WindowEventKind::destroyed));
    if (last && app) {
        if (auto handle = gtk::app_of(app))
            handle->post([handle = *handle] { gtk::deliver_exit_request(handle, std::nullopt); });
    }
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    gtk::emit_window_event(window_of(data), WindowEvent(WindowEventKind::focused));
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    gtk::emit_window_event(window_of(data), WindowEvent(WindowEventKind::focus_lost));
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
        gtk::emit_window_event(w, e);
    }
    if (moved && w->alive.load()) {
        WindowEvent e(WindowEventKind::moved);
        e.position = position;
        gtk::emit_window_event(w, e);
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
        gtk::emit_window_event(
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

bool navigation_allowed(const WindowPtr& w, const char* uri);

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                        gpointer data) {
    WindowPtr w = window_of(data);
    if (event != WEBKIT_LOAD_COMMITTED)
        w->provisional = false;
    const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           g_error_matches(error, WEBKIT_POLICY_ERROR,
                                           WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    bool refused = !w->refused_url.empty() && failing_uri && w->refused_url == failing_uri;
    if (refused)
        w->refused_url.clear();
    // load-failed is the main frame's. A top-level address that failed before it answered (no
    // network, a refused connection) never reached the response decision; the policy still
    // decides it, so a refused address opens outside as it would have with an answer. A load that
    // was stopped or superseded is not asked about.
    else if (event != WEBKIT_LOAD_COMMITTED && failing_uri && !cancelled)
        refused = !navigation_allowed(w, failing_uri);
    // A navigation the policy refused leaves the page where it is: no error page replaces it.
    return refused || cancelled ? TRUE : FALSE;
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

// Schemes that WebKit loads into a frame and that therefore produce a response.
bool produces_response(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri);
    if (!scheme)
        return false;
    for (const char* s : {"http", "https", "file", "data", "blob", "about"})
        if (g_ascii_strcasecmp(scheme, s) == 0)
            return true;
    return false;
}

bool navigation_allowed(const WindowPtr& w, const char* uri) {
    if (!w->options.on_navigation)
        return true;
    return w->options.on_navigation(uri ? uri : "");
}

// The navigation handler must be asked for top-level navigations only: embedded players and their
// frames load from other origins and must keep loading. WebKitGTK's navigation action does not say
// which frame navigates, but its response decision does, so the handler is asked when the main
// frame's main resource answers (after redirects, so a redirect out of the local origin is caught
// too), or by on_load_failed when it fails without an answer. Refusing cancels the provisional
// load; the committed page stays, and on_load_failed keeps WebKit from putting an error page in its
// place. Addresses that never produce a response (mailto:, custom schemes) cannot be shown by any
// frame, so they are decided on the navigation action itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    WindowPtr w = window_of(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!uri || produces_response(uri))
            return FALSE;
        if (navigation_allowed(w, uri))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
            return FALSE;
        const char* uri =
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
        if (!uri)
            uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
        if (navigation_allowed(w, uri))
            return FALSE;
        w->refused_url = uri ? uri : "";
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    default:
        return FALSE; // the "create" signal answers it
    }
}

// The framework never opens a window on a page's request; the program is told the address.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    const WindowPtr& w = window_of(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (w->options.on_new_window)
        w->options.on_new_window(uri ? uri : "");
    return nullptr;
}

// WebKit asks to close a view when its page may close itself (window.close() in a script-opened
// page) or when WebDriver closes the browsing context: the same request as the user's close.
void on_view_close(WebKitWebView*, gpointer data) {
    WindowPtr w = window_of(data);
    if (auto app = gtk::app_of(w->app.lock()))
        app->post([w] { request_close(w); });
}

std::string css_color(Color c) {
    char text[96];
    std::snprintf(text, sizeof text, "window { background-color: rgba(%u,%u,%u,%.4f); }", unsigned(c.r),
                  unsigned(c.g), unsigned(c.b), c.a / 255.0);
    return text;
}

void apply_background(Window::Impl& w, Color c) {
    GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(w.view, &rgba);
    if (!w.css) {
        w.css = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(w.window)),
                                       GTK_STYLE_PROVIDER(w.css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(w.css, css_color(c).c_str(), -1, nullptr);
}

void set_functions(Window::Impl& w) {
    const WindowOptions& o = w.options;
    if (o.maximizable && o.minimizable)
        return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk)
        return;
    // With GDK_FUNC_ALL set, the other bits name the functions that are taken away.
    int functions = GDK_FUNC_ALL;
    if (!o.maximizable)
        functions |= GDK_FUNC_MAXIMIZE;
    if (!o.minimizable)
        functions |= GDK_FUNC_MINIMIZE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

result<Window> build_on_main(const App& app, const WindowOptions& options) {
    auto& impl = *app.impl();
    auto context = gtk::web_context(app);
    if (!context)
        return tl::unexpected(context.error());

    auto w = std::make_shared<Window::Impl>();
    w->app = app.impl();
    w->options = options;
    w->shadow = options.shadow;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.windows.count(options.label))
            return fail("a window with label `" + options.label + "` already exists");
        impl.windows.emplace(options.label, w);
    }

    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->window = GTK_WINDOW(toplevel);
    w->scale = std::max(1, gtk_widget_get_scale_factor(toplevel));
    gtk_window_set_title(w->window, options.title.c_str());
    const auto size = options.inner_size.value_or(LogicalSize{800, 600});
    gtk_window_set_default_size(w->window, static_cast<int>(std::lround(size.width)),
                                static_cast<int>(std::lround(size.height)));
    if (options.min_inner_size) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(std::lround(options.min_inner_size->width));
        geometry.min_height = static_cast<int>(std::lround(options.min_inner_size->height));
        gtk_window_set_geometry_hints(w->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(w->window, options.resizable);
    gtk_window_set_decorated(w->window, options.decorations);
    // An undecorated X11 window gets no shadow from the window manager and GTK draws none without
    // client-side decorations; the option is kept on the record only.
    gtk_window_set_keep_above(w->window, options.always_on_top);
    if (options.visible_on_all_workspaces)
        gtk_window_stick(w->window);
    gtk_window_set_skip_taskbar_hint(w->window, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(w->window, options.skip_taskbar);
    gtk_window_set_focus_on_map(w->window, options.focused);
    if (options.position)
        gtk_window_move(w->window, static_cast<int>(std::lround(options.position->x)),
                        static_cast<int>(std::lround(options.position->y)));
    w->state.decorated = options.decorations;
    w->state.visible = false;
    w->state.width = static_cast<std::uint32_t>(to_physical(size.width, w->scale));
    w->state.height = static_cast<std::uint32_t>(to_physical(size.height, w->scale));

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    if (!options.user_agent.empty())
        webkit_settings_set_user_agent(settings, options.user_agent.c_str());
    w->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "user-content-manager",
                                     content, "settings", settings, "website-policies", impl.website_policies,
                                     "is-controlled-by-automation", impl.automation ? TRUE : FALSE, nullptr));
    w->content = content;
    g_object_unref(settings);

    // The invoke channel's scripts go in first so that the page's bridge finds it at document start.
    gtk::install_invoke_channel(app, w, content);
    for (const auto& source : options.initialization_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    g_object_unref(content);

    if (options.background_color)
        apply_background(*w, *options.background_color);

    connect(toplevel, "delete-event", on_delete, w);
    connect(toplevel, "destroy", on_destroy, w);
    connect(toplevel, "focus-in-event", on_focus_in, w);
    connect(toplevel, "focus-out-event", on_focus_out, w);
    connect(toplevel, "configure-event", on_configure, w);
    connect(toplevel, "window-state-event", on_window_state, w);
    connect(toplevel, "show", on_show, w);
    connect(toplevel, "hide", on_hide, w);
    connect(w->view, "load-changed", on_load_changed, w);
    connect(w->view, "load-failed", on_load_failed, w);
    connect(w->view, "notify::uri", on_uri_changed, w);
    connect(w->view, "decide-policy", on_decide_policy, w);
    connect(w->view, "create", on_create, w);
    connect(w->view, "close", on_view_close, w);

    gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));
    gtk_widget_realize(toplevel);
    set_functions(*w);

    restore_state(impl, *w);
    webkit_web_view_load_uri(w->view, options.url.c_str());
    if (w->options.visible) {
        if (options.focused)
            gtk_window_present(w->window);
        else
            gtk_widget_show(toplevel);
    }
    return Window(w);
}

void on_playing_audio_changed(GObject*, GParamSpec*, gpointer data) {
    const WindowPtr& w = window_of(data);
    // A copy: a listener may add another while it runs.
    auto listeners = w->audio_listeners;
    for (auto& listener : listeners)
        listener();
}

// Runs fn with the window's record on the main thread (waiting for it from elsewhere); fails once the
// window is gone.
template <class F>
auto on_window(const WindowPtr& w, F fn) -> result<decltype(fn(*w))> {
    using T = decltype(fn(*w));
    auto app = gtk::app_of(w->app.lock());
    if (!app)
        return fail("the application is gone");
    result<T> out = fail("the window is closed");
    app->run_on_main([&] {
        if (!w->alive.load() || !w->window)
            return;
        if constexpr (std::is_void_v<T>) {
            fn(*w);
            out = {};
        } else {
            out = fn(*w);
        }
    });
    return out;
}

guint32 server_time(Window::Impl& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (gdk && GDK_IS_X11_WINDOW(gdk))
        return gdk_x11_get_server_time(gdk);
    return GDK_CURRENT_TIME;
}

} // namespace

namespace gtk {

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

void set_default_icon(const std::uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0)
        return;
    GBytes* bytes = g_bytes_new(rgba, static_cast<gsize>(width) * static_cast<gsize>(height) * 4);
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
}

void save_window_state(App::Impl& app) {
    if (!app.window_state)
        return;
    std::vector<WindowPtr> live;
    {
        std::lock_guard lock(app.mutex);
        for (auto& [label, w] : app.windows)
            live.push_back(w);
    }
    for (auto& w : live) {
        if (!w->alive.load())
            continue;
        record_geometry(*w);
        put_state(app, *w);
    }
    save_store(app);
}

} // namespace gtk

const std::string& Window::label() const {
    return impl_->options.label;
}

bool Window::exists() const {
    return impl_->alive.load();
}

result<std::string> Window::url() const {
    return on_window(impl_, [](Window::Impl& w) { return w.committed_url; });
}

result<void> Window::navigate(const std::string& url) const {
    return on_window(impl_, [&](Window::Impl& w) { webkit_web_view_load_uri(w.view, url.c_str()); });
}

result<void> Window::eval(const std::string& script) const {
    if (!impl_->alive.load())
        return fail("the window is closed");
    auto app = gtk::app_of(impl_->app.lock());
    if (!app)
        return fail("the application is gone");
    auto run = [w = impl_, script] {
        if (!w->alive.load() || !w->view)
            return;
        webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    if (app->on_main_thread())
        run();
    else
        app->post(std::move(run));
    return {};
}

result<bool> Window::is_visible() const {
    return on_window(impl_,
                     [](Window::Impl& w) -> bool { return gtk_widget_get_visible(GTK_WIDGET(w.window)); });
}

result<void> Window::show() const {
    return on_window(impl_, [](Window::Impl& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

result<void> Window::hide() const {
    return on_window(impl_, [](Window::Impl& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

result<void> Window::set_focus() const {
    return on_window(impl_, [](Window::Impl& w) { gtk_window_present_with_time(w.window, server_time(w)); });
}

result<bool> Window::is_focused() const {
    return on_window(impl_, [](Window::Impl& w) -> bool { return gtk_window_is_active(w.window); });
}

result<bool> Window::is_minimized() const {
    return on_window(impl_, [](Window::Impl& w) { return w.want_minimized.value_or(w.minimized); });
}

result<void> Window::minimize() const {
    return on_window(impl_, [](Window::Impl& w) {
        if (!w.minimized)
            w.want_minimized = true;
        gtk_window_iconify(w.window);
    });
}

result<void> Window::unminimize() const {
    return on_window(impl_, [](Window::Impl& w) {
        if (w.minimized || w.want_minimized)
            w.want_minimized = w.minimized ? std::optional(false) : std::nullopt;
        gtk_window_deiconify(w.window);
    });
}

result<bool> Window::is_maximized() const {
    return on_window(impl_, [](Window::Impl& w) { return w.want_maximized.value_or(w.maximized); });
}

result<void> Window::maximize() const {
    return on_window(impl_, [](Window::Impl& w) {
        w.want_maximized = w.maximized ? std::nullopt : std::optional(true);
        gtk_window_maximize(w.window);
    });
}

result<void> Window::unmaximize() const {
    return on_window(impl_, [](Window::Impl& w) {
        w.want_maximized = w.maximized ? std::optional(false) : std::nullopt;
        gtk_window_unmaximize(w.window);
    });
}

result<bool> Window::is_fullscreen() const {
    return on_window(impl_, [](Window::Impl& w) { return w.want_fullscreen.value_or(w.fullscreen); });
}

result<void> Window::set_fullscreen(bool on) const {
    return on_window(impl_, [on](Window::Impl& w) {
        w.want_fullscreen = w.fullscreen == on ? std::nullopt : std::optional(on);
        if (on)
            gtk_window_fullscreen(w.window);
        else
            gtk_window_unfullscreen(w.window);
    });
}

result<bool> Window::is_decorated() const {
    return on_window(impl_, [](Window::Impl& w) -> bool { return gtk_window_get_decorated(w.window); });
}

result<void> Window::set_decorations(bool on) const {
    return on_window(impl_, [on](Window::Impl& w) {
        gtk_window_set_decorated(w.window, on);
        w.state.decorated = on;
    });
}

result<void> Window::set_always_on_top(bool on) const {
    return on_window(impl_, [on](Window::Impl& w) { gtk_window_set_keep_above(w.window, on); });
}

result<void> Window::set_title(const std::string& title) const {
    return on_window(impl_, [&](Window::Impl& w) { gtk_window_set_title(w.window, title.c_str()); });
}

result<PhysicalSize> Window::inner_size() const {
    return on_window(impl_, [](Window::Impl& w) { return w.want_size.value_or(reported_inner(w)); });
}

result<PhysicalSize> Window::outer_size() const {
    return on_window(impl_, [](Window::Impl& w) {
        PhysicalSize inner = w.want_size.value_or(reported_inner(w));
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
        if (!gdk || !is_mapped(w))
            return inner;
        GdkRectangle frame{}, client{};
        gdk_window_get_frame_extents(gdk, &frame);
        client.width = gdk_window_get_width(gdk);
        client.height = gdk_window_get_height(gdk);
        // The frame adds the window manager's borders to whatever size is current or asked for.
        const double s = scale_of(w);
        const std::uint32_t extra_w =
            static_cast<std::uint32_t>(to_physical(std::max(0, frame.width - client.width), s));
        const std::uint32_t extra_h =
            static_cast<std::uint32_t>(to_physical(std::max(0, frame.height - client.height), s));
        return PhysicalSize{inner.width + extra_w, inner.height + extra_h};
    });
}

result<PhysicalPosition> Window::outer_position() const {
    return on_window(impl_,
                     [](Window::Impl& w) { return w.want_position.value_or(reported_outer_position(w)); });
}

result<void> Window::set_inner_size(PhysicalSize size) const {
    return on_window(impl_, [size](Window::Impl& w) {
        const double s = scale_of(w);
        gtk_window_resize(w.window, std::max(1, to_logical(size.width, s)),
                          std::max(1, to_logical(size.height, s)));
        w.want_size = size;
    });
}

result<void> Window::set_outer_position(PhysicalPosition position) const {
    return on_window(impl_, [position](Window::Impl& w) {
        const double s = scale_of(w);
        gtk_window_move(w.window, to_logical(position.x, s), to_logical(position.y, s));
        w.want_position = position;
    });
}

result<double> Window::scale_factor() const {
    return on_window(impl_, [](Window::Impl& w) { return scale_of(w); });
}

result<std::optional<Monitor>> Window::current_monitor() const {
    return on_window(impl_, [](Window::Impl& w) -> std::optional<Monitor> {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
        GdkMonitor* monitor = nullptr;
        if (gdk && is_mapped(w)) {
            monitor = gdk_display_get_monitor_at_window(display, gdk);
        } else {
            // Not on screen yet: the monitor under the place it will appear.
            auto p = w.want_position.value_or(reported_outer_position(w));
            const double s = scale_of(w);
            monitor = gdk_display_get_monitor_at_point(display, to_logical(p.x, s), to_logical(p.y, s));
        }
        return gtk::monitor_of(monitor);
    });
}

result<void> Window::close() const {
    if (!impl_->alive.load())
        return fail("the window is closed");
    auto app = gtk::app_of(impl_->app.lock());
    if (!app)
        return fail("the application is gone");
    app->post([w = impl_] { request_close(w); });
    return {};
}

result<void> Window::destroy() const {
    if (!impl_->alive.load())
        return fail("the window is closed");
    auto app = gtk::app_of(impl_->app.lock());
    if (!app)
        return fail("the application is gone");
    app->post([w = impl_] {
        if (w->alive.load() && w->window)
            gtk_widget_destroy(GTK_WIDGET(w->window));
    });
    return {};
}

void Window::listen(WindowEventListener listener) const {
    std::lock_guard lock(impl_->listeners_mutex);
    impl_->listeners.push_back(std::move(listener));
}

result<bool> Window::is_playing_audio() const {
    return on_window(impl_, [](Window::Impl& w) -> bool { return webkit_web_view_is_playing_audio(w.view); });
}

result<void> Window::listen_audio(AudioListener listener) const {
    auto self = impl_;
    return on_window(impl_, [&](Window::Impl& w) {
        w.audio_listeners.push_back(std::move(listener));
        if (!w.audio_signal_connected) {
            connect(w.view, "notify::is-playing-audio", on_playing_audio_changed, self);
            w.audio_signal_connected = true;
        }
    });
}

// Hiding the view inside its window is what makes WebKit count the page as hidden while the
// window itself keeps its state.
result<void> Window::set_webview_visible(bool visible) const {
    return on_window(impl_,
                     [visible](Window::Impl& w) { gtk_widget_set_visible(GTK_WIDGET(w.view), visible); });
}

result<void> Window::set_memory_level(MemoryLevel level) const {
    return on_window(impl_, [level](Window::Impl& w) { w.memory_level = level; });
}

result<void> Window::start_dragging() const {
    auto started = on_window(impl_, [](Window::Impl& w) -> bool {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
        GdkSeat* seat = gdk ? gdk_display_get_default_seat(gdk_window_get_display(gdk)) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return false;
        // The page asks from its press handler, but the call reaches us later: by then the button
        // may be up, and a move begun without a held button would follow the pointer until the
        // next click.
        GdkModifierType mask{};
        gdk_device_get_state(pointer, gdk, nullptr, &mask);
        guint button = 0;
        for (guint b = 1; b <= 5 && !button; ++b)
            if (mask & (GDK_BUTTON1_MASK << (b - 1)))
                button = b;
        if (!button)
            return true;
        gint x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(w.window, static_cast<gint>(button), x, y, gtk_get_current_event_time());
        return true;
    });
    if (!started)
        return tl::unexpected(started.error());
    if (!*started)
        return fail("no pointer to move the window with");
    return {};
}

result<void> Window::set_background_color(Color color) const {
    return on_window(impl_, [color](Window::Impl& w) { apply_background(w, color); });
}

// X11 has no per-window colour scheme; the frame's variant is the _GTK_THEME_VARIANT property
// that GTK itself sets for its dark preference and that window managers read for the frame. The
// style class lets the window's own CSS follow.
result<void> Window::set_theme(bool dark) const {
    return on_window(impl_, [dark](Window::Impl& w) {
        GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(w.window));
        gtk_style_context_remove_class(style, dark ? "light" : "dark");
        gtk_style_context_add_class(style, dark ? "dark" : "light");
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
        if (gdk && GDK_IS_X11_WINDOW(gdk))
            // GDK takes the text as char* but only copies it.
            gdk_x11_window_set_theme_variant(gdk, const_cast<char*>(dark ? "dark" : "light"));
    });
}

result<Window> WindowBuilder::build() const {
    result<Window> out = fail("the event loop is gone");
    app_.run_on_main([&] { out = build_on_main(app_, options_); });
    return out;
}

} // namespace quib::fw
