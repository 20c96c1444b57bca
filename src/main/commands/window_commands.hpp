#pragma once
// The window commands' parts that more than one body, and their tests, need.
#include "common/result.hpp"
#include "framework/invoke.hpp"
#include "framework/types.hpp"
#include "framework/url.hpp"
#include "framework/window.hpp"
#include "main/commands/args.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quib::windows {

inline constexpr fw::Color dark_background{18, 11, 30, 255};
inline constexpr fw::Color light_background{246, 235, 255, 255};

// The floating player's address for a room: LOCAL_ORIGIN + "/" + the id as one path segment, so
// that no character of the id can add segments, a query or a fragment.
[[nodiscard]] result<fw::Url> floating_address(std::string_view room_id);

bool window_action_allowed(commands::WindowAction action, std::string_view label);
// The action's own result: none for the actions that answer null.
[[nodiscard]] result<std::optional<bool>> perform_window_action(commands::WindowAction action,
                                                                const fw::Window& window);

// Makes the tray panel's page follow the main page's theme.
std::string tray_theme_script(bool dark);

} // namespace quib::windows
