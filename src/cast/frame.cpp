/*
 * Encodes and decodes Cast messages and splits the incoming stream into frames. Outgoing text goes
 * through encode_cast_message and then cast_frame. Incoming bytes go into CastFrameReader's
 * buffer, whose size is the number of bytes to read next: advance alternates between a 4-byte
 * header and a body, and hands each body to decode_cast_message.
 */
#include "cast/frame.hpp"

#include "common/utf8.hpp"

namespace quib::cast {
namespace {

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes 0xAC
// 0x02.
void append_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

void append_text_field(std::string& out, unsigned field, std::string_view text) {
    // The key fits one byte only for fields up to 15; field 6 gives 0x32.
    out += static_cast<char>(field << 3 | 2);
    append_varint(out, text.size());
    out.append(text);
}

std::optional<std::uint64_t> read_varint(std::string_view bytes, std::size_t& at) {
    std::uint64_t value = 0;
    // Ten bytes are enough for 64 bits; a longer run is refused, which also keeps the shift at 63
    // or less.
    for (int i = 0; i < 10; ++i) {
        if (at >= bytes.size())
            return std::nullopt;
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::string encode_cast_message(std::string_view source, std::string_view destination,
                                std::string_view name_space, std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 96);
    // Field 1 as varint 0. The explicit length keeps the zero byte, which would otherwise end the
    // literal.
    out.append("\x08\x00", 2);
    append_text_field(out, 2, source);
    append_text_field(out, 3, destination);
    append_text_field(out, 4, name_space);
    out.append("\x28\x00", 2);
    append_text_field(out, 6, payload);
    return out;
}

std::optional<CastMessage> decode_cast_message(std::string_view frame) {
    CastMessage message;
    std::size_t at = 0;
    while (at < frame.size()) {
        auto key = read_varint(frame, at);
        if (!key)
            return std::nullopt;
        // Key 0x22 splits into wire type 2 and field 4, the namespace.
        const auto wire_type = *key & 7;
        const auto field = *key >> 3;
        if (wire_type == 0) {
            if (!read_varint(frame, at))
                return std::nullopt;
            continue;
        }
        if (wire_type != 2)
            return std::nullopt;
        auto length = read_varint(frame, at);
        // Comparing with what remains avoids the overflow that at + *length could have.
        if (!length || *length > frame.size() - at)
            return std::nullopt;
        const auto data = frame.substr(at, *length);
        at += *length;
        std::string* target = field == 2   ? &message.source
                              : field == 3 ? &message.destination
                              : field == 4 ? &message.name_space
                              : field == 6 ? &message.payload
                                           : nullptr;
        if (!target)
            continue;
        if (!is_valid_utf8(data))
            return std::nullopt;
        // A repeated field overwrites the earlier value.
        target->assign(data);
    }
    return message;
}

std::string cast_frame(std::string_view message) {
    std::string out;
    out.reserve(message.size() + 4);
    const auto n = static_cast<std::uint32_t>(message.size());
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    out.append(message);
    return out;
}

CastFrameReader::CastFrameReader() : buffer_(4, '\0') {}

std::size_t CastFrameReader::wanted() const {
    return buffer_.size();
}

char* CastFrameReader::buffer() {
    return buffer_.data();
}

CastFrameReader::Step CastFrameReader::advance() {
    if (!in_body_) {
        const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
        const std::uint32_t length = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                                     std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
        if (length > max_frame_length)
            return Step::end;
        in_body_ = true;
        buffer_.resize(length);
        // An empty body has nothing to read, so it is decoded at once, as a message with empty
        // fields.
        if (length > 0)
            return Step::read_more;
    }
    in_body_ = false;
    auto decoded = decode_cast_message(buffer_);
    // Back to header size before either result, so the stream continues after a dropped frame.
    buffer_.resize(4);
    if (!decoded)
        return Step::dropped;
    message_ = std::move(*decoded);
    return Step::message;
}

} // namespace quib::cast
