// Menus on GTK. A popup is a GtkMenu popped up over the window, with a nested main loop that runs
// until the menu closes. GtkMenu gives up silently when it cannot grab the pointer and the
// keyboard; the loop is then never entered, so it cannot wait for a close that never comes.
//
// A window's menu is a GtkMenu attached to the window, never shown as a bar: items of a menu bar
// that is not shown cannot take their shortcuts, while items of a menu attached to a shown window
// can, whether the menu is open or not. The shortcuts live in an accel group on the window.
#include "framework/menu.hpp"

#include "framework/detail/app_shared.hpp"
#include "framework/detail/menu_roles.hpp"
#include "framework/gtk/backend.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace quib::fw {
namespace {

// The state of one popup, alive for the call; the signal handlers point at it.
struct OpenMenu {
    GtkWidget* menu = nullptr;
    GMainLoop* loop = nullptr;
    std::optional<std::string> chosen;
};

void on_closed(GtkWidget*, gpointer data) {
    auto* popup = static_cast<OpenMenu*>(data);
    if (g_main_loop_is_running(popup->loop))
        g_main_loop_quit(popup->loop);
}

// A menu attached to a window that goes away is detached without being closed.
void on_window_destroyed(GtkWidget*, gpointer data) {
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(static_cast<OpenMenu*>(data)->menu));
}

void on_activate(GtkMenuItem* item, gpointer data) {
    // GtkMenuShell deactivates the menu before it activates the item, in the same dispatch: the
    // loop has not returned yet when the choice is recorded.
    auto* chosen = static_cast<std::optional<std::string>*>(data);
    if (const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "quib-menu-id")))
        *chosen = id;
}

// The widget of one entry; a submenu's entry gets its submenu from the caller.
GtkWidget* new_menu_widget(const MenuEntry& entry) {
    switch (entry.kind) {
    case MenuEntry::Kind::separator:
        return gtk_separator_menu_item_new();
    case MenuEntry::Kind::check: {
        GtkWidget* widget = gtk_check_menu_item_new_with_label(entry.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry.checked);
        return widget;
    }
    default:
        return gtk_menu_item_new_with_label(entry.text.c_str());
    }
}

} // namespace

void gtk::fill_menu(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                    std::optional<std::string>* chosen) {
    for (const auto& entry : entries) {
        GtkWidget* widget = new_menu_widget(entry);
        if (entry.kind == MenuEntry::Kind::submenu) {
            GtkWidget* submenu = gtk_menu_new();
            fill_menu(GTK_MENU_SHELL(submenu), entry.entries, chosen);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        }
        if (entry.kind == MenuEntry::Kind::item || entry.kind == MenuEntry::Kind::check) {
            g_object_set_data_full(G_OBJECT(widget), "quib-menu-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), chosen);
        }
        gtk_widget_set_sensitive(widget, entry.enabled);
        gtk_widget_show(widget);
        gtk_menu_shell_append(shell, widget);
    }
}

namespace {

// Pops the menu up at the web view's point, translated to the toplevel's GDK window, or at the
// pointer. GtkMenu takes the grab's device and the pointer's place from a trigger event; work
// posted to the loop has no current event, so one is made for it.
bool popup_at(GtkMenu* menu, Window::Impl& w, std::optional<LogicalPosition> at) {
    GtkWidget* toplevel = GTK_WIDGET(w.window);
    GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
    if (!gdk_window)
        return false;
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
        trigger = gdk_event_new(GDK_NOTHING);
        trigger->any.window = GDK_WINDOW(g_object_ref(gdk_window));
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
            gdk_event_set_device(trigger, pointer);
    }
    if (at) {
        int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
        if (w.view && gtk_widget_get_realized(GTK_WIDGET(w.view)))
            gtk_widget_translate_coordinates(GTK_WIDGET(w.view), toplevel, x, y, &x, &y);
        GdkRectangle rect{x, y, 1, 1};
        gtk_menu_popup_at_rect(menu, gdk_window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                               trigger);
    } else {
        gtk_menu_popup_at_pointer(menu, trigger);
    }
    gdk_event_free(trigger);
    return true;
}

// Pops up a menu that is attached to the window and runs a nested loop until it closes.
result<void> show_until_closed(OpenMenu& popup, Window::Impl& w, std::optional<LogicalPosition> at) {
    GtkWidget* menu = popup.menu;
    GtkWidget* toplevel = GTK_WIDGET(w.window);
    g_object_ref(toplevel);
    popup.loop = g_main_loop_new(nullptr, FALSE);
    // "deactivate" is the menu's close; the hide of its popup window also covers a popdown that
    // does not deactivate (the attach widget going away).
    GtkWidget* shell_window = gtk_widget_get_toplevel(menu);
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_closed), &popup);
    g_signal_connect(shell_window, "hide", G_CALLBACK(on_closed), &popup);
    g_signal_connect(toplevel, "destroy", G_CALLBACK(on_window_destroyed), &popup);

    result<void> shown;
    if (!popup_at(GTK_MENU(menu), w, at)) {
        shown = fail("The window is not shown");
    } else if (!gtk_widget_get_visible(shell_window)) {
        shown = fail("The menu could not take the pointer and keyboard");
    } else {
        g_main_loop_run(popup.loop);
    }

    g_signal_handlers_disconnect_by_data(menu, &popup);
    g_signal_handlers_disconnect_by_data(shell_window, &popup);
    g_signal_handlers_disconnect_by_data(toplevel, &popup);
    g_object_unref(toplevel);
    g_main_loop_unref(popup.loop);
    return shown;
}

void post_menu_event(const App& app, std::string id) {
    app.post([app, id = std::move(id)] {
        if (const auto& shared = app.shared(); shared && shared->on_menu_event)
            shared->on_menu_event(app, id);
    });
}

// GDK's key for the key of a shortcut; 0 for none.
guint keyval_of(const std::string& key) {
    if (key.size() == 1)
        return gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(key[0]))));
    static const std::map<std::string, const char*, std::less<>> names = {
        {"Space", "space"},    {"Enter", "Return"},       {"Backspace", "BackSpace"},
        {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}, {"Plus", "plus"},
    };
    auto it = names.find(key);
    return gdk_keyval_from_name(it == names.end() ? key.c_str() : it->second);
}

// With Shift held, a key that has a symbol of its own on its shifted level arrives as that symbol
// ("less" for Shift+","), and GTK's matching of shortcuts then finds no entry for the unshifted
// key (letters it matches in either case). The symbol in the current keymap; 0 when there is none.
guint shifted_keyval(guint key) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!keymap || !gdk_keymap_get_entries_for_keyval(keymap, key, &keys, &count))
        return 0;
    guint shifted = 0;
    for (gint i = 0; i < count && !shifted; ++i) {
        guint out = 0;
        if (keys[i].level == 0 &&
            gdk_keymap_translate_keyboard_state(keymap, keys[i].keycode, GDK_SHIFT_MASK, keys[i].group, &out,
                                                nullptr, nullptr, nullptr) &&
            gdk_keyval_to_lower(out) != key)
            shifted = out;
    }
    g_free(keys);
    return shifted;
}

GdkModifierType modifiers_of(const Accelerator& a) {
    int mods = 0;
    if (a.control)
        mods |= GDK_CONTROL_MASK;
    if (a.alt)
        mods |= GDK_MOD1_MASK;
    if (a.shift)
        mods |= GDK_SHIFT_MASK;
    if (a.super)
        mods |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mods);
}

} // namespace

struct WindowMenu::Impl {
    std::weak_ptr<App::Impl> app;
    GtkWidget* root = nullptr; // the GtkMenu of the submenus
    GtkAccelGroup* accel = nullptr;
    std::map<std::string, GtkWidget*, std::less<>> items;
    std::weak_ptr<Window::Impl> window;
    GtkWindow* attached = nullptr; // the toplevel holding the accel group; cleared when it goes
    gulong destroy_handler = 0;

    void detach() {
        if (!attached)
            return;
        g_signal_handler_disconnect(attached, destroy_handler);
        gtk_window_remove_accel_group(attached, accel);
        if (gtk_menu_get_attach_widget(GTK_MENU(root)))
            gtk_menu_detach(GTK_MENU(root));
        attached = nullptr;
    }

    ~Impl() {
        detach();
        gtk_widget_destroy(root);
        g_object_unref(root);
        g_object_unref(accel);
    }
};

namespace {

struct Activation {
    WindowMenu::Impl* menu;
    MenuEntry entry;
};

void perform_role(const App& app, const std::shared_ptr<Window::Impl>& w, MenuRole role) {
    if (detail::perform_window_role(app, Window(w), role))
        return;
    static const std::map<MenuRole, const char*> editing = {
        {MenuRole::undo, WEBKIT_EDITING_COMMAND_UNDO},
        {MenuRole::redo, WEBKIT_EDITING_COMMAND_REDO},
        {MenuRole::cut, WEBKIT_EDITING_COMMAND_CUT},
        {MenuRole::copy, WEBKIT_EDITING_COMMAND_COPY},
        {MenuRole::paste, WEBKIT_EDITING_COMMAND_PASTE},
        {MenuRole::select_all, WEBKIT_EDITING_COMMAND_SELECT_ALL},
    };
    if (auto it = editing.find(role); it != editing.end() && w->alive && w->view)
        webkit_web_view_execute_editing_command(w->view, it->second);
}

// An entry chosen with the mouse or by its shortcut. The work is queued, so that a popup has
// returned (and its command answered) before the choice is acted on.
void on_window_menu_activate(GtkMenuItem*, gpointer data) {
    const auto& activation = *static_cast<Activation*>(data);
    auto app = gtk::app_of(activation.menu->app.lock());
    if (!app)
        return;
    if (activation.entry.kind != MenuEntry::Kind::role) {
        post_menu_event(*app, activation.entry.id);
        return;
    }
    app->post([app = *app, window = activation.menu->window, role = activation.entry.role] {
        if (auto w = window.lock())
            perform_role(app, w, role);
    });
}

void on_attached_window_destroyed(GtkWidget*, gpointer data) {
    static_cast<WindowMenu::Impl*>(data)->detach();
}

result<void> fill_window_menu(WindowMenu::Impl& menu, GtkMenuShell* shell,
                              const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        GtkWidget* widget = new_menu_widget(entry);
        if (entry.kind == MenuEntry::Kind::submenu) {
            gtk_menu_shell_append(shell, widget);
            GtkWidget* submenu = gtk_menu_new();
            gtk_menu_set_accel_group(GTK_MENU(submenu), menu.accel);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            gtk_widget_set_sensitive(widget, entry.enabled);
            gtk_widget_show(widget);
            if (auto filled = fill_window_menu(menu, GTK_MENU_SHELL(submenu), entry.entries); !filled)
                return filled;
            continue;
        }
        gtk_menu_shell_append(shell, widget);
        gtk_widget_set_sensitive(widget, entry.enabled);
        gtk_widget_show(widget);
        if (entry.kind == MenuEntry::Kind::separator)
            continue;
        if (!menu.items.emplace(entry.id, widget).second)
            return fail("A menu entry id is used twice");
        g_signal_connect_data(
            widget, "activate", G_CALLBACK(on_window_menu_activate), new Activation{&menu, entry},
            [](gpointer p, GClosure*) { delete static_cast<Activation*>(p); }, GConnectFlags(0));
        if (entry.accelerator.empty())
            continue;
        auto accelerator = parse_accelerator(entry.accelerator);
        if (!accelerator)
            return tl::unexpected(accelerator.error());
        const guint key = keyval_of(accelerator->key);
        const GdkModifierType mods = modifiers_of(*accelerator);
        if (!key || !gtk_accelerator_valid(key, mods))
            return fail("Invalid shortcut \"" + entry.accelerator + "\"");
        if (entry.kind == MenuEntry::Kind::role && !role_shortcut_registered(entry.role))
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, mods);
        else {
            gtk_widget_add_accelerator(widget, "activate", menu.accel, key, mods, GTK_ACCEL_VISIBLE);
            // The label keeps showing the shortcut as written.
            if (const guint shifted = accelerator->shift ? shifted_keyval(key) : 0)
                gtk_widget_add_accelerator(widget, "activate", menu.accel, shifted, mods, GtkAccelFlags(0));
        }
    }
    return {};
}

std::shared_ptr<WindowMenu::Impl> live_menu(const Window& window) {
    const auto& w = *window.impl();
    return w.alive && w.window ? w.menu : nullptr;
}

} // namespace

result<WindowMenu> WindowMenu::create(const App& app, const std::vector<MenuEntry>& submenus) {
    auto impl = std::make_shared<Impl>();
    impl->app = app.impl();
    impl->root = gtk_menu_new();
    g_object_ref_sink(impl->root);
    impl->accel = gtk_accel_group_new();
    gtk_menu_set_accel_group(GTK_MENU(impl->root), impl->accel);
    // On failure the record goes, and with it every widget built so far.
    if (auto filled = fill_window_menu(*impl, GTK_MENU_SHELL(impl->root), submenus); !filled)
        return tl::unexpected(filled.error());
    return WindowMenu(impl);
}

result<void> WindowMenu::set_text(std::string_view id, const std::string& text) const {
    auto it = impl_->items.find(id);
    if (it == impl_->items.end())
        return fail("No menu entry " + std::string(id));
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
    return {};
}

result<void> WindowMenu::set_enabled(std::string_view id, bool enabled) const {
    auto it = impl_->items.find(id);
    if (it == impl_->items.end())
        return fail("No menu entry " + std::string(id));
    gtk_widget_set_sensitive(it->second, enabled);
    return {};
}

result<void> set_window_menu(const Window& window, const WindowMenu& menu) {
    auto& w = *window.impl();
    if (!w.alive || !w.window)
        return fail("the window is closed");
    auto& m = *menu.impl();
    if (w.menu == menu.impl() && m.attached == w.window)
        return {};
    // The caller's handle keeps the menu alive while the windows let go of it.
    m.detach();
    if (auto before = m.window.lock(); before && before != window.impl())
        before->menu.reset();
    if (w.menu && w.menu != menu.impl())
        w.menu->detach();
    gtk_menu_attach_to_widget(GTK_MENU(m.root), GTK_WIDGET(w.window), nullptr);
    gtk_window_add_accel_group(w.window, m.accel);
    m.attached = w.window;
    m.destroy_handler = g_signal_connect(w.window, "destroy", G_CALLBACK(on_attached_window_destroyed), &m);
    m.window = window.impl();
    w.menu = menu.impl();
    return {};
}

result<void> hide_menu_bar(const Window& window) {
    auto& w = *window.impl();
    if (!w.alive || !w.window)
        return fail("the window is closed");
    // No bar is ever built for the menu; nothing is on screen to hide.
    w.menu_bar_hidden = true;
    return {};
}

std::optional<WindowMenu> window_menu(const Window& window) {
    if (auto menu = live_menu(window))
        return WindowMenu(menu);
    return std::nullopt;
}

result<void> popup_window_menu(const Window& window, LogicalPosition at) {
    auto menu = live_menu(window);
    if (!menu)
        return fail("The window has no menu");
    // A second popup of a menu that is open would run a second loop for the same menu.
    if (gtk_widget_get_visible(gtk_widget_get_toplevel(menu->root)))
        return fail("The menu is open already");
    OpenMenu popup;
    popup.menu = menu->root;
    return show_until_closed(popup, *window.impl(), at);
}

result<void> popup_context_menu(const Window& window, const std::vector<MenuEntry>& entries,
                                std::optional<LogicalPosition> at) {
    auto& w = *window.impl();
    if (!w.alive || !w.window)
        return fail("the window is closed");
    auto app = gtk::app_of(w.app.lock());
    if (!app)
        return fail("the application is gone");

    OpenMenu popup;
    GtkWidget* menu = gtk_menu_new();
    popup.menu = menu;
    g_object_ref_sink(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(w.window), nullptr);
    gtk::fill_menu(GTK_MENU_SHELL(menu), entries, &popup.chosen);
    auto shown = show_until_closed(popup, w, at);
    if (gtk_menu_get_attach_widget(GTK_MENU(menu)))
        gtk_menu_detach(GTK_MENU(menu));
    gtk_widget_destroy(menu);
    g_object_unref(menu);

    if (shown && popup.chosen) {
        const auto& shared = app->shared();
        if (shared && shared->on_menu_event)
            shared->on_menu_event(*app, *popup.chosen);
    }
    return shown;
}

} // namespace quib::fw
