#pragma once
// Operations of the tray, Cast, update, menu and background-window subsystems that the shell's
// start-up and window handling call. Each subsystem fills in its own; until then they do nothing.
#include "common/result.hpp"
#include "framework/app.hpp"

#include <string>
// The main window's background operations, which the window building calls along with these.
#include "main/background.hpp"

namespace quib {

void stop_cast_discovery(const fw::App& app, const std::string& label);
void forget_update_page(const fw::App& app);
void sync_app_menu(const fw::App& app);
void sync_tray(const fw::App& app);
void on_tray_panel_blur(const fw::App& app);
void on_tray_panel_destroyed(const fw::App& app);
// Hides the tray panel when it is shown.
void hide_tray_panel(const fw::App& app);
result<void> set_tray_enabled(const fw::App& app, bool enabled);
void on_menu_event(const fw::App& app, const std::string& id);
bool invoke_handler(fw::InvokeCall&& call);

// The page bridge script given to every player window.
const std::string& page_bridge_script();
bool on_navigation(const fw::App& app, const std::string& url);
void on_new_window(const fw::App& app, const std::string& url);

} // namespace quib
