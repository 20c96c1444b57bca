// The in-memory backend: windows, monitors, plugins and the event-loop queue are records.
#include "common/invariant.hpp"
#include "framework/detail/app_shared.hpp"
#include "framework/fake/fake.hpp"
#include "framework/window_builder.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace quib::fw {

// Refers back to the Impl that owns it, so the reference cannot outlive its target. The state
// itself lives in the Impl, under its mutex, where tests can read it.
struct App::Impl::FakeAutostart final : Autostart {
    explicit FakeAutostart(App::Impl& app) : app(app) {}
    result<void> enable() override {
        std::lock_guard lock(app.mutex);
        app.autostart_enabled = true;
        return {};
    }
    result<void> disable() override {
        std::lock_guard lock(app.mutex);
        app.autostart_enabled = false;
        return {};
    }
    result<bool> is_enabled() const override {
        std::lock_guard lock(app.mutex);
        // This switch fails only the query; enable and disable still succeed and still change the
        // flag.
        if (app.autostart_query_fails)
            return fail("autostart query failed");
        return app.autostart_enabled;
    }
    App::Impl& app;
};

struct App::Impl::FakeShortcuts final : GlobalShortcuts {
    explicit FakeShortcuts(App::Impl& app) : app(app) {}
    result<void> register_key(const std::string& key) override {
        std::lock_guard lock(app.mutex);
        // Keys are neither parsed nor checked for duplicates: registering one twice leaves two
        // entries.
        app.shortcut_keys.push_back(key);
        return {};
    }
    result<void> unregister_all() override {
        std::lock_guard lock(app.mutex);
        app.shortcut_keys.clear();
        return {};
    }
    App::Impl& app;
};

struct App::Impl::FakeOpener final : UrlOpener {
    explicit FakeOpener(App::Impl& app) : app(app) {}
    result<void> open_url(const std::string& url) override {
        std::lock_guard lock(app.mutex);
        app.opened_urls.push_back(url);
        return {};
    }
    App::Impl& app;
};

result<App> AppBuilder::build(AppConfig config) {
    shared_->config = std::move(config);
    auto impl = std::make_shared<App::Impl>();
    impl->shared = shared_;
    // The thread that calls build becomes the main thread for on_main_thread, so build has to be
    // called on the thread that will pump the queue.
    impl->main_thread = std::this_thread::get_id();
    // The plugin objects keep a reference to *impl, which is why the Impl is created first and
    // lives on the heap at a fixed address.
    impl->autostart = std::make_unique<App::Impl::FakeAutostart>(*impl);
    impl->shortcuts = std::make_unique<App::Impl::FakeShortcuts>(*impl);
    impl->opener = std::make_unique<App::Impl::FakeOpener>(*impl);
    impl->monitors = {Monitor{"fake-0", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
    return App(shared_, impl);
}

std::optional<Window> App::get_window(std::string_view label) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->windows.find(label);
    if (it == impl_->windows.end())
        return std::nullopt;
    // The Window shares the record, so the handle stays usable even after the map drops its entry.
    return Window(it->second);
}

std::vector<Window> App::windows() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Window> out;
    // The map is keyed by label, so the windows come out in label order, not in order of creation.
    for (auto& [label, w] : impl_->windows)
        out.emplace_back(w);
    return out;
}

result<std::optional<Monitor>> App::primary_monitor() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->monitors_fail)
        return fail("monitor query failed");
    // No monitor is a successful empty answer, distinct from a failed query. Otherwise the first
    // in the list counts as the primary one.
    if (impl_->monitors.empty())
        return std::optional<Monitor>{};
    return std::optional<Monitor>{impl_->monitors.front()};
}

result<std::vector<Monitor>> App::monitors() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->monitors_fail)
        return fail("monitor query failed");
    return impl_->monitors;
}

result<std::optional<Monitor>> App::monitor_from_point(double x, double y) const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->monitors_fail)
        return fail("monitor query failed");
    for (const auto& m : impl_->monitors) {
        const auto& g = m.geometry;
        // The right and bottom edges are exclusive: on a 1920 wide monitor at 0, x = 1919.5 is
        // inside and x = 1920 is not. Two monitors side by side therefore never both claim a point
        // on their shared edge.
        if (x >= g.x && y >= g.y && x < g.x + double(g.width) && y < g.y + double(g.height))
            return std::optional<Monitor>{m};
    }
    return std::optional<Monitor>{};
}

bool App::on_main_thread() const {
    return std::this_thread::get_id() == impl_->main_thread;
}

void App::post(std::function<void()> fn) const {
    {
        // The lock ends before the notification, so a woken thread does not run straight into a
        // held mutex.
        std::lock_guard lock(impl_->mutex);
        impl_->queue.push_back(std::move(fn));
    }
    impl_->cv.notify_all();
}

namespace {

void deliver_exit(App::Impl& impl, const App& app, std::optional<int> code) {
    RunEvent event(RunEventKind::exit_requested, code);
    // The handler runs without the mutex, because it may call App methods that lock it, and
    // std::mutex is not recursive.
    if (impl.on_run_event)
        impl.on_run_event(app, event);
    // A prevented exit leaves exit_code empty, so the loop in run goes on.
    if (event.exit_prevented())
        return;
    std::lock_guard lock(impl.mutex);
    impl.exit_code = code.value_or(0);
}

} // namespace

void App::request_exit(int code) const {
    {
        std::lock_guard lock(impl_->mutex);
        // Recorded at once, so the request stays visible even if the handler later prevents the
        // exit.
        impl_->exit_requests.push_back(code);
    }
    // The queued step holds its own copy of App, since the caller's may be gone by then. Posting
    // also makes the run-event handler run where the queue is pumped, whichever thread asked.
    App self = *this;
    post([self, code] { deliver_exit(*self.impl(), self, code); });
}

Autostart& App::autostart() const {
    return *impl_->autostart;
}
GlobalShortcuts& App::shortcuts() const {
    return *impl_->shortcuts;
}
UrlOpener& App::opener() const {
    return *impl_->opener;
}

void run(const App& app, RunEventHandler on_run_event) {
    fake::Harness harness(app);
    if (auto r = harness.start(std::move(on_run_event)); !r) {
        std::fprintf(stderr, "Failed to setup app: %s\n", r.error().message.c_str());
        std::exit(1);
    }
    // pump_until also returns when its time-out passes, so an idle application comes round this
    // loop again until an exit code is set.
    while (!harness.exit_code())
        harness.pump_until([&] { return harness.exit_code().has_value(); });
    std::exit(*harness.exit_code());
}

} // namespace quib::fw
