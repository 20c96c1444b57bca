#pragma once
// What the player windows may load, and the ways a page opens something outside the program.
#include "common/result.hpp"
#include "framework/app.hpp"

#include <string>
#include <string_view>

namespace quib {

// YouTube, Google and SoundCloud hosts whose HTTPS pages the player windows load themselves.
bool is_trusted_media_host(std::string_view host);
// The tray panel's page: LOCAL_ORIGIN with the path "/tray.html", any query and fragment.
bool is_tray_page(std::string_view url);

// Links to other pages never open in the program: web addresses go to the system's browser.
bool navigation_allowed(const fw::App& app, const std::string& url);
// The player windows' navigation and new-window handlers.
bool on_navigation(const fw::App& app, const std::string& url);
void on_new_window(const fw::App& app, const std::string& url);

// Hands a page's web or mail address to the system; the page's command `open_external`.
[[nodiscard]] result<void> open_external(const fw::App& app, const fw::Window& window,
                                         const std::string& url);
// Hands a context menu's share link to the system.
[[nodiscard]] result<void> open_https_link(const fw::App& app, const fw::Window& window,
                                           const std::string& url);
// The command `accessibility`: the system's accessibility settings.
[[nodiscard]] result<void> open_accessibility_settings(const fw::App& app, const fw::Window& window);

} // namespace quib
