// The mDNS response parser and the record cache behind it: every packet that reaches port 5353 on
// the local network.
#include "cast/mdns_cache.hpp"
#include "check.hpp"

#include <chrono>

using namespace quib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> packet(data, size);
    if (auto message = mdns::parse_message(packet)) {
        for (const auto& r : message->records) {
            FUZZ_CHECK(!r.name.empty() && r.name.back() == '.');
            FUZZ_CHECK(r.name.size() <= 255 * 2);
        }
    }
    // The same bytes twice, then time running out: the cache stays within its limits and ends
    // with nothing resolved.
    const auto t0 = mdns::Time{} + std::chrono::hours(1);
    mdns::ServiceCache cache("_googlecast._tcp.local.", t0, mdns::BrowseLimits{16});
    (void)cache.on_packet(packet, mdns::mdns_port, 1, t0);
    (void)cache.on_packet(packet, mdns::mdns_port, 2, t0 + std::chrono::seconds(2));
    FUZZ_CHECK(cache.record_count() <= 16);
    cache.ask_again(t0 + std::chrono::seconds(2));
    FUZZ_CHECK(cache.next_wakeup() <= t0 + std::chrono::seconds(3));
    (void)cache.due_queries(t0 + std::chrono::seconds(3));
    for (const auto& e : cache.on_time(t0 + std::chrono::hours(3)))
        FUZZ_CHECK(e.kind == mdns::BrowseEvent::Kind::removed);
    FUZZ_CHECK(cache.record_count() == 0);
    return 0;
}
