#pragma once
// What the role entries of a window menu do to their window, the same on every backend.
#include "framework/app.hpp"
#include "framework/menu.hpp"

namespace quib::fw::detail {

// Carries out a role that acts on the window or the application; false for the editing roles,
// which belong to the backend's web view.
bool perform_window_role(const App& app, const Window& window, MenuRole role);

} // namespace quib::fw::detail
