#pragma once
// The time limits and the receiver application of a Cast session. The program uses the defaults;
// tests shorten the limits.
#include "quib/build_config.hpp"

#include <chrono>
#include <string>

namespace quib::cast {

struct CastSessionOptions {
    std::string app_id = std::string(build::cast_app_id);
    std::chrono::milliseconds connect_limit{5'000};
    std::chrono::milliseconds handshake_limit{20'000};
    std::chrono::milliseconds write_limit{20'000};
    std::chrono::milliseconds shutdown_limit{20'000};
    std::chrono::milliseconds heartbeat{5'000};
    std::chrono::milliseconds silence_limit{20'000};
    std::chrono::milliseconds start_limit{20'000}; // how long cast_connect waits for the start
};

} // namespace quib::cast
