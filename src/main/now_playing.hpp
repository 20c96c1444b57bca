#pragma once
// Now-playing reports: each player page's latest `NowPlaying`, kept by window label in
// `NowPlayingStates`, and the effects of a changed report.
#include "framework/app.hpp"
#include "main/shared_state.hpp"

#include <memory>
#include <string>

namespace quib {

// The window's latest report, or none; the lock is held only for the lookup.
std::shared_ptr<const NowPlaying> now_playing_of(const fw::App& app, const std::string& label);
// Stores the window's report unless it equals the stored one; a changed report then refreshes the
// main window's background mode, the application menu and the tray. True when it changed.
bool report_now_playing(const fw::App& app, const fw::Window& window, const NowPlaying& record);

} // namespace quib
