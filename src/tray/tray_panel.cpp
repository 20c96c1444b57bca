// The tray panel window: made on demand beside the icon, hidden when it loses the focus, and
// destroyed 3 s after it was hidden unless it was shown again.
#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "framework/window_builder.hpp"
#include "tray/tray.hpp"

#include <cmath>

namespace quib {
namespace {

constexpr double panel_width = 340;
constexpr double default_panel_height = 172;
constexpr double min_panel_height = 64;
constexpr double max_panel_height = 320;
constexpr std::chrono::milliseconds destroy_delay{3000};

result<fw::Window> build_panel(const fw::App& app) {
    const TrayShell& shell = app.state<Tray>().shell;
    fw::WindowBuilder builder(app, std::string(tray_panel_label), shell.panel_url);
    builder.title("Quib")
        .user_agent(shell.user_agent + " QuibTray")
        .initialization_script(tray_panel_script())
        .inner_size(panel_width, default_panel_height)
        .decorations(false)
        .transparent(true)
        .background_color(fw::Color{0, 0, 0, 0})
        .shadow(true)
        .resizable(false)
        .maximizable(false)
        .minimizable(false)
        .always_on_top(true)
        .visible_on_all_workspaces(true)
        .skip_taskbar(true)
        // A right click would show the web view's back and reload menu, and the panel, losing the
        // focus to it, would hide beneath it.
        .default_context_menu(false)
        .visible(false)
        .on_new_window([app](const std::string& url) { app.state<Tray>().shell.on_new_window(app, url); })
        .on_navigation([app](const std::string& url) { return app.state<Tray>().shell.is_panel_page(url); });
    return builder.build();
}

// Without a click on the icon yet: the top right of the primary monitor's work area.
std::optional<PanelAnchor> fallback_anchor(const fw::App& app) {
    auto monitor = app.primary_monitor();
    if (!monitor || !*monitor)
        return std::nullopt;
    const auto& area = (*monitor)->work_area;
    const double s = (*monitor)->scale_factor > 0 ? (*monitor)->scale_factor : 1.0;
    const double left = area.x / s, right = (area.x + double(area.width)) / s;
    // 178 is half the panel's width plus the margin of 8 in panel_origin: for a right edge of
    // 1920, x is 1742 and the panel spans 1572 to 1912.
    return PanelAnchor{right - 178, area.y / s, left, right, true};
}

std::int32_t physical(double logical, double scale) {
    return static_cast<std::int32_t>(std::lround(logical * scale));
}

// The show: find or make the window, place it, show and focus it. It runs as one step on the event
// loop, so the destruction step (also on the event loop) sees the panel either hidden or shown.
void open_tray_panel_step(const fw::App& app) {
    auto& tray = app.state<Tray>();
    auto panel = app.get_window(tray_panel_label);
    if (!panel) {
        auto built = build_panel(app);
        if (!built)
            return;
        panel = *built;
    }
    position_tray_panel(app, *panel);
    {
        // Cleared before the show: a pending destruction then finds no hiding to act on, and the
        // next mark_panel_hidden can record a new one.
        std::lock_guard lock(tray.hidden_at.mutex);
        tray.hidden_at.value.reset();
    }
    (void)panel->show();
    (void)panel->set_focus();
    // After the show, because sync_tray feeds the track only to a visible panel.
    sync_tray(app);
}

// The last checks and the destruction, one step on the event loop.
void destroy_hidden_panel(const fw::App& app) {
    auto panel = app.get_window(tray_panel_label);
    if (!panel)
        return;
    auto& tray = app.state<Tray>();
    std::optional<Timers::Clock::time_point> hidden;
    {
        std::lock_guard lock(tray.hidden_at.mutex);
        hidden = tray.hidden_at.value;
    }
    // Each recorded hiding sets its own timer, so an earlier one may arrive here too soon. Hidden
    // at 0 s, shown at 1 s and hidden again at 2 s: the timer at 3 s sees 1 s and leaves, the one
    // at 5 s destroys.
    if (!hidden || app.timers().now() - *hidden < destroy_delay)
        return;
    auto visible = panel->is_visible();
    if (!visible || *visible)
        return;
    (void)panel->destroy();
}

} // namespace

// Centres the panel on the icon, then keeps it 8 from the monitor's sides. With x 1250, min_x 0
// and max_x 1280, left goes from 1080 to 932. The left bound is applied last, so it wins on a
// monitor too narrow for both margins.
fw::LogicalPosition panel_origin(const PanelAnchor& anchor, double height) {
    double left = anchor.x - panel_width / 2;
    const double right_bound = anchor.max_x - (panel_width + 8);
    const double left_bound = anchor.min_x + 8;
    if (!std::isnan(right_bound))
        left = std::min(left, right_bound);
    if (!std::isnan(left_bound))
        left = std::max(left, left_bound);
    // Above the icon the height counts too: y 693 and height 172 give a top of 515.
    const double top = anchor.below ? anchor.y + 6 : anchor.y - 6 - height;
    return {left, top};
}

void show_tray_panel(const fw::App& app) {
    const TrayShell& shell = app.state<Tray>().shell;
    auto track = shell.player_now_playing(app);
    if (!track || !track->title || track->title->empty()) {
        shell.focus_player_window(app);
        return;
    }
    // The lock may be held while another window opens, so the wait happens on a blocking thread.
    // The step borrows `app` by reference, which needs run_on_main to finish it before returning.
    app.runtime().spawn_blocking([app] {
        std::lock_guard lock(*app.state<Tray>().shell.window_creation_lock);
        app.run_on_main([&] { open_tray_panel_step(app); });
    });
}

void position_tray_panel(const fw::App& app, const fw::Window& panel) {
    auto& tray = app.state<Tray>();
    std::optional<PanelAnchor> anchor;
    {
        std::lock_guard lock(tray.anchor.mutex);
        anchor = tray.anchor.value;
    }
    if (!anchor)
        anchor = fallback_anchor(app);
    double height = default_panel_height;
    {
        std::lock_guard lock(tray.panel_height.mutex);
        if (tray.panel_height.value)
            height = *tray.panel_height.value;
    }
    auto scale = panel.scale_factor();
    const double s = scale && *scale > 0 ? *scale : 1.0;
    (void)panel.set_inner_size({static_cast<std::uint32_t>(physical(panel_width, s)),
                                static_cast<std::uint32_t>(physical(height, s))});
    // Without an anchor or a primary monitor the panel gets its size but keeps its position.
    if (!anchor)
        return;
    const auto origin = panel_origin(*anchor, height);
    (void)panel.set_outer_position({physical(origin.x, s), physical(origin.y, s)});
}

void resize_tray_panel(const fw::App& app, double height) {
    if (!std::isfinite(height))
        return;
    auto& tray = app.state<Tray>();
    {
        std::lock_guard lock(tray.panel_height.mutex);
        tray.panel_height.value = std::min(max_panel_height, std::max(min_panel_height, height));
    }
    // Placed again, not just resized: a panel above the icon needs a new top edge to keep its gap
    // of 6.
    if (auto panel = app.get_window(tray_panel_label))
        position_tray_panel(app, *panel);
}

void hide_tray_panel(const fw::App& app) {
    if (auto panel = app.get_window(tray_panel_label)) {
        (void)panel->hide();
        mark_panel_hidden(app);
    }
}

void on_tray_panel_blur(const fw::App& app, const fw::Window& panel) {
    (void)panel.hide();
    mark_panel_hidden(app);
}

void mark_panel_hidden(const fw::App& app) {
    auto& tray = app.state<Tray>();
    {
        std::lock_guard lock(tray.hidden_at.mutex);
        // Only the first call of a hiding counts, so a click and a blur that both report it
        // neither move the time nor set a second timer.
        if (tray.hidden_at.value)
            return;
        tray.hidden_at.value = app.timers().now();
    }
    push_panel_feed(app, PanelFeed{false, nullptr});
    // The timer only posts to the event loop, where destroy_hidden_panel can't run in the middle
    // of the opening step.
    app.timers().after(destroy_delay, [app] { app.post([app] { destroy_hidden_panel(app); }); });
}

void on_tray_panel_destroyed(const fw::App& app) {
    auto& tray = app.state<Tray>();
    std::optional<PanelFeedSender> gone;
    {
        std::lock_guard lock(tray.panel_feed.mutex);
        // Leaves the slot empty, so push_panel_feed drops values until a new page registers.
        gone.swap(tray.panel_feed.value);
    }
    // Dropped here, outside the lock: the feed's task ends.
}

} // namespace quib
