#pragma once
// The player windows: the main window and the floating mini-player, built by one operation, and
// the small operations by which the rest of the program finds, raises or opens them.
#include "common/result.hpp"
#include "framework/app.hpp"
#include "main/shared_state.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quib {

// Held while a blocking task opens or raises the main window or opens the tray panel.
extern std::mutex WINDOW_CREATION_LOCK;

// Builds the player window of the label ("floating", or the main window for any other label) at
// LOCAL_ORIGIN + route. The caller makes sure no window of the label exists.
[[nodiscard]] result<fw::Window> build_player_window(const fw::App& app, const std::string& label,
                                                     const std::string& route);
// "floating" if it exists, else "main", else none.
std::optional<fw::Window> player_window(const fw::App& app);
void focus_player_window(const fw::App& app);
std::shared_ptr<const NowPlaying> player_now_playing(const fw::App& app);
// Opens the main window at the route (default "/library") or raises it, on a blocking thread;
// returns at once.
void open_main_window(const fw::App& app, std::optional<std::string> route);
// Shrinks the main window to the height of its monitor's work area when it does not fit.
void fit_main_to_work_area(const fw::Window& window);
void on_page_load(const fw::App& app, bool floating, const fw::Window& window, const std::string& url,
                  fw::PageLoadPhase phase);

inline constexpr std::chrono::milliseconds show_fallback_delay{2000};

} // namespace quib
