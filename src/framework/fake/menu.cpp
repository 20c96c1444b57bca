// Context menus of the in-memory backend: the test's menu user stands in for the person at the
// screen, and a choice goes through the menu-event handler as on the real backend.
#include "framework/detail/app_shared.hpp"
#include "framework/detail/menu_roles.hpp"
#include "framework/fake/fake.hpp"
#include "framework/fake/menu_control.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace quib::fw {
namespace {

// The menu test state of one application. While failure is set, menus can be neither shown nor
// created, and the failed attempts enter neither shown nor window_menus_built.
struct MenuRecord {
    fake::MenuUser user;
    std::optional<std::string> failure;
    std::vector<fake::ShownMenu> shown;
    std::size_t window_menus_built = 0;
};

// Keyed by the application's control block, so that a later application at the same address
// never sees an earlier one's record.
std::mutex records_mutex;
// The weak key keeps the control block allocated, so its address cannot be reused while the record
// exists, yet it does not keep the application alive.
std::map<std::weak_ptr<App::Impl>, MenuRecord, std::owner_less<>> records;

// Creates an empty record on first use. fn runs with records_mutex held, so it must not call
// with_record again or run test callbacks. The plain auto return type makes the result a copy that
// stays valid after the unlock.
template <class F>
auto with_record(const std::shared_ptr<App::Impl>& app, F fn) {
    std::lock_guard lock(records_mutex);
    return fn(records[app]);
}

// A disabled submenu hides everything below it. Separators and the submenus themselves can never
// be chosen.
bool choosable(const std::vector<MenuEntry>& entries, const std::string& id) {
    for (const auto& e : entries) {
        if (!e.enabled)
            continue;
        if (e.kind == MenuEntry::Kind::submenu ? choosable(e.entries, id)
                                               : e.kind != MenuEntry::Kind::separator && e.id == id)
            return true;
    }
    return false;
}

// The entry of that id, with whether it and every submenu around it are enabled.
MenuEntry* find_entry(std::vector<MenuEntry>& entries, std::string_view id, bool& reachable) {
    // Disabled entries are found too, because set_enabled has to reach them. The caller passes
    // reachable as true, and it is written only on a hit: an enabled entry inside a disabled
    // submenu is returned with reachable false.
    for (auto& e : entries) {
        if (e.kind == MenuEntry::Kind::submenu) {
            // A separate flag for each submenu keeps a fruitless search in a disabled one from
            // marking its later siblings unreachable.
            bool inner = reachable && e.enabled;
            if (auto* found = find_entry(e.entries, id, inner)) {
                reachable = inner;
                return found;
            }
        } else if (e.kind != MenuEntry::Kind::separator && e.id == id) {
            reachable = reachable && e.enabled;
            return &e;
        }
    }
    return nullptr;
}

// Compares parsed accelerators, not their text, so two spellings that parse to equal values match.
// The first enabled match in menu order wins, and disabled submenus are skipped whole.
MenuEntry* find_shortcut(std::vector<MenuEntry>& entries, const Accelerator& wanted) {
    for (auto& e : entries) {
        if (!e.enabled)
            continue;
        if (e.kind == MenuEntry::Kind::submenu) {
            if (auto* found = find_shortcut(e.entries, wanted))
                return found;
            continue;
        }
        // A role may carry an accelerator that is not registered as a shortcut; pressing it must
        // not trigger the entry here.
        if (e.accelerator.empty() || (e.kind == MenuEntry::Kind::role && !role_shortcut_registered(e.role)))
            continue;
        if (auto a = parse_accelerator(e.accelerator); a && *a == wanted)
            return &e;
    }
    return nullptr;
}

void perform_role(const App& app, const std::shared_ptr<Window::Impl>& w, MenuRole role) {
    // Called before the lock is taken, because it works through App and Window handles whose
    // methods may lock the same mutex. The roles it declines are logged as editing commands.
    if (detail::perform_window_role(app, Window(w), role))
        return;
    std::lock_guard lock(app.impl()->mutex);
    w->editing_commands.push_back(role);
}

// Shows the menu to the test's user; answers the id the user chose, if any.
result<std::optional<std::string>> show_to_user(const std::shared_ptr<App::Impl>& app,
                                                const fake::ShownMenu& menu) {
    // Copies the user callback and the failure out of the record, so that the callback runs after
    // records_mutex is released. It may then call shown_menus or set_menu_user without a deadlock.
    auto [user, failure] = with_record(app, [&](MenuRecord& r) {
        if (!r.failure)
            r.shown.push_back(menu);
        return std::pair{r.user, r.failure};
    });
    if (failure)
        return fail(*failure);
    // Without a menu user the menu counts as dismissed with nothing chosen, which is a success.
    if (!user)
        return std::optional<std::string>();
    return user(menu);
}

} // namespace

// The window's record owns its menu, so the pointer back to the window is weak; a strong one would
// form a cycle and neither would be freed.
struct WindowMenu::Impl {
    std::weak_ptr<App::Impl> app;
    std::vector<MenuEntry> submenus;
    std::weak_ptr<Window::Impl> window;
    std::vector<std::string> changes;
};

namespace {

// What choosing an entry of a window menu does, as the real backend does it: a role is carried
// out, any other entry's id is queued for the menu-event handler.
void activate(const std::shared_ptr<WindowMenu::Impl>& menu, const MenuEntry& entry) {
    auto app_impl = menu->app.lock();
    auto window = menu->window.lock();
    // A menu that sits on no window, or whose application is gone, does nothing when chosen.
    if (!app_impl || !window)
        return;
    auto shared = app_impl->shared.lock();
    if (!shared)
        return;
    App app(shared, app_impl);
    if (entry.kind == MenuEntry::Kind::role) {
        perform_role(app, window, entry.role);
        return;
    }
    // The id is copied into the step because the entry may change or disappear before the queue is
    // pumped. The handler is looked up only when the step runs.
    app.post([app, id = entry.id] {
        if (app.shared()->on_menu_event)
            app.shared()->on_menu_event(app, id);
    });
}

std::shared_ptr<WindowMenu::Impl> menu_of(const Window& window) {
    auto app = window.impl()->app.lock();
    if (!app)
        return nullptr;
    std::lock_guard lock(app->mutex);
    // A closed window answers as if it had no menu, even if its record still holds one.
    return window.impl()->alive ? window.impl()->menu : nullptr;
}

// seen is carried through the recursion, so ids must be unique across the whole menu: "open" in
// two different submenus is refused. The ids of submenus and separators are not compared.
bool unique_ids(const std::vector<MenuEntry>& entries, std::vector<std::string>& seen) {
    for (const auto& e : entries) {
        if (e.kind == MenuEntry::Kind::submenu) {
            if (!unique_ids(e.entries, seen))
                return false;
        } else if (e.kind != MenuEntry::Kind::separator) {
            if (std::find(seen.begin(), seen.end(), e.id) != seen.end())
                return false;
            seen.push_back(e.id);
        }
    }
    return true;
}

} // namespace

result<WindowMenu> WindowMenu::create(const App& app, const std::vector<MenuEntry>& submenus) {
    std::vector<std::string> seen;
    if (!unique_ids(submenus, seen))
        return fail("A menu entry id is used twice");
    // Comes after the id check, so a menu refused for a duplicate id is not counted as built.
    auto failure = with_record(app.impl(), [](MenuRecord& r) {
        if (!r.failure)
            ++r.window_menus_built;
        return r.failure;
    });
    if (failure)
        return fail(*failure);
    auto impl = std::make_shared<Impl>();
    impl->app = app.impl();
    // The entries are copied, so later changes to the menu leave the caller's list alone.
    impl->submenus = submenus;
    return WindowMenu(impl);
}

namespace {

// Changes the entry of that id and logs the change.
template <class F>
result<void> change_entry(WindowMenu::Impl& menu, std::string_view id, std::string log, F change) {
    // find_entry needs the flag, but its result is not used here: a disabled entry can be changed
    // too, or set_enabled could never turn one back on.
    bool reachable = true;
    auto* entry = find_entry(menu.submenus, id, reachable);
    if (!entry)
        return fail("No menu entry " + std::string(id));
    change(*entry);
    menu.changes.push_back(std::move(log));
    return {};
}

} // namespace

result<void> WindowMenu::set_text(std::string_view id, const std::string& text) const {
    // Logged as, for example, "text save Store" for the id save and the text Store.
    return change_entry(*impl_, id, "text " + std::string(id) + " " + text,
                        [&](MenuEntry& e) { e.text = text; });
}

result<void> WindowMenu::set_enabled(std::string_view id, bool enabled) const {
    return change_entry(*impl_, id, (enabled ? "enable " : "disable ") + std::string(id),
                        [&](MenuEntry& e) { e.enabled = enabled; });
}

namespace {

// Runs fn on the window's record under the application lock; fails once the window is gone.
template <class F>
result<void> with_live_window(const Window& window, F fn) {
    // fn must not call App or Window methods that take the application's mutex, since it is
    // already held while fn runs.
    auto app = window.impl()->app.lock();
    if (!app)
        return fail("the application is gone");
    std::lock_guard lock(app->mutex);
    if (!window.impl()->alive)
        return fail("the window is closed");
    fn(*window.impl());
    return {};
}

} // namespace

result<void> set_window_menu(const Window& window, const WindowMenu& menu) {
    return with_live_window(window, [&](Window::Impl& w) {
        if (w.menu == menu.impl())
            return;
        // A menu sits on one window at a time: moving it from one window to another first empties
        // the slot of the former, so that activate acts on the new one.
        if (auto before = menu.impl()->window.lock())
            before->menu.reset();
        w.menu = menu.impl();
        menu.impl()->window = window.impl();
    });
}

result<void> hide_menu_bar(const Window& window) {
    return with_live_window(window, [](Window::Impl& w) { w.menu_bar_hidden = true; });
}

std::optional<WindowMenu> window_menu(const Window& window) {
    if (auto menu = menu_of(window))
        return WindowMenu(menu);
    return std::nullopt;
}

result<void> popup_window_menu(const Window& window, LogicalPosition at) {
    auto menu = menu_of(window);
    if (!menu)
        return fail("The window has no menu");
    auto app_impl = window.impl()->app.lock();
    if (!app_impl)
        return fail("the application is gone");
    auto chosen = show_to_user(app_impl, fake::ShownMenu{window.label(), at, menu->submenus});
    if (!chosen)
        return tl::unexpected(chosen.error());
    bool reachable = true;
    // An id that is unknown or not reachable counts as no choice, and the popup still succeeds.
    if (*chosen)
        if (auto* entry = find_entry(menu->submenus, **chosen, reachable); entry && reachable)
            activate(menu, *entry);
    return {};
}

result<void> popup_context_menu(const Window& window, const std::vector<MenuEntry>& entries,
                                std::optional<LogicalPosition> at) {
    auto app_impl = window.impl()->app.lock();
    if (!app_impl)
        return fail("the application is gone");
    if (!window.exists())
        return fail("the window is closed");
    auto chosen = show_to_user(app_impl, fake::ShownMenu{window.label(), at, entries});
    if (!chosen)
        return tl::unexpected(chosen.error());
    if (*chosen && choosable(entries, **chosen)) {
        auto shared = app_impl->shared.lock();
        // The handler runs before popup_context_menu returns, whereas a choice from a window menu
        // is queued by activate and needs a pump.
        if (shared && shared->on_menu_event)
            shared->on_menu_event(App(shared, app_impl), **chosen);
    }
    return {};
}

namespace fake {

void set_menu_user(const App& app, MenuUser user) {
    with_record(app.impl(), [&](MenuRecord& r) { r.user = std::move(user); });
}

void fail_menus(const App& app, std::optional<std::string> text) {
    // Passing no text ends the failing state.
    with_record(app.impl(), [&](MenuRecord& r) { r.failure = std::move(text); });
}

std::vector<ShownMenu> shown_menus(const App& app) {
    return with_record(app.impl(), [](MenuRecord& r) { return r.shown; });
}

std::size_t window_menus_built(const App& app) {
    return with_record(app.impl(), [](MenuRecord& r) { return r.window_menus_built; });
}

std::optional<std::vector<MenuEntry>> window_menu_entries(const Window& window) {
    // An empty optional means no menu, which a test can tell from a menu without entries.
    if (auto menu = menu_of(window))
        return menu->submenus;
    return std::nullopt;
}

std::vector<std::string> window_menu_changes(const Window& window) {
    // Here a window without a menu and a menu without changes both give an empty list.
    if (auto menu = menu_of(window))
        return menu->changes;
    return {};
}

bool press_shortcut(const Window& window, std::string_view shortcut) {
    auto menu = menu_of(window);
    auto wanted = parse_accelerator(shortcut);
    // A shortcut that does not parse is answered like one that no entry has.
    if (!menu || !wanted)
        return false;
    auto* entry = find_shortcut(menu->submenus, *wanted);
    if (!entry)
        return false;
    // True means that an entry matched, not that its handler has run: for an entry other than a
    // role the test still has to pump the queue.
    activate(menu, *entry);
    return true;
}

} // namespace fake
} // namespace quib::fw
