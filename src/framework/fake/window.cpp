// Windows of the in-memory backend, and the test harness.
#include "framework/detail/app_shared.hpp"
#include "framework/fake/fake.hpp"
#include "framework/window_builder.hpp"

#include <cmath>
#include <thread>

namespace quib::fw {
namespace {

// Models windows as records in memory and lets a test drive them. Window methods read or change
// the record under the application's mutex and fail once the window is closed or the application
// is gone. Closing posts work that asks the handlers first; destroying marks the record dead,
// unregisters it, tells the handlers and may lead to an exit request when no window is left. The
// harness runs the queued work on the calling thread and plays the part of the user and the
// platform. Handlers and listeners are called with the mutex released, so they can use windows
// freely.
std::shared_ptr<App::Impl> owner(const Window::Impl& w) {
    return w.app.lock();
}

// Runs fn on the window's record under the application lock; fails once the window is gone.
template <class F>
auto with_window(const std::shared_ptr<Window::Impl>& w, F fn) -> result<decltype(fn(*w))> {
    auto app = owner(*w);
    if (!app)
        return fail("the application is gone");
    std::lock_guard lock(app->mutex);
    // destroy_window clears this flag under the same mutex, so fn cannot run halfway through a
    // close.
    if (!w->alive)
        return fail("the window is closed");
    if constexpr (std::is_void_v<decltype(fn(*w))>) {
        fn(*w);
        return {};
    } else {
        return fn(*w);
    }
}

// Like with_window, but it also obeys fail_queries, so a test can make the getters fail while the
// setters go on working.
template <class F>
auto query(const std::shared_ptr<Window::Impl>& w, F fn) -> result<decltype(fn(*w))> {
    auto app = owner(*w);
    if (!app)
        return fail("the application is gone");
    std::lock_guard lock(app->mutex);
    if (!w->alive)
        return fail("the window is closed");
    if (w->fail_queries)
        return fail("window query failed");
    return fn(*w);
}

App app_of(const std::shared_ptr<App::Impl>& impl) {
    return App(impl->shared.lock(), impl);
}

// The application-wide handler hears the event first, then the window's own listeners in the order
// they were added. They all get the same event object, so the caller can ask it afterwards whether
// one of them prevented the close.
void emit_event(const std::shared_ptr<App::Impl>& impl, const std::shared_ptr<Window::Impl>& w,
                const WindowEvent& event) {
    auto shared = impl->shared.lock();
    Window handle(w);
    if (shared && shared->on_window_event)
        shared->on_window_event(handle, event);
    std::vector<WindowEventListener> listeners;
    {
        std::lock_guard lock(impl->mutex);
        // Copied so that a listener may take the mutex or add listeners; one added now first hears
        // the next event.
        listeners = w->listeners;
    }
    for (auto& l : listeners)
        l(event);
}

// A second call for the same window does nothing, because alive is tested and cleared under one
// lock. The label is freed before the destroyed event goes out, so handlers no longer find the
// window by it and may build a new one with it.
void destroy_window(const std::shared_ptr<App::Impl>& impl, const std::shared_ptr<Window::Impl>& w) {
    bool last = false;
    {
        std::lock_guard lock(impl->mutex);
        if (!w->alive)
            return;
        w->alive = false;
        impl->windows.erase(w->options.label);
        // Decided under the lock: with two windows open, the first to go leaves one in the map and
        // only the second asks for an exit.
        last = impl->windows.empty();
    }
    emit_event(impl, w, WindowEvent(WindowEventKind::destroyed));
    if (last) {
        App app = app_of(impl);
        // The request carries no code, which tells the handler that it came from the last window
        // and not from a caller with an exit code.
        RunEvent event(RunEventKind::exit_requested, std::nullopt);
        if (impl->on_run_event)
            impl->on_run_event(app, event);
        if (!event.exit_prevented()) {
            std::lock_guard lock(impl->mutex);
            // Ending is just a recorded code here; the process goes on, and the test reads the
            // code through Harness::exit_code.
            impl->exit_code = 0;
        }
    }
}

} // namespace

const std::string& Window::label() const {
    return impl_->options.label;
}

// A closed window and a vanished application both answer false, so there is no error to handle.
bool Window::exists() const {
    auto app = owner(*impl_);
    if (!app)
        return false;
    std::lock_guard lock(app->mutex);
    return impl_->alive;
}

result<std::string> Window::url() const {
    return query(impl_, [](Window::Impl& w) { return w.url; });
}
// The address changes at once and joins the history, but no page-load handler runs; a test calls
// Harness::page_load for that.
result<void> Window::navigate(const std::string& url) const {
    return with_window(impl_, [&](Window::Impl& w) {
        w.url = url;
        w.navigations.push_back(url);
    });
}
// The script is stored for the test to read and is not run.
result<void> Window::eval(const std::string& script) const {
    return with_window(impl_, [&](Window::Impl& w) { w.evals.push_back(script); });
}
result<bool> Window::is_visible() const {
    return query(impl_, [](Window::Impl& w) { return w.visible; });
}
result<void> Window::show() const {
    return with_window(impl_, [](Window::Impl& w) { w.visible = true; });
}
result<void> Window::hide() const {
    return with_window(impl_, [](Window::Impl& w) { w.visible = false; });
}
// Touches this record alone: other windows keep their focus flag, and no focus event is sent.
result<void> Window::set_focus() const {
    return with_window(impl_, [](Window::Impl& w) { w.focused = true; });
}
result<bool> Window::is_focused() const {
    return query(impl_, [](Window::Impl& w) { return w.focused; });
}
result<bool> Window::is_minimized() const {
    return query(impl_, [](Window::Impl& w) { return w.minimized; });
}
result<void> Window::minimize() const {
    return with_window(impl_, [](Window::Impl& w) { w.minimized = true; });
}
result<void> Window::unminimize() const {
    return with_window(impl_, [](Window::Impl& w) { w.minimized = false; });
}
result<bool> Window::is_maximized() const {
    return query(impl_, [](Window::Impl& w) { return w.maximized; });
}
result<void> Window::maximize() const {
    return with_window(impl_, [](Window::Impl& w) { w.maximized = true; });
}
result<void> Window::unmaximize() const {
    return with_window(impl_, [](Window::Impl& w) { w.maximized = false; });
}
result<bool> Window::is_fullscreen() const {
    return query(impl_, [](Window::Impl& w) { return w.fullscreen; });
}
result<void> Window::set_fullscreen(bool on) const {
    return with_window(impl_, [&](Window::Impl& w) { w.fullscreen = on; });
}
result<bool> Window::is_decorated() const {
    return query(impl_, [](Window::Impl& w) { return w.decorated; });
}
result<void> Window::set_decorations(bool on) const {
    return with_window(impl_, [&](Window::Impl& w) { w.decorated = on; });
}
result<void> Window::set_always_on_top(bool on) const {
    return with_window(impl_, [&](Window::Impl& w) { w.always_on_top = on; });
}
// Titles live in the options, so a change overwrites the one the window was built with.
result<void> Window::set_title(const std::string& title) const {
    return with_window(impl_, [&](Window::Impl& w) { w.options.title = title; });
}
result<PhysicalSize> Window::inner_size() const {
    return query(impl_, [](Window::Impl& w) { return w.inner; });
}
// The frame adds height and no width: an 800 by 600 window with a frame height of 30 measures 800
// by 630 outside.
result<PhysicalSize> Window::outer_size() const {
    return query(impl_, [](Window::Impl& w) {
        return PhysicalSize{w.inner.width, w.inner.height + w.frame_height};
    });
}
result<PhysicalPosition> Window::outer_position() const {
    return query(impl_, [](Window::Impl& w) { return w.position; });
}
// The size is stored as given and no resize event follows; a test that needs one emits it through
// the harness.
result<void> Window::set_inner_size(PhysicalSize size) const {
    return with_window(impl_, [&](Window::Impl& w) { w.inner = size; });
}
result<void> Window::set_outer_position(PhysicalPosition position) const {
    return with_window(impl_, [&](Window::Impl& w) { w.position = position; });
}
result<double> Window::scale_factor() const {
    return query(impl_, [](Window::Impl& w) { return w.scale; });
}
result<std::optional<Monitor>> Window::current_monitor() const {
    return query(impl_, [](Window::Impl& w) { return w.monitor; });
}

// Success means that the request was posted, not that the window closed. The posted work holds
// both records, so they outlive the handle that asked, and a handler that prevents the close
// leaves the window as it was.
result<void> Window::close() const {
    auto app = owner(*impl_);
    if (!app)
        return fail("the application is gone");
    auto w = impl_;
    App(app->shared.lock(), app).post([app, w] {
        WindowEvent event(WindowEventKind::close_requested);
        emit_event(app, w, event);
        if (!event.close_prevented())
            destroy_window(app, w);
    });
    return {};
}

// Skips the close request, so handlers cannot refuse. On the main thread the window is gone when
// this returns; from another thread it goes once the posted work has run.
result<void> Window::destroy() const {
    auto app = owner(*impl_);
    if (!app)
        return fail("the application is gone");
    auto w = impl_;
    App handle(app->shared.lock(), app);
    if (handle.on_main_thread())
        destroy_window(app, w);
    else
        handle.post([app, w] { destroy_window(app, w); });
    return {};
}

// With the application gone there is nothing left to report, so the listener is dropped silently.
void Window::listen(WindowEventListener listener) const {
    auto app = owner(*impl_);
    if (!app)
        return;
    std::lock_guard lock(app->mutex);
    impl_->listeners.push_back(std::move(listener));
}

// The inner function can fail by itself, so with_window yields a result inside a result; and_then
// flattens it, and the caller sees one error whether the window is closed or the web view lacks
// support.
result<bool> Window::is_playing_audio() const {
    return with_window(impl_,
                       [](Window::Impl& w) -> result<bool> {
                           if (w.media_unsupported)
                               return fail("the web view cannot tell whether it plays audio");
                           return w.playing_audio;
                       })
        .and_then([](result<bool> r) { return r; });
}
// Support is tested before the listener is stored, so a failed call leaves nothing registered.
result<void> Window::listen_audio(AudioListener listener) const {
    return with_window(impl_,
                       [&](Window::Impl& w) -> result<void> {
                           if (w.media_unsupported)
                               return fail("the web view cannot tell whether it plays audio");
                           w.audio_listeners.push_back(std::move(listener));
                           return {};
                       })
        .and_then([](result<void> r) { return r; });
}
result<void> Window::set_webview_visible(bool visible) const {
    return with_window(impl_, [&](Window::Impl& w) { w.webview_visible = visible; });
}
result<void> Window::set_memory_level(MemoryLevel level) const {
    return with_window(impl_,
                       [&](Window::Impl& w) -> result<void> {
                           if (w.memory_level_unsupported)
                               return fail("the web view has no memory target");
                           w.memory_level = level;
                           return {};
                       })
        .and_then([](result<void> r) { return r; });
}

result<void> Window::start_dragging() const {
    return with_window(impl_, [](Window::Impl& w) { ++w.drags; });
}
result<void> Window::set_background_color(Color color) const {
    return with_window(impl_, [&](Window::Impl& w) { w.options.background_color = color; });
}
result<void> Window::set_theme(bool dark) const {
    return with_window(impl_, [&](Window::Impl& w) { w.dark_theme = dark; });
}

// The work captures locals by reference, so it relies on run_on_main returning only after it is
// done. If the work does not run, the initial error is what the caller gets.
result<Window> WindowBuilder::build() const {
    result<Window> out = fail("not built");
    app_.run_on_main([&] {
        auto impl = app_.impl();
        std::lock_guard lock(impl->mutex);
        // Labels are the keys of the window map, and the lock is held from this test to the
        // insertion, so a label cannot be taken in between.
        if (impl->windows.count(options_.label)) {
            out = fail("a window with label `" + options_.label + "` already exists");
            return;
        }
        auto w = std::make_shared<Window::Impl>();
        w->app = impl;
        w->options = options_;
        w->url = options_.url;
        w->visible = options_.visible;
        // A window built hidden does not start focused, even if the options ask for focus.
        w->focused = options_.visible && options_.focused;
        w->decorated = options_.decorations;
        w->always_on_top = options_.always_on_top;
        auto size = options_.inner_size.value_or(LogicalSize{800, 600});
        // The first monitor sets the scale, or 1.0 without monitors. At 1.5 the default 800 by 600
        // logical size becomes 1200 by 900 physical pixels, and a position of 10, 20 becomes 15,
        // 30.
        w->scale = impl->monitors.empty() ? 1.0 : impl->monitors.front().scale_factor;
        w->inner = PhysicalSize{static_cast<std::uint32_t>(std::lround(size.width * w->scale)),
                                static_cast<std::uint32_t>(std::lround(size.height * w->scale))};
        if (options_.position)
            w->position =
                PhysicalPosition{static_cast<std::int32_t>(std::lround(options_.position->x * w->scale)),
                                 static_cast<std::int32_t>(std::lround(options_.position->y * w->scale))};
        if (!impl->monitors.empty())
            w->monitor = impl->monitors.front();
        impl->windows.emplace(options_.label, w);
        out = Window(w);
    });
    return out;
}

namespace fake {

// Windows copy their scale and monitor when they are built, so call this before building those
// that should see the new list.
void Harness::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(impl().mutex);
    impl().monitors = std::move(monitors);
}

// The run handler is stored before set-up runs, so events that set-up causes already reach it.
// Without a set-up function the start succeeds.
result<void> Harness::start(RunEventHandler on_run_event) {
    impl().on_run_event = std::move(on_run_event);
    auto& shared = *app_.shared();
    if (shared.setup)
        return shared.setup(app_);
    return {};
}

// Runs work until the queue is empty, including work queued by the work itself, and answers how
// many pieces ran. The mutex is released around each call, since the work may post or use windows.
std::size_t Harness::pump() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(impl().mutex);
            if (impl().queue.empty())
                return ran;
            fn = std::move(impl().queue.front());
            impl().queue.pop_front();
        }
        fn();
        ++ran;
    }
}

// The queue is run before every test of the condition, and the condition is tested at least once
// even with a zero timeout.
bool Harness::pump_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        if (condition())
            return true;
        std::unique_lock lock(impl().mutex);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Other threads may make the condition true without posting anything, so the wait is cut
        // into slices of at most 20 ms. With a timeout of 50 ms and an idle queue it wakes after
        // about 20, 40 and 50 ms.
        impl().cv.wait_until(
            lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
            [&] { return !impl().queue.empty(); });
    }
}

// Pumping straight away runs the posted close, so on return the window is gone unless a handler
// prevented it.
void Harness::user_close(const std::string& label) {
    if (auto w = window(label)) {
        (void)Window(w).close();
        pump();
    }
}

void Harness::emit(const std::string& label, WindowEventKind kind) {
    if (auto w = window(label)) {
        // A destroyed event has to go with real removal, or the window would still be registered
        // and alive. Other kinds just notify: emitting a close request here closes nothing.
        if (kind == WindowEventKind::destroyed) {
            destroy_window(app_.impl(), w);
            return;
        }
        emit_event(app_.impl(), w, WindowEvent(kind));
    }
}

// The address is updated first, so a handler that reads it sees the new page. Both phases are
// reported back to back, and the load is not added to the window's navigations.
void Harness::page_load(const std::string& label, const std::string& url) {
    auto w = window(label);
    if (!w)
        return;
    {
        std::lock_guard lock(impl().mutex);
        w->url = url;
    }
    if (w->options.on_page_load) {
        w->options.on_page_load(Window(w), url, PageLoadPhase::started);
        w->options.on_page_load(Window(w), url, PageLoadPhase::finished);
    }
}

void Harness::second_launch(const std::vector<std::string>& args, const std::string& cwd) {
    auto& shared = *app_.shared();
    if (shared.on_second_instance)
        shared.on_second_instance(app_, args, cwd);
}

void Harness::shortcut(const std::string& key, bool pressed) {
    auto& shared = *app_.shared();
    if (shared.on_shortcut)
        shared.on_shortcut(app_, key, pressed);
}

// Listeners hear changes only: setting the same value twice notifies them once. They get no
// argument, so the new value is stored first for them to query.
void Harness::set_playing_audio(const std::string& label, bool playing) {
    auto w = window(label);
    if (!w)
        return;
    std::vector<Window::AudioListener> listeners;
    {
        std::lock_guard lock(impl().mutex);
        if (w->playing_audio == playing)
            return;
        w->playing_audio = playing;
        listeners = w->audio_listeners;
    }
    for (auto& l : listeners)
        l();
}

// Finds registered windows only; a destroyed one gives null even while handles to it remain.
std::shared_ptr<Window::Impl> Harness::window(const std::string& label) {
    std::lock_guard lock(impl().mutex);
    auto it = impl().windows.find(label);
    return it == impl().windows.end() ? nullptr : it->second;
}

std::optional<int> Harness::exit_code() const {
    std::lock_guard lock(app_.impl()->mutex);
    return app_.impl()->exit_code;
}

} // namespace fake
} // namespace quib::fw
