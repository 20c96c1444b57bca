#pragma once
// The main window in the background: while it is minimised or its user is idle its web view may
// save memory, and while it is minimised its web view counts as hidden unless hiding it could
// stall what plays. The floating window and the tray panel are never touched.
#include "framework/app.hpp"

namespace quib {

using MemoryLevel = fw::Window::MemoryLevel;

// Taken when an event arrives and carried, by value, to the step that applies it.
struct BackgroundMode {
    bool minimized = false;
    bool playing = false;    // the main page's report says it plays
    bool muted = false;      // the main page's report has volume 0
    bool set_memory = false; // the memory level follows `minimized` too
};

// The page's idle reports and page-load starts; a minimised window keeps the level minimising set.
void set_idle_memory_target(const fw::Window& window, MemoryLevel level);
// Re-evaluates the visibility of a minimised main window; any other window is left alone.
void refresh_background_mode(const fw::App& app, const fw::Window& window);
void update_background_mode(const fw::App& app, const fw::Window& window, bool minimized, bool set_memory);
void apply_background_mode(const fw::Window& window, const BackgroundMode& mode);

// Installed once on the main window when it is built; failures leave the window without them.
void watch_document_audio(const fw::App& app, const fw::Window& window);
void track_main_minimized(const fw::App& app, const fw::Window& window);
void on_document_audio_changed(const fw::App& app);

} // namespace quib
