#pragma once
// One HTTPS GET with libcurl, run to its end on the calling thread (the updater calls it on a
// blocking thread, never on a worker of the runtime). Only https is spoken, redirects included;
// the whole request has one time limit; the body is collected in memory up to a cap.
#include "common/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quib::fw {

struct FetchOptions {
    std::chrono::milliseconds limit{20'000}; // from the first byte sent to the last received
    std::size_t max_body = 0;                // a longer body fails the request
    std::string extra_ca_file;               // trusted besides the system store; empty for none
    // After each chunk of a 2xx answer's body: its length and the answer's Content-Length, if any.
    std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk;
};

struct FetchAnswer {
    long status = 0;
    std::string body; // only for 2xx answers
};

// A status other than 2xx is an answer, not a failure; a failure is the lower layer's text.
[[nodiscard]] result<FetchAnswer> https_get(const std::string& url, const FetchOptions& options);

} // namespace quib::fw
