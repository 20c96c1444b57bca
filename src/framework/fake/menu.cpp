// Context menus of the in-memory backend: the test's menu user stands in for the person at the
// screen, and a choice goes through the menu-event handler as on the real backend.
#include "framework/detail/app_shared.hpp"
#include "framework/fake/fake.hpp"
#include "framework/fake/menu_control.hpp"

#include <map>
#include <memory>
#include <mutex>

namespace quib::fw {
namespace {

struct MenuRecord {
    fake::MenuUser user;
    std::optional<std::string> failure;
    std::vector<fake::ShownMenu> shown;
};

// Keyed by the application's control block, so that a later application at the same address
// never sees an earlier one's record.
std::mutex records_mutex;
std::map<std::weak_ptr<App::Impl>, MenuRecord, std::owner_less<>> records;

template <class F>
auto with_record(const std::shared_ptr<App::Impl>& app, F fn) {
    std::lock_guard lock(records_mutex);
    return fn(records[app]);
}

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

} // namespace

result<void> popup_context_menu(const Window& window, const std::vector<MenuEntry>& entries,
                                std::optional<LogicalPosition> at) {
    auto app_impl = window.impl()->app.lock();
    if (!app_impl)
        return fail("the application is gone");
    if (!window.exists())
        return fail("the window is closed");
    fake::ShownMenu menu{window.label(), at, entries};
    auto [user, failure] = with_record(app_impl, [&](MenuRecord& r) {
        if (!r.failure)
            r.shown.push_back(menu);
        return std::pair{r.user, r.failure};
    });
    if (failure)
        return fail(*failure);
    std::optional<std::string> chosen;
    if (user)
        chosen = user(menu);
    if (chosen && choosable(entries, *chosen)) {
        auto shared = app_impl->shared.lock();
        if (shared && shared->on_menu_event)
            shared->on_menu_event(App(shared, app_impl), *chosen);
    }
    return {};
}

namespace fake {

void set_menu_user(const App& app, MenuUser user) {
    with_record(app.impl(), [&](MenuRecord& r) { r.user = std::move(user); });
}

void fail_menus(const App& app, std::optional<std::string> text) {
    with_record(app.impl(), [&](MenuRecord& r) { r.failure = std::move(text); });
}

std::vector<ShownMenu> shown_menus(const App& app) {
    return with_record(app.impl(), [](MenuRecord& r) { return r.shown; });
}

} // namespace fake
} // namespace quib::fw
