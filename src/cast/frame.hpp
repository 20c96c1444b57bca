#pragma once
// Cast protocol (version 2) messages on the wire: the protobuf encoding of `CastMessage`, written
// and read by hand so that only the fields this sender uses are kept, and the 4-byte big-endian
// length that frames each message on the TLS stream.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib::cast {

inline constexpr std::string_view sender_id = "sender-quib";
inline constexpr std::size_t max_frame_length = 0x100000;

struct CastMessage {
    std::string source;
    std::string destination;
    std::string name_space;
    std::string payload;
};

// One encoded CastMessage: fields 1 to 6 in order, each exactly once, text payload.
std::string encode_cast_message(std::string_view source, std::string_view destination,
                                std::string_view name_space, std::string_view payload);
// None when the bytes are not a CastMessage this sender can read.
std::optional<CastMessage> decode_cast_message(std::string_view frame);
// The length prefix followed by the message, in one buffer.
std::string cast_frame(std::string_view message);

// The incoming half as a state machine over exact reads: the caller reads `wanted()` bytes into
// `buffer()` and calls `advance()`. The one buffer is reused for every frame of a connection.
class CastFrameReader {
public:
    enum class Step {
        read_more, // the header was read; read the body next
        message,   // a frame was decoded: `message()` holds it
        dropped,   // an undecodable frame was skipped
        end,       // an oversize length: the stream is over
    };

    CastFrameReader();
    std::size_t wanted() const;
    char* buffer();
    Step advance();
    const CastMessage& message() const { return message_; }

private:
    bool in_body_ = false;
    std::string buffer_;
    CastMessage message_;
};

} // namespace quib::cast
