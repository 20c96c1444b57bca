// Context menus on GTK: a GtkMenu popped up over the window, with a nested main loop that runs
// until the menu closes. GtkMenu gives up silently when it cannot grab the pointer and the
// keyboard; the loop is then never entered, so it cannot wait for a close that never comes.
#include "framework/menu.hpp"

#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"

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
    auto* popup = static_cast<OpenMenu*>(data);
    if (const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "quib-menu-id")))
        popup->chosen = id;
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, OpenMenu& popup) {
    for (const auto& entry : entries) {
        GtkWidget* widget = nullptr;
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            widget = gtk_separator_menu_item_new();
            break;
        case MenuEntry::Kind::submenu: {
            widget = gtk_menu_item_new_with_label(entry.text.c_str());
            GtkWidget* submenu = gtk_menu_new();
            fill(GTK_MENU_SHELL(submenu), entry.entries, popup);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            break;
        }
        case MenuEntry::Kind::check:
            widget = gtk_check_menu_item_new_with_label(entry.text.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry.checked);
            break;
        case MenuEntry::Kind::item:
            widget = gtk_menu_item_new_with_label(entry.text.c_str());
            break;
        }
        if (entry.kind == MenuEntry::Kind::item || entry.kind == MenuEntry::Kind::check) {
            g_object_set_data_full(G_OBJECT(widget), "quib-menu-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), &popup);
        }
        gtk_widget_set_sensitive(widget, entry.enabled);
        gtk_widget_show(widget);
        gtk_menu_shell_append(shell, widget);
    }
}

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

} // namespace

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
    GtkWidget* toplevel = GTK_WIDGET(w.window);
    g_object_ref(toplevel);
    gtk_menu_attach_to_widget(GTK_MENU(menu), toplevel, nullptr);
    fill(GTK_MENU_SHELL(menu), entries, popup);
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
    if (gtk_menu_get_attach_widget(GTK_MENU(menu)))
        gtk_menu_detach(GTK_MENU(menu));
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    g_main_loop_unref(popup.loop);

    if (shown && popup.chosen) {
        const auto& shared = app->shared();
        if (shared && shared->on_menu_event)
            shared->on_menu_event(*app, *popup.chosen);
    }
    return shown;
}

} // namespace quib::fw
