#pragma once
// Notification-area icons: a picture, a plain-text tooltip, a menu on the platform's context click,
// and the clicks with the icon's place on screen. The framework keeps a registry of icons by id; a
// TrayIcon is a shared handle, and the icon leaves the notification area when the registry and every
// handle have let go of it. Every call may come from any thread: the backend carries it to the
// event-loop thread and waits for it. Handlers run on the event-loop thread.
#include "common/result.hpp"
#include "framework/menu.hpp"
#include "framework/types.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quib::fw {

class App;

// Where the icon sits, as the platform reports it: physical pixels, or logical ones.
struct TrayRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool logical = false;
    bool operator==(const TrayRect&) const = default;
    // The rectangle in physical pixels, for a monitor of the scale factor.
    TrayRect physical(double scale) const {
        if (!logical)
            return *this;
        return TrayRect{x * scale, y * scale, width * scale, height * scale, false};
    }
};

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle };
    enum class ButtonState { up, down };
    Kind kind = Kind::click;
    Button button = Button::left;
    ButtonState state = ButtonState::up;
    // The pointer's position, physical pixels.
    PhysicalPosition cursor;
    TrayRect rect;
};

using TrayMenuHandler = std::function<void(const App& app, const std::string& item_id)>;
using TrayIconHandler = std::function<void(const App& app, const TrayIconEvent& event)>;

struct TrayIconOptions {
    std::string id;
    // Straight (not premultiplied) RGBA pixels, row after row.
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
    // Shown as it stands: never read as markup.
    std::string tooltip;
    std::vector<MenuEntry> menu;
    // Off: the menu opens on the context click only, and the left button reaches the icon handler.
    bool menu_on_left_click = false;
    TrayMenuHandler on_menu_event;
    TrayIconHandler on_icon_event;
};

class TrayIcon {
public:
    struct Impl;
    explicit TrayIcon(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    const std::string& id() const;
    result<void> set_tooltip(const std::string& text) const;
    result<void> set_visible(bool visible) const;
    // Whether a notification area shows the icon (false where no tray host runs).
    result<bool> is_embedded() const;
    // The icon's rectangle on screen; none while it is not shown anywhere.
    result<std::optional<TrayRect>> rect() const;

    const std::shared_ptr<Impl>& impl() const { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

// Creates the icon and registers it under its id; fails when the id is taken or the picture is not
// width × height RGBA. Succeeds where no notification area exists (the icon waits for one).
result<TrayIcon> add_tray_icon(const App& app, TrayIconOptions options);
std::optional<TrayIcon> find_tray_icon(const App& app, const std::string& id);
// Takes the icon out of the registry and hands it to the caller, whose release removes it.
std::optional<TrayIcon> remove_tray_icon(const App& app, const std::string& id);

} // namespace quib::fw
