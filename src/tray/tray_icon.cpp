// The notification-area icon: its picture, menu and clicks.
#include "assets/builtin_assets.hpp"
#include "common/timers.hpp"
#include "context/app_context.hpp"
#include "tray/tray.hpp"

#include <chrono>

namespace quib {
namespace {

constexpr std::string_view icon_key = "/64x64/apps/quib-desktop.png";
constexpr std::chrono::milliseconds reopen_guard{300};

std::vector<fw::MenuEntry> tray_menu() {
    return {
        fw::MenuEntry::item("tray-now-playing", "Now Playing", true),
        fw::MenuEntry::item("tray-open", "Open Quib", true),
        fw::MenuEntry::separator(),
        fw::MenuEntry::item("tray-quit", "Quit Quib", true),
    };
}

// Finds the embedded picture by its key and decodes it; a missing or undecodable picture is an
// error that set_tray_enabled returns before adding an icon.
result<Icon> tray_picture() {
    const AssetTable icons(generated::app_icons_assets);
    const AssetEntry* png = icons.find(icon_key);
    if (!png)
        return fail("the tray icon's picture is missing");
    return decode_png(png->bytes);
}

// A window that is missing, or whose state can't be read, counts as off screen, so a click then
// opens the main window.
bool main_window_on_screen(const fw::App& app) {
    auto main = app.get_window("main");
    if (!main)
        return false;
    auto visible = main->is_visible();
    auto minimized = main->is_minimized();
    return visible && *visible && minimized && !*minimized;
}

std::optional<fw::Monitor> monitor_for(const fw::App& app, const fw::TrayRect& rect) {
    // The scale factor is known only once the monitor is found, so the lookup uses 1.0 here;
    // panel_anchor converts again with the monitor's own factor.
    const auto at = rect.physical(1.0);
    if (auto m = app.monitor_from_point(at.x, at.y); m && *m)
        return **m;
    if (auto m = app.primary_monitor(); m && *m)
        return **m;
    return std::nullopt;
}

// True while the panel was hidden less than the guard's time ago: the click that took the focus
// from the panel (and so hid it) must not open it again at once.
bool hidden_just_now(const fw::App& app) {
    auto& tray = app.state<Tray>();
    std::optional<Timers::Clock::time_point> hidden;
    {
        std::lock_guard lock(tray.hidden_at.mutex);
        hidden = tray.hidden_at.value;
    }
    // Without a recorded hiding this is false, and so it is from exactly 300 ms on.
    return hidden && app.timers().now() - *hidden < reopen_guard;
}

} // namespace

PanelAnchor panel_anchor(const fw::TrayRect& rect, const fw::Monitor& monitor) {
    const double s = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
    const auto r = rect.physical(s);
    const auto& g = monitor.geometry;
    PanelAnchor a;
    // The monitor's middle decides the side. With a 1920x1080 monitor at the origin, scale 1.5 and
    // an icon top at 1040, 540 > 1040 is false, so the panel opens above, with y = 1040 / 1.5 =
    // 693.3 and max_x = 1280.
    a.below = (g.y + g.height * 0.5) > r.y;
    a.x = (r.x + r.width * 0.5) / s;
    a.y = a.below ? (r.y + r.height) / s : r.y / s;
    a.min_x = g.x / s;
    a.max_x = (g.x + double(g.width)) / s;
    return a;
}

result<void> set_tray_enabled(const fw::App& app, bool enabled) {
    const std::string id(tray_icon_id);
    if (!enabled) {
        hide_tray_panel(app);
        if (auto icon = fw::remove_tray_icon(app, id)) {
            (void)icon->set_visible(false);
            auto& tray = app.state<Tray>();
            std::lock_guard lock(tray.tooltip_title.mutex);
            // A later icon starts with the plain tooltip; an old title left here would make
            // sync_tray find no change and leave that title out.
            tray.tooltip_title.value.reset();
        }
        return {};
    }
    if (fw::find_tray_icon(app, id)) {
        sync_tray(app);
        return {};
    }
    auto picture = tray_picture();
    if (!picture)
        return tl::unexpected(picture.error());
    fw::TrayIconOptions options;
    options.id = id;
    options.rgba = std::move(picture->rgba);
    options.width = picture->width;
    options.height = picture->height;
    options.tooltip = tray_tooltip(std::nullopt);
    options.menu = tray_menu();
    // Left clicks are handled by on_tray_icon_event instead.
    options.menu_on_left_click = false;
    options.on_menu_event = on_tray_menu_event;
    options.on_icon_event = on_tray_icon_event;
    // The registry keeps the icon; the handle goes at once.
    if (auto icon = fw::add_tray_icon(app, std::move(options)); !icon)
        return tl::unexpected(icon.error());
    sync_tray(app);
    return {};
}

void on_tray_menu_event(const fw::App& app, const std::string& item_id) {
    if (item_id == "tray-now-playing") {
        show_tray_panel(app);
    } else if (item_id == "tray-open") {
        hide_tray_panel(app);
        app.state<Tray>().shell.open_main_window(app);
    } else if (item_id == "tray-quit") {
        app.request_exit(0);
    }
}

void on_tray_icon_event(const fw::App& app, const fw::TrayIconEvent& event) {
    using E = fw::TrayIconEvent;
    // Only the release of the left button counts, so the press and release of one click act once.
    if (event.kind != E::Kind::click || event.button != E::Button::left || event.state != E::ButtonState::up)
        return;
    auto& tray = app.state<Tray>();
    if (!main_window_on_screen(app)) {
        hide_tray_panel(app);
        tray.shell.open_main_window(app);
        return;
    }
    // Stored before the panel opens, since position_tray_panel reads it; when no monitor is found
    // the previous anchor stays.
    if (auto monitor = monitor_for(app, event.rect)) {
        const PanelAnchor anchor = panel_anchor(event.rect, *monitor);
        std::lock_guard lock(tray.anchor.mutex);
        tray.anchor.value = anchor;
    }
    // A click on the icon while the panel is visible closes it. If the click has already hidden it
    // by taking the focus, hidden_just_now below stops the reopening.
    if (auto panel = app.get_window(tray_panel_label)) {
        if (auto visible = panel->is_visible(); visible && *visible) {
            (void)panel->hide();
            mark_panel_hidden(app);
            return;
        }
    }
    if (hidden_just_now(app))
        return;
    show_tray_panel(app);
}

} // namespace quib
