#pragma once
// The browsing half of mDNS without sockets: the record cache with its TTLs, goodbyes and
// cache-flush rule, the services of one type that its records resolve, and the queries to send and
// when. The browser's thread feeds it packets and the time; tests feed it both by hand.
#include "cast/mdns_packet.hpp"

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quib::mdns {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

inline constexpr std::uint16_t mdns_port = 5353;

struct ServiceAddress {
    boost::asio::ip::address address;
    // The interface the record came in on: a link-local IPv6 address is reachable only through it.
    std::uint32_t interface = 0;
    bool operator==(const ServiceAddress&) const = default;
};

// A service instance with its host, port, TXT strings and every address of its host, in the order
// in which they were first received.
struct ResolvedService {
    std::string full_name;
    std::string host;
    std::uint16_t port = 0;
    std::vector<std::string> txt;
    std::vector<ServiceAddress> addresses;
    bool operator==(const ResolvedService&) const = default;
};

struct BrowseEvent {
    enum class Kind { resolved, removed };
    Kind kind;
    ResolvedService service; // only `full_name` for a removal
};

struct BrowseLimits {
    std::size_t max_records = 512;
    std::chrono::seconds max_ttl{4500};
    std::chrono::seconds first_query_interval{1};
    std::chrono::seconds max_query_interval{3600};
};

class ServiceCache {
public:
    // `port`: the one port that answers may come from (5353 but in tests).
    ServiceCache(const std::string& service_type, Time now, BrowseLimits limits = {},
                 std::uint16_t port = mdns_port);

    // A packet from the network. Only responses from the mDNS port count.
    std::vector<BrowseEvent> on_packet(std::span<const std::uint8_t> packet, std::uint16_t source_port,
                                       std::uint32_t interface, Time now);
    // Records whose time has run out go.
    std::vector<BrowseEvent> on_time(Time now);
    // The questions due now; asking them moves their next time on.
    std::vector<Question> due_queries(Time now);
    // Someone wants the services now: the back-off starts over and the type is asked for again
    // promptly, though never sooner than a second after the last time.
    void ask_again(Time now);
    // When on_time or due_queries next has something to do.
    Time next_wakeup() const;
    std::size_t record_count() const { return entries_.size(); }

private:
    struct Entry {
        Record record;
        std::uint32_t interface = 0;
        Time received;
        Time expires;
        std::uint64_t order = 0;
        bool refresh_asked = false;
        std::uint64_t packet = 0; // the packet that stored it last
    };
    struct Asking {
        Time next;
        std::chrono::seconds interval;
        Time sent{};
    };

    void store(const Record& record, std::uint32_t interface, Time now, std::vector<std::string>& keys);
    void make_room(Time now);
    bool shown(const Entry& e) const;
    std::vector<BrowseEvent> publish();
    std::map<std::string, ResolvedService> resolve() const;
    std::vector<Question> missing() const;
    Time refresh_time(const Entry& e) const;

    std::string service_type_;
    BrowseLimits limits_;
    std::uint16_t port_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, ResolvedService> published_;
    std::set<std::string> published_hosts_;
    std::uint64_t next_order_ = 0;
    std::uint64_t packet_ = 0;
    Asking browse_;
    std::map<std::string, Asking> asking_; // missing records, by question
};

} // namespace quib::mdns
