#pragma once
// Self-update: what window handling asks of it.
#include "framework/app.hpp"
#include "updates/updates_state.hpp"

namespace quib {

// Drops the page that follows the update state when the main window goes away.
void forget_update_page(const fw::App& app);

} // namespace quib
