#pragma once
// The tray: the notification-area icon with its menu and tooltip, and the panel beside it that shows
// the player window's track. The shell calls these from start-up, settings, now-playing reports,
// window events and the tray's page commands.
#include "common/result.hpp"
#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "framework/tray.hpp"
#include "tray/tray_state.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quib {

inline constexpr std::string_view tray_icon_id = "quib";
inline constexpr std::string_view tray_panel_label = "tray";

// The icon (true) or none (false, hiding the panel first). Turning on an icon that exists only
// refreshes its tooltip.
result<void> set_tray_enabled(const fw::App& app, bool enabled);
void on_tray_menu_event(const fw::App& app, const std::string& item_id);
void on_tray_icon_event(const fw::App& app, const fw::TrayIconEvent& event);

// Where the panel opens for an icon at `rect` on a monitor; the rectangle is converted with the
// monitor's scale factor.
PanelAnchor panel_anchor(const fw::TrayRect& rect, const fw::Monitor& monitor);
// The panel's left and top edges (logical pixels) for its height.
fw::LogicalPosition panel_origin(const PanelAnchor& anchor, double height);

// Opens the panel when the player plays a titled track, else brings up the player window.
void show_tray_panel(const fw::App& app);
void position_tray_panel(const fw::App& app, const fw::Window& panel);
// The height that the panel's page reports; ignored when not finite.
void resize_tray_panel(const fw::App& app, double height);
void hide_tray_panel(const fw::App& app);
// Records the hiding (once until the next show), tells the feed and destroys the panel 3 s later
// unless it was shown again.
void mark_panel_hidden(const fw::App& app);
void on_tray_panel_blur(const fw::App& app, const fw::Window& panel);
void on_tray_panel_destroyed(const fw::App& app);

// Hands the value to the current panel page's feed; dropped when there is none.
void push_panel_feed(const fw::App& app, PanelFeed value);
// Refreshes the tooltip from the player's track and, while the panel shows, feeds it the track.
void sync_tray(const fw::App& app);
// The body of `tray_state`: the calling panel page's channel replaces the feed.
void register_panel_feed(const fw::App& app, const fw::Window& panel, fw::Channel on_state);

// "Quib", or the title followed by " · Quib".
std::string tray_tooltip(const std::optional<std::string>& title);

// The panel's page script, given to the panel window at document start.
const std::string& tray_panel_script();

} // namespace quib
