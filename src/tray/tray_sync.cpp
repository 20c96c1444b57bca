// The tooltip and the panel's feed follow what the player window plays.
#include "tray/tray.hpp"

namespace quib {

// An empty title would give a bare separator, so sync_tray passes none instead.
std::string tray_tooltip(const std::optional<std::string>& title) {
    return title ? *title + " \u00b7 Quib" : std::string("Quib");
}

void push_panel_feed(const fw::App& app, PanelFeed value) {
    auto& tray = app.state<Tray>();
    std::lock_guard lock(tray.panel_feed.mutex);
    if (tray.panel_feed.value)
        tray.panel_feed.value->send(std::move(value));
}

void sync_tray(const fw::App& app) {
    auto icon = fw::find_tray_icon(app, std::string(tray_icon_id));
    // Without an icon the panel is not fed either.
    if (!icon)
        return;
    auto& tray = app.state<Tray>();
    auto track = tray.shell.player_now_playing(app);
    std::optional<std::string> title;
    if (track && track->title && !track->title->empty())
        title = track->title;

    std::optional<std::string> tooltip;
    {
        std::lock_guard lock(tray.tooltip_title.mutex);
        auto& shown = tray.tooltip_title.value;
        // Compared with the title last shown, so unchanged reports don't touch the icon; the new
        // text is applied after the lock is released.
        if (shown != title) {
            shown = title;
            tooltip = tray_tooltip(title);
        }
    }
    if (tooltip)
        (void)icon->set_tooltip(*tooltip);

    // A hidden panel is left out, as a visible value would restart its progress messages.
    if (auto panel = app.get_window(tray_panel_label))
        if (auto visible = panel->is_visible(); visible && *visible)
            push_panel_feed(app, PanelFeed{true, track});
}

void register_panel_feed(const fw::App& app, const fw::Window& panel, fw::Channel on_state) {
    auto visible = panel.is_visible();
    PanelFeed initial;
    // A page that registers while its window is hidden starts with the hidden value and gets the
    // track from the next sync_tray after the show.
    if (visible && *visible)
        initial = PanelFeed{true, app.state<Tray>().shell.player_now_playing(app)};
    auto [sender, receiver] = make_latest(std::move(initial));
    // Despite its name it holds the new sender until the swap puts that in the slot and takes the
    // old one out.
    std::optional<PanelFeedSender> previous(std::move(sender));
    {
        auto& tray = app.state<Tray>();
        std::lock_guard lock(tray.panel_feed.mutex);
        previous.swap(tray.panel_feed.value);
    }
    // The previous page's sender goes here, outside the lock, which ends its task.
    previous.reset();
    start_panel_feed_task(app, std::move(receiver), std::move(on_state));
}

} // namespace quib
