#pragma once
// Test controls of the in-memory backend's tray icons: what the user does with an icon, and what
// the program made of it.
#include "framework/app.hpp"
#include "framework/tray.hpp"

#include <optional>
#include <string>

namespace quib::fw::fake {

// A copy of a registered icon's record; none when no icon of the id is registered.
struct TrayRecord {
    TrayIconOptions options; // tooltip: the current one
    std::vector<std::string> tooltips;
    bool visible = true;
};
std::optional<TrayRecord> tray_record(const App& app, const std::string& id);
// How many icons the program made that are still alive (registered or held by a handle).
std::size_t live_tray_icons(const App& app);
// Where the icon is shown; none for an icon that is not embedded anywhere.
void set_tray_rect(const App& app, const std::string& id, std::optional<TrayRect> rect);

// Delivers the event to the icon's click handler, on the calling thread (the test's event loop).
void tray_event(const App& app, const std::string& id, const TrayIconEvent& event);
// A press and release of the left button over the icon, as the platform reports them.
void tray_left_click(const App& app, const std::string& id, TrayRect rect);
// The user chooses the menu item with the context click; an unknown or disabled item does nothing.
void tray_choose(const App& app, const std::string& id, const std::string& item_id);

} // namespace quib::fw::fake
