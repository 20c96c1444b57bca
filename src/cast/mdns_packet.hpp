#pragma once
// DNS messages as mDNS carries them (RFC 1035, RFC 6762): the records of a response and the
// queries this browser sends. Names are kept in their dotted form with a final dot, "." and "\"
// inside a label escaped with "\", and compared without regard to ASCII case.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quib::mdns {

inline constexpr std::uint16_t type_a = 1;
inline constexpr std::uint16_t type_ptr = 12;
inline constexpr std::uint16_t type_txt = 16;
inline constexpr std::uint16_t type_aaaa = 28;
inline constexpr std::uint16_t type_srv = 33;
inline constexpr std::uint16_t class_in = 1;

struct Record {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t rclass = 0; // without the cache-flush bit
    bool cache_flush = false;
    std::uint32_t ttl = 0;
    // PTR: the pointed-to name; SRV: the target host.
    std::string target;
    std::uint16_t port = 0;
    // TXT: the character strings, raw.
    std::vector<std::string> txt;
    // A: the first 4 bytes; AAAA: all 16.
    std::array<std::uint8_t, 16> address{};
};

struct Message {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    bool response() const { return flags & 0x8000; }
    // Answers, authority and additional records, in packet order; records of types this browser
    // does not use are left out.
    std::vector<Record> records;
};

struct Question {
    std::string name;
    std::uint16_t type = 0;
    bool operator==(const Question&) const = default;
};

// None when the packet is malformed in any part this parser reads.
std::optional<Message> parse_message(std::span<const std::uint8_t> packet);
// One query packet (id 0, no flags) asking the questions.
std::vector<std::uint8_t> build_query(const std::vector<Question>& questions);
// The names compare equal (ASCII case folded).
bool same_name(std::string_view a, std::string_view b);
std::string lower_name(std::string_view name);

} // namespace quib::mdns
