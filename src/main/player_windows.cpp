/*
 * Builds, finds and raises the two player windows. open_main_window moves to a blocking thread,
 * takes WINDOW_CREATION_LOCK and runs the check and the build on the event-loop thread. The main
 * window starts hidden and is shown by its page or, failing that, by a timer. When its page has
 * loaded, on_page_load sends the commands that were queued while there was no window.
 */
#include "main/player_windows.hpp"

#include "cast/cast.hpp"
#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "framework/window_builder.hpp"
#include "main/background.hpp"
#include "main/constants.hpp"
#include "main/navigation.hpp"
#include "main/now_playing.hpp"
#include "main/page_bridge.hpp"
#include "main/page_events.hpp"

#include <cstdio>

namespace quib {

std::mutex WINDOW_CREATION_LOCK;

namespace {

constexpr fw::Color background{0x12, 0x0B, 0x1E, 0xFF};

// Waits, then shows the main window with the system's decorations unless its page showed it.
void show_main_window_fallback(const fw::App& app, const fw::Window& window) {
    app.timers().after(show_fallback_delay, [app, window] {
        // The timer's callback only posts the work, so the window is queried and changed in the
        // application's own queue.
        app.post([window] {
            auto visible = window.is_visible();
            // A failed query is treated like a visible window: nothing is changed.
            if (!visible || *visible)
                return;
            (void)window.set_decorations(true);
            (void)window.show();
        });
    });
}

} // namespace

[[nodiscard]] result<fw::Window> build_player_window(const fw::App& app, const std::string& label,
                                                     const std::string& route) {
    const bool floating = label == "floating";
    // Plain concatenation, so the route must begin with "/"; without it the text would run into
    // the origin's host or port.
    std::string address = std::string(LOCAL_ORIGIN) + route;

    fw::WindowBuilder builder(app, label, address);
    builder.title(floating ? "Quib Player" : "Quib")
        .user_agent(floating ? std::string(base_user_agent) + " QuibFloating" : std::string(base_user_agent))
        .initialization_script(page_bridge_script())
        .background_color(background)
        .on_new_window([app](const std::string& url) { on_new_window(app, url); })
        .on_navigation([app](const std::string& url) { return on_navigation(app, url); })
        .on_page_load([app, floating](const fw::Window& w, const std::string& url, fw::PageLoadPhase phase) {
            on_page_load(app, floating, w, url, phase);
        });

    if (floating) {
        builder.inner_size(480, 314)
            .min_inner_size(356, 244)
            .decorations(false)
            .shadow(true)
            .always_on_top(true)
            .visible_on_all_workspaces(true)
            .maximizable(false)
            .minimizable(false)
            .focused(false);
        // Puts the window 24 units from the work area's right and bottom edges. The area is
        // divided by the scale factor because the position is in the same logical units as the
        // size: a 3840 x 2160 area at 0,0 with scale 2 gives x = 1920 - 480 - 24 = 1416 and y =
        // 1080 - 314 - 24 = 742. Without a monitor no position is set.
        if (auto monitor = app.primary_monitor(); monitor && *monitor) {
            const auto& area = (*monitor)->work_area;
            const double s = (*monitor)->scale_factor;
            builder.position((area.x + static_cast<double>(area.width)) / s - 480 - 24,
                             (area.y + static_cast<double>(area.height)) / s - 314 - 24);
        }
        return builder.build();
    }

    builder.inner_size(1360, 880).min_inner_size(900, 600).visible(false).decorations(false).shadow(true);
    auto window = builder.build();
    // The steps below need a real window, so a failed build returns before the trackers and the
    // fallback timer are set up.
    if (!window)
        return window;
    fit_main_to_work_area(*window);
    watch_document_audio(app, *window);
    track_main_minimized(app, *window);
    show_main_window_fallback(app, *window);
    return window;
}

void fit_main_to_work_area(const fw::Window& window) {
    auto maximized = window.is_maximized();
    auto fullscreen = window.is_fullscreen();
    // A maximized or fullscreen window has its size from the system. A failed query also leaves
    // the window alone.
    if (!maximized || !fullscreen || *maximized || *fullscreen)
        return;
    auto monitor = window.current_monitor();
    auto inner = window.inner_size();
    auto outer = window.outer_size();
    auto position = window.outer_position();
    if (!monitor || !*monitor || !inner || !outer || !position)
        return;
    const auto& area = (*monitor)->work_area;
    // Only the height is fitted; the width and the horizontal position stay as they are.
    if (outer->height <= area.height)
        return;
    // The size is set without the frame, so the frame's height is taken off first: outer 908 and
    // inner 880 give a frame of 28, and a work area of 800 then gives an inner height of 772. The
    // signed 64-bit type keeps the subtractions from wrapping, and the clamp at 0 keeps the later
    // cast valid.
    const std::int64_t frame = std::max<std::int64_t>(0, std::int64_t(outer->height) - inner->height);
    const std::int64_t height = std::max<std::int64_t>(0, std::int64_t(area.height) - frame);
    (void)window.set_inner_size({inner->width, static_cast<std::uint32_t>(height)});
    (void)window.set_outer_position({position->x, area.y});
}

void on_page_load(const fw::App& app, bool floating, const fw::Window& window, const std::string&,
                  fw::PageLoadPhase phase) {
    // A new load replaces the page, so the Cast discovery tied to this window's label is stopped
    // for both kinds of window.
    if (phase == fw::PageLoadPhase::started) {
        stop_cast_discovery(app, window.label());
        if (!floating)
            set_idle_memory_target(window, MemoryLevel::normal);
        return;
    }
    // The queue belongs to the main window; a floating page that finishes loading must not empty
    // it.
    if (floating)
        return;
    auto& pending = app.state<PendingCommands>();
    // Held from the first dispatch to the clear, so a command pushed meanwhile waits for the lock
    // instead of being cleared unsent.
    std::lock_guard lock(pending.mutex);
    for (const auto& text : pending.texts)
        dispatch_page_command(window, text);
    pending.texts.clear();
}

// Commands, focus and now-playing lookups share this choice, so they agree on one window when both
// exist.
std::optional<fw::Window> player_window(const fw::App& app) {
    if (auto w = app.get_window("floating"))
        return w;
    return app.get_window("main");
}

void focus_player_window(const fw::App& app) {
    auto w = player_window(app);
    if (!w) {
        open_main_window(app, std::nullopt);
        return;
    }
    (void)w->unminimize();
    (void)w->show();
    (void)w->set_focus();
}

std::shared_ptr<const NowPlaying> player_now_playing(const fw::App& app) {
    auto w = player_window(app);
    if (!w)
        return nullptr;
    auto report = now_playing_of(app, w->label());
    // A report without a room counts as nothing playing.
    return report && report->roomId ? report : nullptr;
}

void open_main_window(const fw::App& app, std::optional<std::string> route) {
    // The task waits for the lock and for run_on_main, which would hold up the caller's thread.
    // The route is moved in because the caller's copy is gone by the time the task runs.
    app.runtime().spawn_blocking([app, route = std::move(route)] {
        std::lock_guard lock(WINDOW_CREATION_LOCK);
        // The check and the build both happen on the event-loop thread, so a label never exists twice.
        std::optional<fw::Window> existing;
        // A result has no empty state, so it starts as a failure with no text; tried_build tells
        // whether it holds a real outcome.
        result<fw::Window> built = fail("");
        bool tried_build = false;
        // The lambda writes to this task's locals by reference, and they are read straight after,
        // so the call must have finished when it returns.
        app.run_on_main([&] {
            existing = app.get_window("main");
            if (!existing) {
                tried_build = true;
                built = build_player_window(app, "main", route.value_or(std::string(default_route)));
            }
        });
        if (tried_build) {
            if (!built)
                std::fprintf(stderr, "Failed to open Quib: %s\n", built.error().message.c_str());
            // A new window needs no raising: it already has its route and stays hidden until its
            // page or the fallback shows it.
            return;
        }
        // Without a route the existing window is raised on the page it already shows; the default
        // route is for new windows.
        if (route)
            (void)existing->navigate(std::string(LOCAL_ORIGIN) + *route);
        (void)existing->unminimize();
        (void)existing->show();
        (void)existing->set_focus();
    });
}

} // namespace quib
