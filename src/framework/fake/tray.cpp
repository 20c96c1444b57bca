// Tray icons of the in-memory backend: records that tests click and read.
#include "framework/detail/app_shared.hpp"
#include "framework/fake/fake.hpp"
#include "framework/fake/tray_control.hpp"

#include <algorithm>

namespace quib::fw {
namespace {

// Keeps tray icons as plain records in the application, keyed by id, so that tests can act as the
// user. Adding an icon registers its record, and handles share that record, so it can outlive its
// registration. Handle methods reach the record through with_icon, which takes the application's
// mutex and fails once the application is gone. The fake functions look the record up by id, then
// read it, change it or call its handlers. Those handlers run after the lookup has released the
// mutex, so they may call tray functions themselves.
App app_of(const std::shared_ptr<App::Impl>& impl) {
    return App(impl->shared.lock(), impl);
}

std::shared_ptr<TrayIcon::Impl> registered(const App& app, const std::string& id) {
    std::lock_guard lock(app.impl()->mutex);
    auto it = app.impl()->tray_icons.find(id);
    return it == app.impl()->tray_icons.end() ? nullptr : it->second;
}

template <class F>
auto with_icon(const std::shared_ptr<TrayIcon::Impl>& icon, F fn) -> result<decltype(fn(*icon))> {
    auto app = icon->app.lock();
    if (!app)
        return fail("the application is gone");
    std::lock_guard lock(app->mutex);
    if constexpr (std::is_void_v<decltype(fn(*icon))>) {
        fn(*icon);
        return {};
    } else {
        return fn(*icon);
    }
}

// Searches depth first and skips a disabled entry together with all it contains: an enabled "quit"
// inside a disabled submenu is not found. A submenu's own id and a separator's id never match,
// since neither can be chosen.
bool choosable(const std::vector<MenuEntry>& entries, const std::string& id) {
    return std::any_of(entries.begin(), entries.end(), [&](const MenuEntry& e) {
        if (!e.enabled)
            return false;
        return e.kind == MenuEntry::Kind::submenu ? choosable(e.entries, id)
                                                  : e.kind != MenuEntry::Kind::separator && e.id == id;
    });
}

} // namespace

const std::string& TrayIcon::id() const {
    return impl_->options.id;
}

result<void> TrayIcon::set_tooltip(const std::string& text) const {
    return with_icon(impl_, [&](TrayIcon::Impl& icon) {
        icon.options.tooltip = text;
        // The history grows with each call, while options.tooltip holds just the latest text.
        icon.tooltips.push_back(text);
    });
}

result<void> TrayIcon::set_visible(bool visible) const {
    return with_icon(impl_, [&](TrayIcon::Impl& icon) { icon.visible = visible; });
}

result<bool> TrayIcon::is_embedded() const {
    return with_icon(impl_, [](TrayIcon::Impl& icon) { return icon.embedded && icon.visible; });
}

result<std::optional<TrayRect>> TrayIcon::rect() const {
    return with_icon(impl_, [](TrayIcon::Impl& icon) { return icon.rect; });
}

result<TrayIcon> add_tray_icon(const App& app, TrayIconOptions options) {
    // Four bytes per pixel: a 16 by 16 picture needs exactly 1024 bytes. The separate empty test
    // is needed because a 0 by 0 picture with no bytes would pass the size test.
    if (options.rgba.size() != std::size_t(options.width) * options.height * 4 || options.rgba.empty())
        return fail("the tray icon's picture is not RGBA of its size");
    auto icon = std::make_shared<TrayIcon::Impl>();
    icon->app = app.impl();
    icon->options = std::move(options);
    std::lock_guard lock(app.impl()->mutex);
    auto& icons = app.impl()->tray_icons;
    // Checked under the same lock as the insertion, so two threads cannot both add the same id.
    if (icons.count(icon->options.id))
        return fail("a tray icon with id `" + icon->options.id + "` already exists");
    icons.emplace(icon->options.id, icon);
    // Held weakly, so this list does not keep an icon alive and live_tray_icons can count the
    // survivors.
    app.impl()->tray_icons_made.push_back(icon);
    return TrayIcon(icon);
}

std::optional<TrayIcon> find_tray_icon(const App& app, const std::string& id) {
    auto icon = registered(app, id);
    return icon ? std::optional(TrayIcon(icon)) : std::nullopt;
}

std::optional<TrayIcon> remove_tray_icon(const App& app, const std::string& id) {
    std::lock_guard lock(app.impl()->mutex);
    auto& icons = app.impl()->tray_icons;
    auto it = icons.find(id);
    if (it == icons.end())
        return std::nullopt;
    // The handle takes its share before the erase, so the record survives and still answers calls,
    // while its id is free for a new icon.
    TrayIcon out(it->second);
    icons.erase(it);
    return out;
}

namespace fake {

std::optional<TrayRecord> tray_record(const App& app, const std::string& id) {
    auto icon = registered(app, id);
    if (!icon)
        return std::nullopt;
    std::lock_guard lock(app.impl()->mutex);
    return TrayRecord{icon->options, icon->tooltips, icon->visible};
}

std::size_t live_tray_icons(const App& app) {
    std::lock_guard lock(app.impl()->mutex);
    const auto& made = app.impl()->tray_icons_made;
    return static_cast<std::size_t>(
        std::count_if(made.begin(), made.end(), [](const auto& weak) { return !weak.expired(); }));
}

void set_tray_rect(const App& app, const std::string& id, std::optional<TrayRect> rect) {
    if (auto icon = registered(app, id)) {
        std::lock_guard lock(app.impl()->mutex);
        icon->rect = rect;
        // Embedding follows the rectangle, so clearing it also makes is_embedded answer false.
        icon->embedded = rect.has_value();
    }
}

void tray_event(const App& app, const std::string& id, const TrayIconEvent& event) {
    auto icon = registered(app, id);
    if (icon && icon->options.on_icon_event)
        icon->options.on_icon_event(app_of(app.impl()), event);
}

// The icon is looked up anew for the release, so a handler that removes it on the press gets no
// release.
void tray_left_click(const App& app, const std::string& id, TrayRect rect) {
    using E = TrayIconEvent;
    tray_event(app, id, E{E::Kind::click, E::Button::left, E::ButtonState::down, {}, rect});
    tray_event(app, id, E{E::Kind::click, E::Button::left, E::ButtonState::up, {}, rect});
}

void tray_choose(const App& app, const std::string& id, const std::string& item_id) {
    auto icon = registered(app, id);
    if (icon && icon->options.on_menu_event && choosable(icon->options.menu, item_id))
        icon->options.on_menu_event(app_of(app.impl()), item_id);
}

} // namespace fake
} // namespace quib::fw
