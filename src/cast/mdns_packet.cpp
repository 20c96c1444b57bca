/*
 * Decodes DNS messages into records and encodes queries, with bounds checked on every read.
 * parse_message runs one Reader over the packet: the header counts say how many questions to step
 * over and how many records read_record must take, each call leaving the cursor at the next item.
 * Any failed read rejects the whole message, so callers never see part of one. build_query goes
 * the other way, and append_name undoes the escaping that Reader::name applies.
 */
#include "cast/mdns_packet.hpp"

#include <algorithm>

namespace quib::mdns {
namespace {

// Counted in wire form, with length bytes and the closing zero but without the escapes added to
// the text.
constexpr std::size_t max_name_length = 255;

// DNS names compare with ASCII letters folded; every other byte stands for itself.
char fold_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A cursor over the whole packet, since compressed names may point back to any earlier part. `at`
// must never pass the packet's end: the size checks subtract it from an unsigned size, which would
// wrap.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> packet) : p_(packet) {}

    std::size_t at = 0;

    bool u16(std::uint16_t& out) {
        if (p_.size() - at < 2)
            return false;
        // The high byte comes first: 0x14 0xE9 reads as 5353.
        out = static_cast<std::uint16_t>(p_[at] << 8 | p_[at + 1]);
        at += 2;
        return true;
    }
    bool u32(std::uint32_t& out) {
        std::uint16_t hi, lo;
        if (!u16(hi) || !u16(lo))
            return false;
        out = std::uint32_t(hi) << 16 | lo;
        return true;
    }

    // A name at `at`, following compression pointers. Every jump must land before the place of the
    // previous one, so the walk always ends, whatever the packet.
    bool name(std::string& out) {
        out.clear();
        std::size_t pos = at;
        std::size_t wire_length = 1;
        bool jumped = false;
        std::size_t limit = p_.size();
        for (;;) {
            if (pos >= p_.size())
                return false;
            const std::uint8_t len = p_[pos];
            // The top two bits choose the form: 11 is a pointer, 00 a label of up to 63 bytes, and
            // the other two are refused below.
            if ((len & 0xC0) == 0xC0) {
                if (pos + 1 >= p_.size())
                    return false;
                // The offset has 14 bits and counts from the start of the message: C0 0C points to
                // byte 12, just after the header.
                const std::size_t target = std::size_t(len & 0x3F) << 8 | p_[pos + 1];
                // If a pointer at 40 leads to 12 and labels run on from there to 25, a pointer at
                // 25 must go below 12; going back to 12 would loop.
                if (target >= std::min(limit, pos))
                    return false;
                limit = target;
                // Reading resumes after the first pointer; later jumps happen elsewhere in the
                // packet and must not move the cursor.
                if (!jumped)
                    at = pos + 2;
                jumped = true;
                pos = target;
                continue;
            }
            if (len & 0xC0)
                return false;
            if (len == 0) {
                if (!jumped)
                    at = pos + 1;
                // The root name has no labels and is written as a lone dot.
                if (out.empty())
                    out.push_back('.');
                return true;
            }
            if (pos + 1 + len > p_.size())
                return false;
            wire_length += len + 1;
            if (wire_length > max_name_length)
                return false;
            for (std::size_t i = 0; i < len; ++i) {
                const char c = static_cast<char>(p_[pos + 1 + i]);
                // Escaping keeps a dot inside a label apart from the dots between labels: the
                // single label a.b becomes a\.b. with its final dot.
                if (c == '.' || c == '\\')
                    out += '\\';
                out += c;
            }
            out += '.';
            pos += 1 + len;
        }
    }

    std::span<const std::uint8_t> bytes() const { return p_; }

private:
    std::span<const std::uint8_t> p_;
};

bool read_record(Reader& r, Message& message) {
    Record rec;
    std::uint16_t rclass, rdlength;
    if (!r.name(rec.name) || !r.u16(rec.type) || !r.u16(rclass) || !r.u32(rec.ttl) || !r.u16(rdlength))
        return false;
    // mDNS uses the top bit of the class as the cache-flush flag: 0x8001 is class 1 with flush
    // set.
    rec.cache_flush = rclass & 0x8000;
    rec.rclass = rclass & 0x7FFF;
    const std::size_t start = r.at;
    const std::size_t end = start + rdlength;
    // Checked before subspan, which requires the range to lie inside the packet.
    if (end > r.bytes().size())
        return false;
    const auto data = r.bytes().subspan(start, rdlength);
    bool used = true;
    switch (rec.type) {
    case type_a:
        if (rdlength != 4)
            return false;
        std::copy(data.begin(), data.end(), rec.address.begin());
        break;
    case type_aaaa:
        if (rdlength != 16)
            return false;
        std::copy(data.begin(), data.end(), rec.address.begin());
        break;
    case type_ptr:
        // The name is read from the whole packet so that its pointers work; the end check then
        // makes sure that its in-place part fills the record data exactly.
        if (!r.name(rec.target) || r.at != end)
            return false;
        break;
    case type_srv: {
        std::uint16_t priority, weight;
        // Priority and weight are read only to reach the port and are not kept.
        if (!r.u16(priority) || !r.u16(weight) || !r.u16(rec.port) || !r.name(rec.target) || r.at != end)
            return false;
        break;
    }
    case type_txt: {
        std::size_t i = 0;
        while (i < data.size()) {
            const std::size_t len = data[i];
            // Each string follows its length byte: 3 a = 1 gives "a=1". A lone zero byte gives one
            // empty string, and empty data gives none.
            if (i + 1 + len > data.size())
                return false;
            rec.txt.emplace_back(reinterpret_cast<const char*>(data.data() + i + 1), len);
            i += 1 + len;
        }
        break;
    }
    default:
        used = false;
    }
    // Addresses, TXT and unused types are not read through the cursor, so it is moved here. This
    // also lets a record of an unknown type be stepped over without failing the message.
    r.at = end;
    if (used)
        message.records.push_back(std::move(rec));
    return true;
}

void append_name(std::vector<std::uint8_t>& out, std::string_view name) {
    // Writes each label behind its length, uncompressed: _x.local. becomes 2 _x 5 local 0.
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The escaped character joins the label, even if it is a dot. A backslash at the very end
        // stands for itself.
        if (c == '\\' && i + 1 < name.size()) {
            label += name[++i];
        } else if (c == '.') {
            out.push_back(static_cast<std::uint8_t>(label.size()));
            out.insert(out.end(), label.begin(), label.end());
            label.clear();
        } else {
            label += c;
        }
    }
    // Covers a name given without its final dot.
    if (!label.empty()) {
        out.push_back(static_cast<std::uint8_t>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
}

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

std::optional<Message> parse_message(std::span<const std::uint8_t> packet) {
    Reader r(packet);
    Message message;
    std::uint16_t qd, an, ns, ar;
    if (!r.u16(message.id) || !r.u16(message.flags) || !r.u16(qd) || !r.u16(an) || !r.u16(ns) || !r.u16(ar))
        return std::nullopt;
    std::string name;
    // Questions are not kept, but their names vary in length, so they must be parsed to find where
    // the records start.
    for (unsigned i = 0; i < qd; ++i) {
        std::uint16_t type, qclass;
        if (!r.name(name) || !r.u16(type) || !r.u16(qclass))
            return std::nullopt;
    }
    const unsigned records = unsigned(an) + ns + ar;
    // A count larger than the data fails at the first short read. Bytes after the last counted
    // record are ignored.
    for (unsigned i = 0; i < records; ++i)
        if (!read_record(r, message))
            return std::nullopt;
    return message;
}

std::vector<std::uint8_t> build_query(const std::vector<Question>& questions) {
    std::vector<std::uint8_t> out(12, 0);
    // Bytes 4 and 5 hold the question count, high byte first: 300 questions give 1 and 44. The
    // other header bytes stay zero.
    out[5] = static_cast<std::uint8_t>(questions.size());
    out[4] = static_cast<std::uint8_t>(questions.size() >> 8);
    for (const auto& q : questions) {
        append_name(out, q.name);
        append_u16(out, q.type);
        // The top bit of the class is left clear, which in mDNS asks for a multicast answer rather
        // than a unicast one.
        append_u16(out, class_in);
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many bytes of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold_case(x) == fold_case(y); });
}

std::string lower_name(std::string_view name) {
    std::string out(name.size(), '\0');
    // Uses the same folding as same_name, so names that compare equal also give equal map keys;
    // bytes of UTF-8 sequences pass through unchanged.
    std::transform(name.begin(), name.end(), out.begin(), fold_case);
    return out;
}

} // namespace quib::mdns
