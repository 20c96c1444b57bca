#pragma once
// The Cast sender: what window handling asks of it.
#include "cast/cast_state.hpp"
#include "framework/app.hpp"

#include <string>

namespace quib {

// Ends the device discovery that the window `label` started.
void stop_cast_discovery(const fw::App& app, const std::string& label);

} // namespace quib
