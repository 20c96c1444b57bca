#pragma once
// The Cast sender's shared record: the session slot and the discovery slot, each with its lock
// (the discovery lock is always taken before the discovery state's own), the session counter, and
// how browsing and sessions reach the network, which tests replace.
#include "cast/mdns_browser.hpp"
#include "cast/session_options.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace quib {

namespace cast {
struct ActiveCastSession;
struct CastDiscovery;
} // namespace cast

struct Cast {
    std::mutex session_mutex;
    std::shared_ptr<cast::ActiveCastSession> session;
    std::mutex discovery_mutex;
    std::shared_ptr<cast::CastDiscovery> discovery;
    std::atomic<std::uint64_t> session_counter{0};

    std::function<result<std::unique_ptr<mdns::Browser>>()> make_browser = [] {
        return mdns::create_browser();
    };
    cast::CastSessionOptions session_options;
};

} // namespace quib
