/*
 * Gives these tray entry points empty bodies; switching the tray on or off simply reports success.
 */
#include "tray/tray.hpp"

namespace quib {

void sync_tray(const fw::App&) {}
void on_tray_panel_blur(const fw::App&) {}
void on_tray_panel_destroyed(const fw::App&) {}
void hide_tray_panel(const fw::App&) {}
[[nodiscard]] result<void> set_tray_enabled(const fw::App&, bool) {
    return {};
}

} // namespace quib
