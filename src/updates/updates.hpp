#pragma once
// Self-update: what window handling asks of it.
#include "framework/app.hpp"
#include "updates/updates_state.hpp"

namespace quib {

// The main window went away: drops its page's state channel and stops the periodic checks.
void forget_update_page(const fw::App& app);

} // namespace quib
