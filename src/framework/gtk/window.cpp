// Windows of the GTK backend: a GtkWindow holding one WebKitWebView, built on the main thread, and
// the portable window methods over it.
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/invoke_channel.hpp"
#include "framework/gtk/window_parts.hpp"
#include "framework/window_builder.hpp"

#include <cstdio>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace quib::fw {
namespace {

using gtk::is_mapped;
using gtk::reported_inner;
using gtk::reported_outer_position;
using gtk::scale_of;
using gtk::to_logical;
using gtk::to_physical;
using gtk::WindowPtr;

std::string css_color(Color c) {
    // With channels up to 255 the text is at most 54 characters plus the terminator, so it fits
    // without being cut.
    char text[96];
    std::snprintf(text, sizeof text, "window { background-color: rgba(%u,%u,%u,%.4f); }", unsigned(c.r),
                  unsigned(c.g), unsigned(c.b), c.a / 255.0);
    return text;
}

void apply_view_background(Window::Impl& w, Color c) {
    GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(w.view, &rgba);
}

void apply_window_background(Window::Impl& w, Color c) {
    if (!w.css) {
        w.css = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(w.window)),
                                       GTK_STYLE_PROVIDER(w.css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(w.css, css_color(c).c_str(), -1, nullptr);
}

void apply_background(Window::Impl& w, Color c) {
    apply_view_background(w, c);
    apply_window_background(w, c);
}

// The web view with its settings, scripts and handlers, ready to load.
void make_view(const App& app, const std::shared_ptr<Window::Impl>& w, WebKitWebContext* context) {
    auto& impl = *app.impl();
    const WindowOptions& options = w->options;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    if (!options.user_agent.empty())
        webkit_settings_set_user_agent(settings, options.user_agent.c_str());
    w->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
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
        apply_view_background(*w, *options.background_color);
    gtk::connect_view_events(w);
    gtk::connect_navigation_policy(w);
    if (!options.default_context_menu)
        // Handling the signal is what keeps WebKit from showing its menu; the page still gets the
        // contextmenu event first.
        g_signal_connect(w->view, "context-menu",
                         G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                        gpointer) -> gboolean { return TRUE; }),
                         nullptr);
}

// Pins the window to one size, in logical pixels, by equal minimum and maximum hints. Each call
// replaces the hints set before, including a minimum from the options. Zero or negative sizes are
// raised to 1.
void hold_size(Window::Impl& w, int width, int height) {
    GdkGeometry geometry{};
    geometry.min_width = geometry.max_width = std::max(1, width);
    geometry.min_height = geometry.max_height = std::max(1, height);
    gtk_window_set_geometry_hints(w.window, nullptr, &geometry,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// Works on the GdkWindow, which exists only once the toplevel is realized; before that the call
// silently does nothing. That is why build_on_main realizes the window first. When both functions
// are allowed, the window manager's defaults stay untouched.
void set_functions(Window::Impl& w) {
    const WindowOptions& o = w.options;
    if (o.maximizable && o.minimizable)
        return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk)
        return;
    // With GDK_FUNC_ALL set, the other bits name the functions that are taken away.
    int functions = GDK_FUNC_ALL;
    // For a window that may be minimized but not maximized the value is ALL | MAXIMIZE, which
    // reads as everything except maximize.
    if (!o.maximizable)
        functions |= GDK_FUNC_MAXIMIZE;
    if (!o.minimizable)
        functions |= GDK_FUNC_MINIMIZE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

[[nodiscard]] result<Window> build_on_main(const App& app, const WindowOptions& options) {
    auto& impl = *app.impl();
    // Comes before the label is claimed, so a failure here leaves no record behind. It also fills
    // impl.website_policies, which the view's construction reads further down.
    auto context = gtk::web_context(app);
    if (!context)
        return propagate(context);

    auto w = std::make_shared<Window::Impl>();
    w->app = app.impl();
    w->options = options;
    w->shadow = options.shadow;
    {
        // The duplicate check and the insertion share one lock, so a label cannot be claimed
        // twice. On a duplicate the existing window is left alone and no widget has been made yet.
        // The lock ends before the GTK calls, because code such as main_view takes the same mutex
        // on this thread.
        std::lock_guard lock(impl.mutex);
        if (impl.windows.count(options.label))
            return fail("a window with label `" + options.label + "` already exists");
        impl.windows.emplace(options.label, w);
    }

    // The load goes first: it starts the web process, which then comes up while the toplevel is made,
    // realised and given its recorded state. Nothing of the load reaches the view before this returns
    // to the loop, and by then the view has its window and size.
    make_view(app, w, *context);
    webkit_web_view_load_uri(w->view, options.url.c_str());

    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->window = GTK_WINDOW(toplevel);
    // GTK's factor is a whole number; it is held at 1 or more because the sizes stored below are
    // converted with it.
    w->scale = std::max(1, gtk_widget_get_scale_factor(toplevel));
    gtk_window_set_title(w->window, options.title.c_str());
    // Sizes in the options are logical pixels and may be fractional; GTK takes whole ones, so
    // 800.5 becomes 801. Without a size the window starts at 800 by 600.
    const auto size = options.inner_size.value_or(LogicalSize{800, 600});
    gtk_window_set_default_size(w->window, static_cast<int>(std::lround(size.width)),
                                static_cast<int>(std::lround(size.height)));
    if (options.min_inner_size) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(std::lround(options.min_inner_size->width));
        geometry.min_height = static_cast<int>(std::lround(options.min_inner_size->height));
        gtk_window_set_geometry_hints(w->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    // GTK sizes a window that is not resizable to its content's natural size, which a web view does
    // not know: the user is kept from resizing by equal minimum and maximum hints instead, and the
    // program's own sizes stand.
    if (!options.resizable)
        hold_size(*w, static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    gtk_window_set_decorated(w->window, options.decorations);
    // An undecorated X11 window gets no shadow from the window manager and GTK draws none without
    // client-side decorations; the option is kept on the record only.
    gtk_window_set_keep_above(w->window, options.always_on_top);
    if (options.visible_on_all_workspaces)
        gtk_window_stick(w->window);
    // One option drives both hints, so a window kept out of the taskbar is kept out of the pager
    // too.
    gtk_window_set_skip_taskbar_hint(w->window, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(w->window, options.skip_taskbar);
    gtk_window_set_focus_on_map(w->window, options.focused);
    if (options.transparent) {
        // Without an RGBA visual X11 fills the window with black before the page paints; with one
        // (and a compositing manager) what the page leaves clear shows the desktop.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(toplevel)))
            gtk_widget_set_visual(toplevel, visual);
        // GTK then leaves the toplevel's background unpainted, so it does not cover what the page
        // leaves clear. The visual above must be chosen before the window is realized.
        gtk_widget_set_app_paintable(toplevel, TRUE);
    }
    if (options.position)
        gtk_window_move(w->window, static_cast<int>(std::lround(options.position->x)),
                        static_cast<int>(std::lround(options.position->y)));
    // The record starts from what was just asked of GTK, with the size in physical pixels: 800
    // logical at scale 2 is 1600. It starts as not visible because nothing is shown until the end
    // of the function.
    w->state.decorated = options.decorations;
    w->state.visible = false;
    w->state.width = static_cast<std::uint32_t>(to_physical(size.width, w->scale));
    w->state.height = static_cast<std::uint32_t>(to_physical(size.height, w->scale));

    if (options.background_color)
        apply_window_background(*w, *options.background_color);
    gtk::connect_window_events(w);

    gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));
    // Creates the GdkWindow without showing it, which set_functions needs.
    gtk_widget_realize(toplevel);
    set_functions(*w);

    gtk::restore_state(impl, *w);
    if (w->options.visible) {
        if (options.focused)
            gtk_window_present(w->window);
        else
            gtk_widget_show(toplevel);
    }
    return Window(w);
}

// Runs fn with the window's record on the main thread (waiting for it from elsewhere); fails once the
// window is gone.
template <class F>
auto on_window(const WindowPtr& w, F fn) -> result<decltype(fn(*w))> {
    using T = decltype(fn(*w));
    // The record holds the application weakly, so a window handle that outlives the application
    // gets an error here instead of keeping it alive.
    auto app = gtk::app_of(w->app.lock());
    if (!app)
        return fail("the application is gone");
    // This failure stands unless fn really runs: it is what the caller sees when the check below
    // returns early.
    result<T> out = fail("the window is closed");
    app->run_on_main([&] {
        // Checked on the main thread, where windows are also destroyed, so the window cannot go
        // away between the check and fn. Callers can capture their arguments by reference because
        // the call waits for fn.
        if (!w->alive.load() || !w->window)
            return;
        // A void fn has no value to assign, so success is set by hand after it returns.
        if constexpr (std::is_void_v<T>) {
            fn(*w);
            out = {};
        } else {
            out = fn(*w);
        }
    });
    return out;
}

// Window managers compare timestamps when deciding whether a window may take focus, and a call
// from the program has no user event to take one from. On X11 the server is asked for its present
// time; elsewhere, or before the window is realized, the neutral GDK_CURRENT_TIME is used.
guint32 server_time(Window::Impl& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (gdk && GDK_IS_X11_WINDOW(gdk))
        return gdk_x11_get_server_time(gdk);
    return GDK_CURRENT_TIME;
}

} // namespace

namespace gtk {

// Expects width * height * 4 bytes of tightly packed RGBA: a 32 by 32 icon is 4096 bytes in rows
// of 128. The bytes are copied, so the caller may free its buffer afterwards. A null picture or a
// size of zero or less leaves the current icon in place.
void set_default_icon(const std::uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0)
        return;
    GBytes* bytes = g_bytes_new(rgba, static_cast<gsize>(width) * static_cast<gsize>(height) * 4);
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
}

} // namespace gtk

// The reference points into the shared record, so it is valid only while some handle keeps that
// record. It can be read after the window has closed.
const std::string& Window::label() const {
    return impl_->options.label;
}

// Reads an atomic flag without going to the main thread. The window may close right after the
// answer, so later calls still have to handle failure.
bool Window::exists() const {
    return impl_->alive.load();
}

// Answers with the address kept on the record. WebKit's own URI property is not used; it moves to
// the new address as soon as a load begins, before the load commits.
result<std::string> Window::url() const {
    return on_window(impl_, [](Window::Impl& w) { return w.committed_url; });
}

// Success means the load was started, not that the page arrived.
result<void> Window::navigate(const std::string& url) const {
    return on_window(impl_, [&](Window::Impl& w) { webkit_web_view_load_uri(w.view, url.c_str()); });
}

// Does not wait for the main thread, unlike the methods built on on_window. Success only says the
// script was accepted: its value and any script error are dropped.
result<void> Window::eval(const std::string& script) const {
    if (!impl_->alive.load())
        return fail("the window is closed");
    auto app = gtk::app_of(impl_->app.lock());
    if (!app)
        return fail("the application is gone");
    // Holds the record and a copy of the script, since the caller may have returned by the time it
    // runs. The window is checked again because it may close while this waits in the queue.
    auto run = [w = impl_, script] {
        if (!w->alive.load() || !w->view)
            return;
        // The length is passed explicitly, so the script is not cut at an embedded zero byte.
        webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    if (app->on_main_thread())
        run();
    else
        app->post(std::move(run));
    return {};
}

// This is GTK's shown flag, so a minimized window still counts as visible.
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

// Presenting also shows a hidden window and asks for a minimized one to be restored, so this does
// more than move the keyboard focus.
result<void> Window::set_focus() const {
    return on_window(impl_, [](Window::Impl& w) { gtk_window_present_with_time(w.window, server_time(w)); });
}

result<bool> Window::is_focused() const {
    return on_window(impl_, [](Window::Impl& w) -> bool { return gtk_window_is_active(w.window); });
}

// Window managers apply state changes later, so a requested state wins over the reported one:
// right after minimize() this answers true although w.minimized is still false. The maximized and
// fullscreen queries follow the same pattern.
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
        // If the window is reported minimized, the wish becomes false. If a minimize is still
        // pending, the wish is simply dropped, because the reported state is already the wanted
        // one. With neither, nothing is recorded.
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
        // A wish is kept only when it differs from the reported state. On a maximized window the
        // call clears any pending unmaximize; otherwise is_maximized() answers true from now on.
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
        // Covers both directions: asking for the state already reported clears the wish, so
        // turning fullscreen on and off again before the window manager reacts leaves no wish
        // behind.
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

// The record's state is kept in step with GTK, as build_on_main does for the initial value.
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

// After set_inner_size the requested size is returned while it is pending, so a caller can set and
// read back at once.
result<PhysicalSize> Window::inner_size() const {
    return on_window(impl_, [](Window::Impl& w) { return w.want_size.value_or(reported_inner(w)); });
}

result<PhysicalSize> Window::outer_size() const {
    return on_window(impl_, [](Window::Impl& w) {
        PhysicalSize inner = w.want_size.value_or(reported_inner(w));
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
        // Before the window is on screen there is no window manager frame to measure, so the inner
        // size is the best answer.
        if (!gdk || !is_mapped(w))
            return inner;
        GdkRectangle frame{}, client{};
        gdk_window_get_frame_extents(gdk, &frame);
        client.width = gdk_window_get_width(gdk);
        client.height = gdk_window_get_height(gdk);
        // The frame adds the window manager's borders to whatever size is current or asked for.
        const double s = scale_of(w);
        // With a frame 810 wide and a client 800 wide at scale 2, the difference of 10 adds 20
        // physical pixels. A negative difference is held at 0, since converting it to unsigned
        // would give a huge width.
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
        const int width = std::max(1, to_logical(size.width, s)),
                  height = std::max(1, to_logical(size.height, s));
        // The hints of a fixed-size window must move first; with the old ones in force the resize
        // would be held to the old size.
        if (!w.options.resizable)
            hold_size(w, width, height);
        gtk_window_resize(w.window, width, height);
        // Keeps the exact physical size asked for. GTK works in whole logical pixels, so at scale
        // 2 a width of 1001 has no exact logical match, but inner_size() still answers 1001 while
        // the wish stands.
        w.want_size = size;
    });
}

result<void> Window::set_outer_position(PhysicalPosition position) const {
    return on_window(impl_, [position](Window::Impl& w) {
        const double s = scale_of(w);
        gtk_window_move(w.window, to_logical(position.x, s), to_logical(position.y, s));
        // outer_position() answers with this until the wish is dropped, even if the window manager
        // has not moved the window yet.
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
            // GDK places monitors in logical pixels while the record's positions are physical,
            // hence the conversion.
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
    // Queued even when called on the main thread, so the request runs after the caller's present
    // handler has returned. Success means the request is queued, not that the window is closed.
    // The lambda keeps the record alive until then.
    app->post([w = impl_] { gtk::request_close(w); });
    return {};
}

// Bypasses request_close. On the main thread the widget is destroyed before this returns, so a
// caller inside one of the window's own handlers must not touch its widgets afterwards; from other
// threads it is queued.
result<void> Window::destroy() const {
    if (!impl_->alive.load())
        return fail("the window is closed");
    auto app = gtk::app_of(impl_->app.lock());
    if (!app)
        return fail("the application is gone");
    auto destroy = [w = impl_] {
        // Repeated here because the window may have closed while this waited in the queue.
        if (w->alive.load() && w->window)
            gtk_widget_destroy(GTK_WIDGET(w->window));
    };
    if (app->on_main_thread())
        destroy();
    else
        app->post(std::move(destroy));
    return {};
}

void Window::listen(WindowEventListener listener) const {
    // The list has its own mutex, so listeners can be added from other threads without waiting for
    // the main loop, and the call cannot fail on a closed window.
    std::lock_guard lock(impl_->listeners_mutex);
    impl_->listeners.push_back(std::move(listener));
}

result<bool> Window::is_playing_audio() const {
    return on_window(impl_, [](Window::Impl& w) -> bool { return webkit_web_view_is_playing_audio(w.view); });
}

result<void> Window::listen_audio(AudioListener listener) const {
    // Connecting the signals takes the shared pointer, while the lambda is handed only a plain
    // reference to the record.
    auto self = impl_;
    return on_window(impl_, [&](Window::Impl& w) {
        w.audio_listeners.push_back(std::move(listener));
        // The audio signals are connected with the first listener and only once; a second
        // connection would report each change twice. A window nobody listens to is left
        // unconnected.
        if (!w.audio_signal_connected) {
            gtk::connect_audio_events(self);
            w.audio_signal_connected = true;
        }
    });
}

// Hiding the view inside its window is what makes WebKit count the page as hidden while the
// window itself keeps its state.
result<void> Window::set_webview_visible(bool visible) const {
    return on_window(impl_, [visible](Window::Impl& w) {
        gtk_widget_set_visible(GTK_WIDGET(w.view), visible);
        // Hiding the focused view cleared the window's focus widget; without this, typing would reach
        // nothing until the next click.
        if (visible && !gtk_window_get_focus(w.window))
            gtk_widget_grab_focus(GTK_WIDGET(w.view));
    });
}

result<void> Window::set_memory_level(MemoryLevel level) const {
    return on_window(impl_, [level](Window::Impl& w) { w.memory_level = level; });
}

result<void> Window::start_dragging() const {
    // The bool separates two cases: false means there is no pointer device and becomes an error
    // below, while true covers both a started move and a button already released, which counts as
    // success with nothing to do.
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
        // The button masks are consecutive bits, so shifting the first by b - 1 tests button b:
        // for b = 3 that is GDK_BUTTON3_MASK. With several buttons held, the lowest number wins.
        for (guint b = 1; b <= 5 && !button; ++b)
            if (mask & (GDK_BUTTON1_MASK << (b - 1)))
                button = b;
        if (!button)
            return true;
        gint x = 0, y = 0;
        // The move needs root window coordinates, which this call gives.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(w.window, static_cast<gint>(button), x, y, gtk_get_current_event_time());
        return true;
    });
    if (!started)
        return propagate(started);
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
        // The opposite class goes first so that the window never carries both; removing a class it
        // does not have does nothing.
        gtk_style_context_remove_class(style, dark ? "light" : "dark");
        gtk_style_context_add_class(style, dark ? "dark" : "light");
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
        if (gdk && GDK_IS_X11_WINDOW(gdk))
            // GDK takes the text as char* but only copies it.
            gdk_x11_window_set_theme_variant(gdk, const_cast<char*>(dark ? "dark" : "light"));
    });
}

result<Window> WindowBuilder::build() const {
    // Stands if the main loop never runs the lambda; otherwise build_on_main's result, success or
    // failure, replaces it.
    result<Window> out = fail("the event loop is gone");
    app_.run_on_main([&] { out = build_on_main(app_, options_); });
    return out;
}

} // namespace quib::fw
