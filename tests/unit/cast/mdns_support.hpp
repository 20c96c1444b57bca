/*
 * Queues DNS records in a shared list and turns them into a packet on request. The record methods
 * append one entry and return the builder, so calls chain; bytes() then encodes the list in
 * insertion order behind a header. Names are written in full without compression pointers, so a
 * test that needs pointers spells out its own bytes.
 */
#pragma once
// Builds mDNS responses the way a device announces itself, for the parser and cache tests.
#include "cast/mdns_packet.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quib::mdns::test {

class Response {
public:
    // The flush bit stays off because several instances share the PTR owner name; set, it would
    // announce this target as a replacement for the others.
    Response& ptr(const std::string& name, const std::string& target, std::uint32_t ttl = 120) {
        auto& r = add(name, type_ptr, ttl, false);
        put_name(r, target);
        return *this;
    }
    Response& srv(const std::string& name, const std::string& host, std::uint16_t port,
                  std::uint32_t ttl = 120) {
        auto& r = add(name, type_srv, ttl, true);
        // Priority and weight are zero, then the port in network order: 8009 goes out as 0x1F,
        // 0x49.
        r.insert(r.end(),
                 {0, 0, 0, 0, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)});
        put_name(r, host);
        return *this;
    }
    Response& txt(const std::string& name, const std::vector<std::string>& strings, std::uint32_t ttl = 120) {
        auto& r = add(name, type_txt, ttl, true);
        for (const auto& s : strings) {
            // The length takes one byte, so a string may hold at most 255 bytes.
            r.push_back(static_cast<std::uint8_t>(s.size()));
            r.insert(r.end(), s.begin(), s.end());
        }
        return *this;
    }
    Response& a(const std::string& name, std::array<std::uint8_t, 4> addr, std::uint32_t ttl = 120,
                bool flush = true) {
        auto& r = add(name, type_a, ttl, flush);
        r.insert(r.end(), addr.begin(), addr.end());
        return *this;
    }
    Response& aaaa(const std::string& name, std::array<std::uint8_t, 16> addr, std::uint32_t ttl = 120) {
        auto& r = add(name, type_aaaa, ttl, true);
        r.insert(r.end(), addr.begin(), addr.end());
        return *this;
    }

    std::vector<std::uint8_t> bytes() const {
        // Flags 0x8400 mark an authoritative response. The answer count fills just the low byte,
        // which limits a packet to 255 records.
        std::vector<std::uint8_t> out = {0, 0, 0x84, 0, 0, 0, 0, static_cast<std::uint8_t>(records_.size()),
                                         0, 0, 0,    0};
        for (const auto& r : records_) {
            append_name(out, r.name);
            out.push_back(static_cast<std::uint8_t>(r.type >> 8));
            out.push_back(static_cast<std::uint8_t>(r.type));
            // The flush bit is the top bit of the class, so a flushing IN record carries 0x8001.
            out.push_back(r.flush ? 0x80 : 0);
            out.push_back(1);
            for (int shift : {24, 16, 8, 0})
                out.push_back(static_cast<std::uint8_t>(r.ttl >> shift));
            out.push_back(static_cast<std::uint8_t>(r.data.size() >> 8));
            out.push_back(static_cast<std::uint8_t>(r.data.size()));
            out.insert(out.end(), r.data.begin(), r.data.end());
        }
        return out;
    }

    static void append_name(std::vector<std::uint8_t>& out, const std::string& dotted) {
        std::size_t start = 0;
        // "a.local." becomes 1 'a' 5 'local' 0. A trailing dot leaves start at the end, so it adds
        // no empty label. Dots cannot be escaped here, and a label must stay within 63 bytes.
        while (start < dotted.size()) {
            auto dot = dotted.find('.', start);
            if (dot == std::string::npos)
                dot = dotted.size();
            out.push_back(static_cast<std::uint8_t>(dot - start));
            out.insert(out.end(), dotted.begin() + static_cast<long>(start),
                       dotted.begin() + static_cast<long>(dot));
            start = dot + 1;
        }
        out.push_back(0);
    }

private:
    struct Rec {
        std::string name;
        std::uint16_t type;
        std::uint32_t ttl;
        bool flush;
        std::vector<std::uint8_t> data;
    };
    std::vector<std::uint8_t>& add(const std::string& name, std::uint16_t type, std::uint32_t ttl,
                                   bool flush) {
        // The returned reference points into the vector's last element, so its data must be filled
        // before the next add() can move it.
        records_.push_back({name, type, ttl, flush, {}});
        return records_.back().data;
    }
    static void put_name(std::vector<std::uint8_t>& data, const std::string& name) {
        append_name(data, name);
    }
    std::vector<Rec> records_;
};

inline const std::string service_type = "_googlecast._tcp.local.";

// A Cast device's full announcement.
inline Response announce(const std::string& instance, const std::string& host, std::uint16_t port,
                         std::vector<std::string> txt, std::array<std::uint8_t, 4> v4,
                         std::uint32_t ttl = 120) {
    const std::string full = instance + "." + service_type;
    Response r;
    r.ptr(service_type, full, ttl).srv(full, host, port, ttl).txt(full, txt, ttl).a(host, v4, ttl);
    return r;
}

} // namespace quib::mdns::test
