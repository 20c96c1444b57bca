#include "cast/mdns_cache.hpp"

#include <algorithm>
#include <set>

namespace quib::mdns {
namespace {

// Identifies a record by owner, type and data, so a repeated announcement refreshes its entry.
std::string entry_key(const Record& r) {
    // NUL bytes divide the parts of the key. The interface and TTL stay out of it, so the same
    // record heard on another interface or with a new lifetime updates one entry.
    std::string key = lower_name(r.name);
    key += '\0';
    key += std::to_string(r.type);
    key += '\0';
    switch (r.type) {
    case type_ptr:
        key += lower_name(r.target);
        break;
    case type_srv:
        // The port is part of the identity: a service that moves to another port gets a second
        // entry, and the old one stays until a flush, a goodbye or its expiry.
        key += lower_name(r.target) + ':' + std::to_string(r.port);
        break;
    case type_txt:
        for (const auto& s : r.txt) {
            // The length prefix keeps string boundaries apart: "ab","c" gives 2:ab1:c, while
            // "a","bc" gives 1:a2:bc.
            key += std::to_string(s.size()) + ':';
            key += s;
        }
        break;
    case type_a:
        key.append(reinterpret_cast<const char*>(r.address.data()), 4);
        break;
    case type_aaaa:
        key.append(reinterpret_cast<const char*>(r.address.data()), 16);
        break;
    }
    return key;
}

std::string owner_type(std::string_view name, std::uint16_t type) {
    // Names the whole set of records that share an owner and type, which is the unit a cache-flush
    // replaces.
    return lower_name(name) + '\0' + std::to_string(type);
}

std::string question_key(const Question& q) {
    return owner_type(q.name, q.type);
}

boost::asio::ip::address address_of(const Record& r) {
    if (r.type == type_a)
        return boost::asio::ip::address_v4({r.address[0], r.address[1], r.address[2], r.address[3]});
    // Reached for AAAA alone, as resolve filters the types first. The address carries no scope id;
    // the interface travels beside it in ServiceAddress.
    return boost::asio::ip::address_v6(r.address);
}

} // namespace

// The browse question is due at `now`, so the first due_queries call asks it without waiting.
ServiceCache::ServiceCache(const std::string& service_type, Time now, BrowseLimits limits, std::uint16_t port)
    : service_type_(lower_name(service_type)), limits_(limits),
      port_(port), browse_{now, limits.first_query_interval} {}

std::vector<BrowseEvent> ServiceCache::on_packet(std::span<const std::uint8_t> packet,
                                                 std::uint16_t source_port, std::uint32_t interface,
                                                 Time now) {
    // Answers from any other port are not mDNS responses (RFC 6762, 6) and may be spoofed.
    if (source_port != port_)
        return {};
    auto message = parse_message(packet);
    if (!message || !message->response() || (message->flags & 0x780F))
        return {};
    ++packet_;
    std::vector<std::string> keys;
    std::set<std::string> flushed;
    for (const auto& record : message->records) {
        if (record.rclass != class_in)
            continue;
        store(record, interface, now, keys);
        if (record.cache_flush && record.ttl > 0)
            flushed.insert(owner_type(record.name, record.type));
    }
    // Cache-flush: older records of the same name and type are stale, but those received within the
    // last second belong to the same announcement (RFC 6762, 10.2).
    if (!flushed.empty()) {
        const std::set<std::string> fresh(keys.begin(), keys.end());
        for (auto it = entries_.begin(); it != entries_.end();) {
            const auto& r = it->second.record;
            if (flushed.count(owner_type(r.name, r.type)) && !fresh.count(it->first) &&
                now - it->second.received > std::chrono::seconds(1))
                it = entries_.erase(it);
            else
                ++it;
        }
    }
    return publish();
}

void ServiceCache::store(const Record& record, std::uint32_t interface, Time now,
                         std::vector<std::string>& keys) {
    auto key = entry_key(record);
    if (record.ttl == 0) {
        // A goodbye.
        entries_.erase(key);
        return;
    }
    const auto ttl = std::min<std::chrono::seconds>(std::chrono::seconds(record.ttl), limits_.max_ttl);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (entries_.size() >= limits_.max_records)
            make_room(now);
        // A packet with more records than the cache holds keeps only its first ones.
        if (entries_.size() >= limits_.max_records)
            return;
        it = entries_.emplace(key, Entry{record, interface, now, now, next_order_++, false, packet_}).first;
    }
    auto& e = it->second;
    e.record = record;
    e.interface = interface;
    e.received = now;
    e.expires = now + ttl;
    e.refresh_asked = false;
    e.packet = packet_;
    keys.push_back(std::move(key));
}

// A burst of records, however long-lived, must not push out a device that pages show: records of
// services that nobody is shown go first, the least recently received of them first. When every
// record is shown, the newest service gives way, so the ones known longest stay; a service that
// loses a record is asked for again at once. The packet being stored never evicts itself.
void ServiceCache::make_room(Time now) {
    auto victim = entries_.end();
    bool victim_shown = false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        const auto& e = it->second;
        if (e.packet == packet_)
            continue;
        const bool s = shown(e);
        if (victim == entries_.end() || (!s && victim_shown)) {
            victim = it;
            victim_shown = s;
            continue;
        }
        if (s != victim_shown)
            continue;
        const auto& v = victim->second;
        if (s ? e.order > v.order
              : e.received < v.received || (e.received == v.received && e.order < v.order))
            victim = it;
    }
    if (victim == entries_.end())
        return;
    entries_.erase(victim);
    if (victim_shown)
        ask_again(now);
}

bool ServiceCache::shown(const Entry& e) const {
    const auto& r = e.record;
    switch (r.type) {
    case type_ptr:
        return same_name(r.name, service_type_) && published_.count(lower_name(r.target));
    case type_srv:
    case type_txt:
        return published_.count(lower_name(r.name)) > 0;
    case type_a:
    case type_aaaa:
        return published_hosts_.count(lower_name(r.name)) > 0;
    }
    return false;
}

void ServiceCache::ask_again(Time now) {
    // RFC 6762, 5.2: at least a second between two queries for the same thing.
    browse_.next = std::min(browse_.next, std::max(now, browse_.sent + std::chrono::seconds(1)));
    browse_.interval = limits_.first_query_interval;
    for (auto& [key, a] : asking_) {
        a.next = std::min(a.next, std::max(now, a.sent + std::chrono::seconds(1)));
        a.interval = limits_.first_query_interval;
    }
}

std::vector<BrowseEvent> ServiceCache::on_time(Time now) {
    bool removed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A record is gone at its expiry instant, not after it, so waking exactly at next_wakeup's
        // time finds it due.
        if (it->second.expires <= now) {
            it = entries_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed ? publish() : std::vector<BrowseEvent>{};
}

std::map<std::string, ResolvedService> ServiceCache::resolve() const {
    // Builds the services from scratch, keyed by folded instance name. Each PTR of the browsed
    // type leads to an SRV and a TXT owned by its target, and the SRV's host leads to the
    // addresses.
    std::map<std::string, ResolvedService> out;
    std::vector<const Entry*> sorted;
    for (const auto& [key, e] : entries_)
        sorted.push_back(&e);
    // The map is sorted by key, so arrival order has to be restored before addresses are listed
    // and the first SRV is chosen.
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry* a, const Entry* b) { return a->order < b->order; });
    for (const Entry* p : sorted) {
        const auto& r = p->record;
        if (r.type != type_ptr || lower_name(r.name) != service_type_)
            continue;
        const auto instance = lower_name(r.target);
        if (out.count(instance))
            continue;
        const Entry* srv = nullptr;
        const Entry* txt = nullptr;
        for (const Entry* q : sorted) {
            if (!same_name(q->record.name, instance))
                continue;
            if (q->record.type == type_srv && !srv)
                srv = q;
            // The latest TXT wins: a device that changes its name announces a new one.
            if (q->record.type == type_txt && (!txt || q->received > txt->received))
                txt = q;
        }
        // An instance lacking an SRV, a TXT or an address is left out. If it was published before,
        // publish then reports it as removed.
        if (!srv || !txt)
            continue;
        ResolvedService service;
        service.full_name = instance;
        service.host = lower_name(srv->record.target);
        service.port = srv->record.port;
        service.txt = txt->record.txt;
        for (const Entry* q : sorted)
            if ((q->record.type == type_a || q->record.type == type_aaaa) &&
                same_name(q->record.name, service.host))
                service.addresses.push_back({address_of(q->record), q->interface});
        if (service.addresses.empty())
            continue;
        out.emplace(instance, std::move(service));
    }
    return out;
}

std::vector<BrowseEvent> ServiceCache::publish() {
    auto now_resolved = resolve();
    std::vector<BrowseEvent> events;
    for (const auto& [name, old] : published_)
        if (!now_resolved.count(name))
            events.push_back({BrowseEvent::Kind::removed, ResolvedService{name, {}, 0, {}, {}}});
    for (const auto& [name, service] : now_resolved) {
        auto it = published_.find(name);
        if (it == published_.end() || !(it->second == service))
            events.push_back({BrowseEvent::Kind::resolved, service});
    }
    published_ = std::move(now_resolved);
    published_hosts_.clear();
    for (const auto& [name, service] : published_)
        published_hosts_.insert(service.host);
    return events;
}

std::vector<Question> ServiceCache::missing() const {
    // Walks the chain one step at a time: a PTR alone yields questions for SRV and TXT, and the
    // host's addresses are asked for only once an SRV has named it.
    std::vector<Question> out;
    auto add = [&](Question q) {
        // Two instances on one host would otherwise ask for its addresses twice.
        if (std::find(out.begin(), out.end(), q) == out.end())
            out.push_back(std::move(q));
    };
    for (const auto& [key, e] : entries_) {
        const auto& r = e.record;
        if (r.type != type_ptr || lower_name(r.name) != service_type_)
            continue;
        bool srv = false, txt = false;
        for (const auto& [k2, e2] : entries_) {
            if (!same_name(e2.record.name, r.target))
                continue;
            srv = srv || e2.record.type == type_srv;
            txt = txt || e2.record.type == type_txt;
            if (e2.record.type == type_srv) {
                bool address = false;
                for (const auto& [k3, e3] : entries_)
                    address = address || ((e3.record.type == type_a || e3.record.type == type_aaaa) &&
                                          same_name(e3.record.name, e2.record.target));
                // One address of either family is enough; with none, both families are asked for.
                if (!address) {
                    add({lower_name(e2.record.target), type_a});
                    add({lower_name(e2.record.target), type_aaaa});
                }
            }
        }
        if (!srv)
            add({lower_name(r.target), type_srv});
        if (!txt)
            add({lower_name(r.target), type_txt});
    }
    return out;
}

Time ServiceCache::refresh_time(const Entry& e) const {
    // Asked again at 80% of the lifetime, so a live record is renewed before it runs out.
    return e.received + (e.expires - e.received) * 4 / 5;
}

std::vector<Question> ServiceCache::due_queries(Time now) {
    std::vector<Question> out;
    auto add = [&](Question q) {
        if (std::find(out.begin(), out.end(), q) == out.end())
            out.push_back(std::move(q));
    };
    if (browse_.next <= now) {
        add({service_type_, type_ptr});
        browse_.sent = now;
        browse_.next = now + browse_.interval;
        browse_.interval = std::min(browse_.interval * 2, limits_.max_query_interval);
    }
    for (auto& [key, e] : entries_) {
        if (!e.refresh_asked && refresh_time(e) <= now) {
            e.refresh_asked = true;
            add({lower_name(e.record.name), e.record.type});
        }
    }
    auto wanted = missing();
    std::map<std::string, Asking> asking;
    for (auto& q : wanted) {
        const auto key = question_key(q);
        auto it = asking_.find(key);
        Asking a = it == asking_.end() ? Asking{now, limits_.first_query_interval} : it->second;
        if (a.next <= now) {
            add(q);
            a.sent = now;
            a.next = now + a.interval;
            a.interval = std::min<std::chrono::seconds>(a.interval * 2, std::chrono::seconds(60));
        }
        asking.emplace(key, a);
    }
    asking_ = std::move(asking);
    return out;
}

Time ServiceCache::next_wakeup() const {
    Time next = browse_.next;
    for (const auto& [key, e] : entries_) {
        next = std::min(next, e.expires);
        // A refresh already asked lies in the past; counting it would make the caller wake at
        // once, over and over, until the record expired.
        if (!e.refresh_asked)
            next = std::min(next, refresh_time(e));
    }
    for (const auto& [key, a] : asking_)
        next = std::min(next, a.next);
    return next;
}

} // namespace quib::mdns
