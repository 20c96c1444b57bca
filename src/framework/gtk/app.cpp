// The GTK backend's application: the GLib main loop on the process's main thread, the run events,
// monitors and the plugins.
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/plugin_opener.hpp"
#include "framework/gtk/plugin_shortcuts.hpp"
#include "framework/shared/xdg_autostart.hpp"
#include "framework/window_builder.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gdk/gdk.h>
#include <system_error>
#include <unistd.h>

namespace quib::fw {

namespace gtk {

// Runs the application on GLib's default main context. Building claims the single instance, opens
// the display and sets up the plugins; run then starts the loop, performs set-up inside it and
// ends the process when the loop quits. Other threads reach the main thread through App::post,
// whose pending work is tracked so that it can be dropped at the end. An exit request is delivered
// on the loop, where the run handler may refuse it, and its code is kept for the end of the
// process.
void post_idle(std::function<void()> fn) {
    // g_idle_add_full is safe from any thread and, unlike g_main_context_invoke, never runs the
    // work inline: a post from the main thread runs after the current step, as callers expect.
    auto* work = new std::function<void()>(std::move(fn));
    // The usual idle priority ranks below GTK's redraws; the default priority puts posted work on
    // a level with ordinary events, so a busy display does not hold it back.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Makes the source run once. GLib then calls the destroy function, which frees the
            // work, and it does so too if the source is removed without having run.
            return G_SOURCE_REMOVE;
        },
        work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A configured path wins over the running binary's. The result is empty when the link cannot be
// read.
std::filesystem::path own_executable(const AppConfig& config) {
    if (!config.executable.empty())
        return config.executable;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

} // namespace gtk
namespace {

// A plugin the program did not register: its calls fail instead of reaching the system.
struct UnregisteredAutostart final : Autostart {
    result<void> enable() override { return fail("start at login is not registered"); }
    result<void> disable() override { return fail("start at login is not registered"); }
    result<bool> is_enabled() const override { return fail("start at login is not registered"); }
};
struct UnregisteredShortcuts final : GlobalShortcuts {
    result<void> register_key(const std::string&) override {
        return fail("global shortcuts are not registered");
    }
    result<void> unregister_all() override { return fail("global shortcuts are not registered"); }
};
struct UnregisteredOpener final : UrlOpener {
    result<void> open_url(const std::string&) override { return fail("the URL opener is not registered"); }
};

// Uses the error code form, because the directory may have been deleted; the answer is then an
// empty string instead of an exception.
std::string current_directory() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

// Compares whole arguments, so "--automation=1" does not count as "--automation".
bool has_arg(const std::vector<std::string>& args, std::string_view wanted) {
    for (const auto& a : args)
        if (a == wanted)
            return true;
    return false;
}

// Converts GDK's scaled units to physical pixels. At scale 2, a monitor of 1920 by 1080 at x 1920
// becomes 3840 by 2160 at x 3840.
Monitor monitor_record(GdkMonitor* monitor, int index) {
    GdkRectangle geometry{}, area{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    auto physical = [scale](const GdkRectangle& r) {
        // Negative sizes are raised to zero before the cast, which would otherwise turn them into
        // huge unsigned numbers.
        return Rect{r.x * scale, r.y * scale, static_cast<std::uint32_t>(std::max(0, r.width) * scale),
                    static_cast<std::uint32_t>(std::max(0, r.height) * scale)};
    };
    const char* model = gdk_monitor_get_model(monitor);
    // The model may be null or empty; the monitor is then named by its index, such as "monitor-0".
    std::string name = model && *model ? model : "monitor-" + std::to_string(index);
    return Monitor{std::move(name), physical(geometry), physical(area), static_cast<double>(scale)};
}

int monitor_index(GdkDisplay* display, GdkMonitor* monitor) {
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i)
        if (gdk_display_get_monitor(display, i) == monitor)
            return i;
    return 0;
}

} // namespace

namespace gtk {

void end_process(int code) {
    // _Exit does not flush the C streams, so buffered output would be lost without this.
    std::fflush(nullptr);
    // Worker threads of the runtime are still running; static destructors must not run under them.
    std::_Exit(code);
}

std::optional<App> app_of(const std::shared_ptr<App::Impl>& impl) {
    if (!impl)
        return std::nullopt;
    auto shared = impl->shared.lock();
    if (!shared)
        return std::nullopt;
    return App(std::move(shared), impl);
}

// Expects to run on the main thread. A request without a code ends with 0, and one that arrives
// after the loop has ended is ignored, so the first code stands.
void deliver_exit_request(const App& app, std::optional<int> code) {
    auto& impl = *app.impl();
    if (impl.loop_state.load() == App::Impl::Loop::ended)
        return;
    RunEvent event(RunEventKind::exit_requested, code);
    if (impl.on_run_event)
        impl.on_run_event(app, event);
    if (event.exit_prevented())
        return;
    impl.exit_code = code.value_or(0);
    if (impl.loop_state.load() == App::Impl::Loop::running) {
        // Only stops the loop; run then drops pending work, sends the exit event, saves the window
        // state and ends the process.
        g_main_loop_quit(impl.loop);
        return;
    }
    // Nothing runs the loop that the request was meant for: end here, with the same code.
    save_window_state(impl);
    // This path does not return and sends no exit event, as that is sent by run after its loop.
    end_process(impl.exit_code);
}

std::optional<Monitor> monitor_of(GdkMonitor* monitor) {
    if (!monitor)
        return std::nullopt;
    GdkDisplay* display = gdk_monitor_get_display(monitor);
    return monitor_record(monitor, monitor_index(display, monitor));
}

} // namespace gtk

result<App> AppBuilder::build(AppConfig config) {
    shared_->config = std::move(config);
    auto shared = shared_;
    auto impl = std::make_shared<App::Impl>();
    impl->shared = shared;
    impl->main_thread = std::this_thread::get_id();
    impl->automation = has_arg(shared->args, "--automation");

    // Before the display is opened: a second launch only hands its arguments over and ends.
    if (shared->single_instance) {
        auto claim = SingleInstance::claim(shared->config.app_id, shared->args, current_directory());
        if (!claim)
            return propagate(claim);
        if (std::holds_alternative<AlreadyRunning>(*claim))
            gtk::end_process(0);
        impl->single_instance = std::move(std::get<std::unique_ptr<SingleInstance>>(*claim));
    }
    if (shared->updater)
        gtk::remove_finished_installers();

    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open the display");
    impl->loop = g_main_loop_new(nullptr, FALSE);
    App app(shared, impl);
    const auto& icon = shared->config;
    if (icon.icon_width && icon.icon_height &&
        icon.icon_rgba.size() == std::size_t(icon.icon_width) * icon.icon_height * 4)
        gtk::set_default_icon(icon.icon_rgba.data(), static_cast<int>(icon.icon_width),
                              static_cast<int>(icon.icon_height));

    if (shared->autostart)
        impl->autostart =
            std::make_unique<XdgAutostart>(shared->config.app_id, shared->config.product_name,
                                           gtk::own_executable(shared->config), shared->autostart->args);
    else
        impl->autostart = std::make_unique<UnregisteredAutostart>();

    if (shared->global_shortcut) {
        std::weak_ptr<App::Impl> weak = impl;
        impl->shortcuts =
            std::make_unique<gtk::KeybinderShortcuts>([weak](const std::string& key, bool pressed) {
                auto app = gtk::app_of(weak.lock());
                if (!app)
                    return;
                auto deliver = [app = *app, key, pressed] {
                    if (app.shared()->on_shortcut)
                        app.shared()->on_shortcut(app, key, pressed);
                };
                if (app->on_main_thread())
                    deliver();
                else
                    app->post(deliver);
            });
    } else {
        impl->shortcuts = std::make_unique<UnregisteredShortcuts>();
    }

    if (shared->opener)
        impl->opener = std::make_unique<gtk::GioUrlOpener>();
    else
        impl->opener = std::make_unique<UnregisteredOpener>();

    if (shared->window_state) {
        auto dir = app.app_config_dir();
        if (!dir)
            return propagate(dir);
        impl->window_state = WindowStateStore::load(*dir / window_state_file_name);
    }

    // Made before the loop runs: WebDriver may connect before any window exists ("--background").
    if (auto context = gtk::web_context(app); !context)
        return propagate(context);

    if (impl->single_instance) {
        std::weak_ptr<App::Impl> weak = impl;
        impl->single_instance->start([weak](std::vector<std::string> args, std::string cwd) {
            auto app = gtk::app_of(weak.lock());
            if (!app)
                return;
            app->post([app = *app, args = std::move(args), cwd = std::move(cwd)] {
                if (app.shared()->on_second_instance)
                    app.shared()->on_second_instance(app, args, cwd);
            });
        });
    }
    return app;
}

std::optional<Window> App::get_window(std::string_view label) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->windows.find(label);
    if (it == impl_->windows.end())
        return std::nullopt;
    return Window(it->second);
}

// The handles are copied under the lock, so the caller can walk the list while windows open and
// close; some may be closed by the time they are used.
std::vector<Window> App::windows() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Window> out;
    for (auto& [label, w] : impl_->windows)
        out.emplace_back(w);
    return out;
}

// The error stays in place if there is no display. A display without monitors is a success with an
// empty value.
result<std::optional<Monitor>> App::primary_monitor() const {
    result<std::optional<Monitor>> out = fail("no display");
    run_on_main([&] {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return;
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        // X servers without a configured primary output (Xvfb, many single-screen set-ups) still
        // have a first monitor, which is what the user sees as the screen.
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        out = gtk::monitor_of(monitor);
    });
    return out;
}

result<std::vector<Monitor>> App::monitors() const {
    result<std::vector<Monitor>> out = fail("no display");
    run_on_main([&] {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return;
        std::vector<Monitor> list;
        const int n = gdk_display_get_n_monitors(display);
        list.reserve(static_cast<std::size_t>(std::max(0, n)));
        for (int i = 0; i < n; ++i)
            list.push_back(monitor_record(gdk_display_get_monitor(display, i), i));
        out = std::move(list);
    });
    return out;
}

// The right and bottom edges are exclusive: with two monitors 1920 wide side by side, x 1919 is on
// the first and x 1920 on the second. A point outside all monitors gives an empty value, not an
// error.
result<std::optional<Monitor>> App::monitor_from_point(double x, double y) const {
    result<std::optional<Monitor>> out = fail("no display");
    run_on_main([&] {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return;
        // GDK's monitor geometry is in its own (scaled) units; the point is physical.
        std::optional<Monitor> found;
        const int n = gdk_display_get_n_monitors(display);
        for (int i = 0; i < n && !found; ++i) {
            auto m = monitor_record(gdk_display_get_monitor(display, i), i);
            const auto& g = m.geometry;
            if (x >= g.x && y >= g.y && x < g.x + double(g.width) && y < g.y + double(g.height))
                found = std::move(m);
        }
        out = std::move(found);
    });
    return out;
}

bool App::on_main_thread() const {
    return std::this_thread::get_id() == impl_->main_thread;
}

// Each piece of work lives in a heap slot that is also listed in posted, so that run can find and
// drop what the loop did not get to.
void App::post(std::function<void()> fn) const {
    auto* slot = new std::function<void()>(std::move(fn));
    {
        std::lock_guard lock(impl_->posted_mutex);
        // Dropped: whoever waits for the work learns that it will never run.
        if (impl_->loop_state.load() == Impl::Loop::ended) {
            delete slot;
            return;
        }
        impl_->posted.insert(slot);
    }
    gtk::post_idle([impl = impl_, slot] {
        std::function<void()> work;
        {
            // Taking the work out and unlisting the slot under one lock keeps run from seeing a
            // slot that is about to be freed. The work itself runs unlocked, so it may post more.
            std::lock_guard lock(impl->posted_mutex);
            work = std::move(*slot);
            impl->posted.erase(slot);
        }
        delete slot;
        // Calling an empty function would throw, and an exception must not pass through GLib's C
        // frames.
        if (work)
            work();
    });
}

// Returns before anything is decided: the run handler sees the request later on the loop and may
// prevent it.
void App::request_exit(int code) const {
    // Posting to the default context cannot fail; once the loop has ended the process is already
    // on its way out with the code that ended it.
    if (impl_->loop_state.load() == Impl::Loop::ended)
        return;
    App self = *this;
    post([self, code] { gtk::deliver_exit_request(self, code); });
}

// No null test is needed, as build installs either the real plugin or one whose calls fail; the
// same holds for the two accessors below.
Autostart& App::autostart() const {
    return *impl_->autostart;
}
GlobalShortcuts& App::shortcuts() const {
    return *impl_->shortcuts;
}
UrlOpener& App::opener() const {
    return *impl_->opener;
}

// Does not return: it ends the process itself, so destructors in the caller's frames do not run.
void run(const App& app, RunEventHandler on_run_event) {
    auto& impl = *app.impl();
    impl.on_run_event = std::move(on_run_event);

    // Set-up runs first thing in the loop, ahead of work that was posted before the loop ran.
    auto* self = new App(app);
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            const App& app = *static_cast<App*>(data);
            if (auto& setup = app.shared()->setup) {
                if (auto r = setup(app); !r) {
                    std::fprintf(stderr, "Failed to setup app: %s\n", r.error().message.c_str());
                    // A failed set-up ends with code 1 straight away, without an exit event and
                    // without saving the window state.
                    gtk::end_process(1);
                }
            }
            // Set before the ready event, so a handler of that event already finds set-up marked
            // as done.
            app.impl()->setup_done = true;
            RunEvent ready(RunEventKind::ready, std::nullopt);
            if (app.impl()->on_run_event)
                app.impl()->on_run_event(app, ready);
            return G_SOURCE_REMOVE;
        },
        self, [](gpointer data) { delete static_cast<App*>(data); });

    // Stored before the loop starts, so an exit request made during set-up quits the loop instead
    // of ending the process directly.
    impl.loop_state.store(App::Impl::Loop::running);
    g_main_loop_run(impl.loop);
    // Work posted but not run is dropped here, so nothing waits for it.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(impl.posted_mutex);
        // Changed under the mutex that post holds for its own test: a concurrent post either lists
        // its work in time to be collected here or sees the ended state and drops it.
        impl.loop_state.store(App::Impl::Loop::ended);
        for (auto* fn : impl.posted)
            dropped.push_back(std::move(*fn));
    }
    // Destroyed after the lock is released, because freeing captured objects can run code that
    // posts again and would need that mutex.
    dropped.clear();

    // Too late to refuse: the handler learns the final code, and the process ends whatever it does
    // with the event.
    RunEvent exiting(RunEventKind::exit, impl.exit_code);
    if (impl.on_run_event)
        impl.on_run_event(app, exiting);
    gtk::save_window_state(impl);
    gtk::end_process(impl.exit_code);
}

} // namespace quib::fw
