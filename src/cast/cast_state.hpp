#pragma once
// The Cast sender's shared record: the session slot and the discovery slot, each with its lock.
#include <memory>
#include <mutex>

namespace quib {

struct ActiveCastSession;
struct CastDiscovery;

struct Cast {
    std::mutex session_mutex;
    std::shared_ptr<ActiveCastSession> session;
    std::mutex discovery_mutex;
    std::shared_ptr<CastDiscovery> discovery;
};

} // namespace quib
