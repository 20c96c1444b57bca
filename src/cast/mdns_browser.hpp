#pragma once
// The mDNS browser: UDP multicast on port 5353 over IPv4 and IPv6 on every interface that is up
// (loopback included), on a thread of its own. It asks for one service type with growing pauses,
// keeps the record cache and reports services as they resolve and go.
#include "cast/mdns_cache.hpp"
#include "common/result.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quib::mdns {

using BrowseSink = std::function<void(BrowseEvent event)>;

// What discovery needs of a browser; tests stand in for it.
class Browser {
public:
    virtual ~Browser() = default;
    // Starts browsing; the sink is called on the browser's own thread, one event at a time.
    virtual result<void> browse(const std::string& service_type, BrowseSink sink) = 0;
    // Stops the thread; no event is delivered once it returns. Safe to call more than once.
    virtual void shutdown() = 0;
    // Someone asks for the services again: query promptly, whatever the back-off had reached.
    virtual void ask_again() {}
};

struct BrowserOptions {
    std::uint16_t port = mdns_port;
    // Tests browse on the loopback interface alone, so that nothing they send leaves the machine.
    bool loopback_only = false;
    BrowseLimits limits;
};

// Opens the sockets; fails with the system's text when neither IPv4 nor IPv6 can listen.
result<std::unique_ptr<Browser>> create_browser(BrowserOptions options = {});

} // namespace quib::mdns
