#include "main/background.hpp"

#include "main/now_playing.hpp"
#include "main/shared_state.hpp"

#include <memory>
#include <mutex>

namespace quib {

void set_idle_memory_target(const fw::Window& window, MemoryLevel level) {
    auto minimized = window.is_minimized();
    if (!minimized || *minimized)
        return;
    (void)window.set_memory_level(level);
}

void refresh_background_mode(const fw::App& app, const fw::Window& window) {
    if (window.label() != "main")
        return;
    auto minimized = window.is_minimized();
    if (!minimized || !*minimized)
        return;
    // The level that minimising set stays.
    update_background_mode(app, window, true, false);
}

void update_background_mode(const fw::App& app, const fw::Window& window, bool minimized, bool set_memory) {
    BackgroundMode mode{minimized, false, false, set_memory};
    if (auto report = now_playing_of(app, "main")) {
        mode.playing = report->isPlaying;
        mode.muted = report->volume == 0;
    }
    // A step of its own, after whatever event or command brought us here.
    app.post([window, mode] { apply_background_mode(window, mode); });
}

void apply_background_mode(const fw::Window& window, const BackgroundMode& mode) {
    if (!window.exists())
        return;
    bool visible = !mode.minimized;
    if (mode.minimized && mode.playing) {
        // A hidden page that is meant to play but makes no sound (buffering, or volume 0) may be
        // suspended by its engine; keep it shown until it is audible.
        auto audible = window.is_playing_audio();
        const bool silent = !audible || !*audible;
        visible = silent || mode.muted;
    }
    (void)window.set_webview_visible(visible);
    if (mode.set_memory)
        (void)window.set_memory_level(mode.minimized ? MemoryLevel::low : MemoryLevel::normal);
}

void watch_document_audio(const fw::App& app, const fw::Window& window) {
    (void)window.listen_audio([app] { on_document_audio_changed(app); });
}

void on_document_audio_changed(const fw::App& app) {
    if (auto main = app.get_window("main"))
        refresh_background_mode(app, *main);
}

void track_main_minimized(const fw::App& app, const fw::Window& window) {
    // The listener lives in the window's own record: a weak reference keeps it from holding it.
    std::weak_ptr<fw::Window::Impl> weak = window.impl();
    auto last_minimized = std::make_shared<bool>(false);
    window.listen([app, weak, last_minimized](const fw::WindowEvent& event) {
        // Minimising reaches us as a resize on some window systems and as its own event on others.
        const auto kind = event.kind();
        if (kind != fw::WindowEventKind::resized && kind != fw::WindowEventKind::minimized &&
            kind != fw::WindowEventKind::unminimized)
            return;
        auto impl = weak.lock();
        if (!impl)
            return;
        fw::Window window(impl);
        auto minimized = window.is_minimized();
        if (!minimized || *minimized == *last_minimized)
            return;
        *last_minimized = *minimized;
        update_background_mode(app, window, *minimized, true);
    });
}

} // namespace quib
