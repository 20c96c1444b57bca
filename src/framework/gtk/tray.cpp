// Tray icons on GTK: a GtkStatusIcon, which an XEmbed notification area (a tray host) embeds. The
// icon exists without a host and shows up when one starts.
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"

// GtkStatusIcon is deprecated in GTK 3 but remains its only XEmbed tray icon; this file alone uses it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace quib::fw {

namespace {

using IconPtr = std::shared_ptr<TrayIcon::Impl>;

// What a signal handler holds: the icon may already be released when a queued signal arrives.
using IconRef = std::weak_ptr<TrayIcon::Impl>;

template <class Callback>
void connect(GtkStatusIcon* icon, const char* signal, Callback callback, const IconPtr& impl) {
    g_signal_connect_data(
        icon, signal, G_CALLBACK(callback), new IconRef(impl),
        [](gpointer p, GClosure*) { delete static_cast<IconRef*>(p); }, GConnectFlags(0));
}

IconPtr icon_of(gpointer data) {
    return static_cast<IconRef*>(data)->lock();
}

std::optional<App> app_handle(const TrayIcon::Impl& impl) {
    return gtk::app_of(impl.app.lock());
}

// GDK coordinates are the display's logical pixels.
std::optional<TrayRect> geometry(GtkStatusIcon* icon) {
    GdkRectangle area{};
    // An icon that no tray host embeds still reports the geometry of its unshown window.
    if (!gtk_status_icon_is_embedded(icon) || !gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr))
        return std::nullopt;
    return TrayRect{double(area.x), double(area.y), double(area.width), double(area.height), true};
}

void deliver(const IconPtr& impl, TrayIconEvent event) {
    auto app = app_handle(*impl);
    if (!app || !impl->options.on_icon_event)
        return;
    if (auto rect = geometry(impl->icon))
        event.rect = *rect;
    impl->options.on_icon_event(*app, event);
}

TrayIconEvent::Button button_of(guint button) {
    switch (button) {
    case 2:
        return TrayIconEvent::Button::middle;
    case 3:
        return TrayIconEvent::Button::right;
    default:
        return TrayIconEvent::Button::left;
    }
}

TrayIconEvent event_of(const GdkEventButton* e, TrayIconEvent::ButtonState state) {
    TrayIconEvent event;
    event.kind =
        e->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::double_click : TrayIconEvent::Kind::click;
    event.button = button_of(e->button);
    event.state = state;
    event.cursor =
        PhysicalPosition{static_cast<std::int32_t>(e->x_root), static_cast<std::int32_t>(e->y_root)};
    return event;
}

// Returning FALSE lets GtkStatusIcon go on to its own handling (the context click's menu).
gboolean on_press(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
    if (auto impl = icon_of(data))
        deliver(impl, event_of(e, TrayIconEvent::ButtonState::down));
    return FALSE;
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
    if (auto impl = icon_of(data))
        deliver(impl, event_of(e, TrayIconEvent::ButtonState::up));
    return FALSE;
}

// One shown menu; freed with the menu.
struct ShownMenu {
    IconRef icon;
    std::optional<std::string> chosen;
};

// The choice is recorded after the deactivation, in the same dispatch; it is read once that is over.
void on_menu_deactivate(GtkMenuShell* menu, gpointer data) {
    g_object_ref(menu);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            auto* menu = static_cast<GtkWidget*>(p);
            auto* shown = static_cast<ShownMenu*>(g_object_get_data(G_OBJECT(menu), "quib-tray-menu"));
            std::optional<std::string> chosen = shown ? shown->chosen : std::nullopt;
            IconPtr impl = shown ? shown->icon.lock() : nullptr;
            gtk_widget_destroy(menu);
            if (impl && chosen && impl->options.on_menu_event)
                if (auto app = app_handle(*impl))
                    impl->options.on_menu_event(*app, *chosen);
            return G_SOURCE_REMOVE;
        },
        menu, [](gpointer p) { g_object_unref(p); });
    (void)data;
}

void popup_menu(const IconPtr& impl, guint button, guint32 time) {
    if (impl->options.menu.empty())
        return;
    GtkWidget* menu = gtk_menu_new();
    auto* shown = new ShownMenu{impl, std::nullopt};
    g_object_set_data_full(G_OBJECT(menu), "quib-tray-menu", shown,
                           [](gpointer p) { delete static_cast<ShownMenu*>(p); });
    gtk::fill_menu(GTK_MENU_SHELL(menu), impl->options.menu, &shown->chosen);
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_menu_deactivate), nullptr);
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, gtk_status_icon_position_menu, impl->icon, button, time);
    // A menu that could not take the pointer never shows and never deactivates.
    if (!gtk_widget_get_visible(gtk_widget_get_toplevel(menu)))
        gtk_widget_destroy(menu);
}

void on_popup_menu(GtkStatusIcon*, guint button, guint32 time, gpointer data) {
    if (auto impl = icon_of(data))
        popup_menu(impl, button, time);
}

void on_activate(GtkStatusIcon*, gpointer data) {
    auto impl = icon_of(data);
    if (impl && impl->options.menu_on_left_click)
        popup_menu(impl, 1, gtk_get_current_event_time());
}

// Runs fn on the main thread with the icon's record (waiting for it from elsewhere); the icon
// itself may not be up yet.
template <class F>
auto on_icon(const IconPtr& impl, F fn) -> result<decltype(fn(*impl))> {
    using T = decltype(fn(*impl));
    auto app = app_handle(*impl);
    if (!app)
        return fail("the application is gone");
    result<T> out = fail("the event loop is gone");
    app->run_on_main([&] {
        if constexpr (std::is_void_v<T>) {
            fn(*impl);
            out = {};
        } else {
            out = fn(*impl);
        }
    });
    return out;
}

void put_up(const IconPtr& impl) {
    if (impl->icon)
        return;
    const auto& o = impl->options;
    GBytes* bytes = g_bytes_new(o.rgba.data(), o.rgba.size());
    GdkPixbuf* picture = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(o.width),
                                                   int(o.height), int(o.width) * 4);
    g_bytes_unref(bytes);
    impl->icon = gtk_status_icon_new_from_pixbuf(picture);
    g_object_unref(picture);
    // The name is the icon window's class: tray hosts sort by it and tools find the icon by it.
    gtk_status_icon_set_name(impl->icon, o.id.c_str());
    gtk_status_icon_set_tooltip_text(impl->icon, o.tooltip.c_str());
    connect(impl->icon, "button-press-event", on_press, impl);
    connect(impl->icon, "button-release-event", on_release, impl);
    connect(impl->icon, "popup-menu", on_popup_menu, impl);
    connect(impl->icon, "activate", on_activate, impl);
    gtk_status_icon_set_visible(impl->icon, impl->visible);
}

} // namespace

TrayIcon::Impl::~Impl() {
    if (!icon)
        return;
    GtkStatusIcon* gone = icon;
    auto release = [gone] {
        gtk_status_icon_set_visible(gone, FALSE);
        g_object_unref(gone);
    };
    auto app = gtk::app_of(this->app.lock());
    if (!app)
        return; // the process is ending; the display goes with it
    if (app->on_main_thread())
        release();
    else
        app->post(release);
}

const std::string& TrayIcon::id() const {
    return impl_->options.id;
}

result<void> TrayIcon::set_tooltip(const std::string& text) const {
    return on_icon(impl_, [&](TrayIcon::Impl& impl) {
        // Plain text: the markup variant would read a title's "<" and "&" as markup.
        if (impl.icon)
            gtk_status_icon_set_tooltip_text(impl.icon, text.c_str());
        impl.options.tooltip = text;
    });
}

result<void> TrayIcon::set_visible(bool visible) const {
    return on_icon(impl_, [visible](TrayIcon::Impl& impl) {
        impl.visible = visible;
        if (impl.icon)
            gtk_status_icon_set_visible(impl.icon, visible);
    });
}

result<bool> TrayIcon::is_embedded() const {
    return on_icon(impl_, [](TrayIcon::Impl& impl) -> bool {
        return impl.icon && gtk_status_icon_is_embedded(impl.icon);
    });
}

result<std::optional<TrayRect>> TrayIcon::rect() const {
    return on_icon(impl_, [](TrayIcon::Impl& impl) -> std::optional<TrayRect> {
        if (!impl.icon)
            return std::nullopt;
        return geometry(impl.icon);
    });
}

result<TrayIcon> add_tray_icon(const App& app, TrayIconOptions options) {
    if (options.rgba.empty() || options.rgba.size() != std::size_t(options.width) * options.height * 4)
        return fail("the tray icon's picture is not RGBA of its size");
    auto impl = std::make_shared<TrayIcon::Impl>();
    impl->app = app.impl();
    impl->options = std::move(options);
    result<TrayIcon> out = fail("the event loop is gone");
    app.run_on_main([&] {
        {
            std::lock_guard lock(app.impl()->mutex);
            if (app.impl()->tray_icons.count(impl->options.id)) {
                out = fail("a tray icon with id `" + impl->options.id + "` already exists");
                return;
            }
        }
        {
            std::lock_guard lock(app.impl()->mutex);
            app.impl()->tray_icons.emplace(impl->options.id, impl);
        }
        // Putting the icon up loads the toolkit's theme when no window has yet and speaks the tray
        // protocol with the X server: tens of milliseconds that would delay the main window, which
        // start-up builds right after. It goes up once the loop has nothing more urgent to do.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                if (auto icon = icon_of(data))
                    put_up(icon);
                return G_SOURCE_REMOVE;
            },
            new IconRef(impl), [](gpointer p) { delete static_cast<IconRef*>(p); });
        out = TrayIcon(impl);
    });
    return out;
}

std::optional<TrayIcon> find_tray_icon(const App& app, const std::string& id) {
    std::lock_guard lock(app.impl()->mutex);
    auto it = app.impl()->tray_icons.find(id);
    if (it == app.impl()->tray_icons.end())
        return std::nullopt;
    return TrayIcon(it->second);
}

std::optional<TrayIcon> remove_tray_icon(const App& app, const std::string& id) {
    std::lock_guard lock(app.impl()->mutex);
    auto it = app.impl()->tray_icons.find(id);
    if (it == app.impl()->tray_icons.end())
        return std::nullopt;
    TrayIcon out(it->second);
    app.impl()->tray_icons.erase(it);
    return out;
}

} // namespace quib::fw
