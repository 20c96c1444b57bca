#pragma once
// The tray: what start-up, window handling and the commands ask of it.
#include "common/result.hpp"
#include "framework/app.hpp"
#include "tray/tray_state.hpp"

namespace quib {

// Brings the icon's tooltip and menu up to date with the now-playing reports.
void sync_tray(const fw::App& app);
void on_tray_panel_blur(const fw::App& app);
void on_tray_panel_destroyed(const fw::App& app);
// Hides the tray panel when it is shown.
void hide_tray_panel(const fw::App& app);
[[nodiscard]] result<void> set_tray_enabled(const fw::App& app, bool enabled);

} // namespace quib
