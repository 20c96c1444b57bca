/*
 * Stops cast discovery for one label, or does nothing without Cast state.
 */
#include "cast/cast.hpp"

#include "cast/discovery.hpp"

namespace quib {

void stop_cast_discovery(const fw::App& app, const std::string& label) {
    if (auto cast = app.try_state<Cast>())
        cast::stop_cast_discovery(*cast, label);
}

} // namespace quib
