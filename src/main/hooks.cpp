/*
 * Gives the Cast, update, menu and tray hooks empty bodies, with set_tray_enabled reporting
 * success, and passes a menu choice on to the popup unless its id starts with "quib-app-".
 */
#include "main/hooks.hpp"

#include "popup/popup.hpp"

namespace quib {

void stop_cast_discovery(const fw::App&, const std::string&) {}
void forget_update_page(const fw::App&) {}
void sync_app_menu(const fw::App&) {}
void sync_tray(const fw::App&) {}
void on_tray_panel_blur(const fw::App&) {}
void on_tray_panel_destroyed(const fw::App&) {}
void hide_tray_panel(const fw::App&) {}
result<void> set_tray_enabled(const fw::App&, bool) {
    return {};
}
void on_menu_event(const fw::App& app, const std::string& id) {
    // The application menu's own ids have no handler yet.
    if (id.starts_with("quib-app-"))
        return;
    // Without a registered Popup the choice is dropped.
    if (auto popup = app.try_state<Popup>())
        parse_popup_item_id(*popup, id);
}

} // namespace quib
