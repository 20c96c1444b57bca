/*
 * Checks the Cast wire format in both directions against bytes written out by hand. Messages are
 * protocol buffer fields, and a frame puts a four-byte length in front of one. The reader tests
 * then run whole streams through the frame reader, which asks for a number of bytes, takes them in
 * its buffer and reports what they completed.
 */
#include "cast/frame.hpp"

#include <gtest/gtest.h>

namespace quib::cast {
namespace {

// Taking ints lets the tests write values above 0x7f without a narrowing error in the braces.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// The key is the complete tag byte, field number times eight plus wire type 2: 0x22 is field 4, so
// text_field(0x22, "ns") gives 22 02 6e 73.
std::string text_field(int key, std::string_view text) {
    // Short texts only: one length byte.
    return bytes({key, static_cast<int>(text.size())}) + std::string(text);
}

TEST(CastFrameEncode, WritesEveryFieldInOrder) {
    const auto encoded = encode_cast_message("sender-quib", "", "ns", "{}");
    // The empty destination is still written, as 1a 00, and so are the two varint fields whose
    // value is zero. Leaving out defaults would change these bytes.
    EXPECT_EQ(encoded, bytes({0x08, 0x00}) + text_field(0x12, "sender-quib") + bytes({0x1a, 0x00}) +
                           text_field(0x22, "ns") + bytes({0x28, 0x00}) + text_field(0x32, "{}"));
}

TEST(CastFrameEncode, LengthsAreVarints) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    // A varint holds seven bits per byte, lowest first, with the top bit set while more follow.
    // 300 is 2 * 128 + 44, so it becomes 0xac (44 with the top bit) and 0x02. 127 is the largest
    // length in one byte, and 16384 the smallest that needs three.
    for (const auto& c : {Case{127, bytes({0x32, 0x7f})}, Case{300, bytes({0x32, 0xac, 0x02})},
                          Case{16384, bytes({0x32, 0x80, 0x80, 0x01})}}) {
        const std::string payload(c.length, 'x');
        const auto encoded = encode_cast_message("s", "d", "n", payload);
        // The payload is the last field, so its key, length and text are exactly the end of the
        // message.
        const auto tail = encoded.substr(encoded.size() - payload.size() - c.prefix.size());
        EXPECT_EQ(tail, c.prefix + payload) << c.length;
        auto decoded = decode_cast_message(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->payload, payload);
    }
}

TEST(CastFrameEncode, FrameHasBigEndianLength) {
    EXPECT_EQ(cast_frame("abc"), bytes({0, 0, 0, 3}) + "abc");
    EXPECT_EQ(cast_frame(std::string(0x10203, 'x')).substr(0, 4), bytes({0, 1, 2, 3}));
}

TEST(CastFrameDecode, Cases) {
    struct Case {
        const char* name;
        std::string frame;
        std::optional<CastMessage> expected;
    };
    // Tag 0x09 is field 1 with wire type 1, followed by the eight bytes of its value.
    const std::string fixed64 = bytes({0x09, 1, 2, 3, 4, 5, 6, 7, 8});
    // Unknown varint and length-delimited fields are stepped over, but the fixed-width and group
    // wire types make the whole message undecodable. UTF-8 is checked for the texts that are kept
    // and not for a skipped field, which is why ff fe passes under 0x3a. Ten bytes are enough for
    // a 64-bit varint, so an eleventh is an error.
    const Case cases[] = {
        {"empty frame", "", CastMessage{}},
        {"all four texts",
         text_field(0x12, "a") + text_field(0x1a, "b") + text_field(0x22, "c") + text_field(0x32, "d"),
         CastMessage{"a", "b", "c", "d"}},
        {"varints ignored", bytes({0x08, 0x96, 0x01, 0x28, 0x01, 0x58, 0x05}) + text_field(0x32, "p"),
         CastMessage{"", "", "", "p"}},
        {"binary payload skipped", text_field(0x3a, "\xff\xfe") + text_field(0x22, "n"),
         CastMessage{"", "", "n", ""}},
        {"unknown length-delimited field skipped", text_field(0x7a, "zz"), CastMessage{}},
        {"last occurrence wins", text_field(0x22, "first") + text_field(0x22, "second"),
         CastMessage{"", "", "second", ""}},
        {"fixed 64-bit field", fixed64, std::nullopt},
        {"fixed 32-bit field", bytes({0x0d, 1, 2, 3, 4}), std::nullopt},
        {"group", bytes({0x0b}), std::nullopt},
        {"invalid UTF-8 source", text_field(0x12, "\xc3\x28"), std::nullopt},
        {"length past the end", bytes({0x12, 0x05, 'a'}), std::nullopt},
        {"varint cut off", bytes({0x08, 0x80}), std::nullopt},
        {"varint of 11 bytes",
         bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), std::nullopt},
        {"key cut off", bytes({0x80}), std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = decode_cast_message(c.frame);
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.name;
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->source, c.expected->source) << c.name;
        EXPECT_EQ(decoded->destination, c.expected->destination) << c.name;
        EXPECT_EQ(decoded->name_space, c.expected->name_space) << c.name;
        EXPECT_EQ(decoded->payload, c.expected->payload) << c.name;
    }
}

// Feeds a byte stream through the reader as the session's exact reads do; what it yields.
struct ReadResult {
    std::vector<CastMessage> messages;
    int dropped = 0;
    bool ended_by_length = false;
};

ReadResult read_all(std::string_view stream) {
    CastFrameReader reader;
    ReadResult out;
    std::size_t at = 0;
    for (;;) {
        const auto want = reader.wanted();
        // A stream that stops short of what the reader wants ends the loop quietly, with the
        // results so far. The subtraction cannot wrap, because at only moves by amounts already
        // found to be there.
        if (stream.size() - at < want)
            return out;
        std::copy_n(stream.data() + at, want, reader.buffer());
        at += want;
        // The step may be taken only after the wanted bytes are in the buffer; the reader then
        // sets what it wants next.
        switch (reader.advance()) {
        case CastFrameReader::Step::read_more:
            break;
        case CastFrameReader::Step::message:
            out.messages.push_back(reader.message());
            break;
        case CastFrameReader::Step::dropped:
            ++out.dropped;
            break;
        case CastFrameReader::Step::end:
            out.ended_by_length = true;
            return out;
        }
    }
}

TEST(CastFrameReader, UndecodableFrameIsDroppedAndTheNextRead) {
    const auto good = cast_frame(encode_cast_message("receiver-0", "sender-quib", "ns", "{}"));
    const auto bad = cast_frame(bytes({0x09, 1, 2, 3, 4, 5, 6, 7, 8}));
    const auto result = read_all(bad + cast_frame("") + good);
    // Only the frame with the fixed 64-bit field is dropped. The empty frame decodes to a message
    // with empty texts, so two messages remain, and the good one shows that the reader kept its
    // place in the stream.
    EXPECT_EQ(result.dropped, 1);
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0].source, "");
    EXPECT_EQ(result.messages[1].source, "receiver-0");
    EXPECT_EQ(result.messages[1].payload, "{}");
}

TEST(CastFrameReader, LengthLimit) {
    // Exactly the limit is read: a payload field that fills the frame to 1,048,576 bytes.
    const std::size_t payload_size = max_frame_length - 1 - 3;
    // One key byte and three length bytes leave 1,048,572 for the payload. In groups of seven bits
    // from the lowest that is 0x7c, 0x7f and 0x3f, which gives fc ff 3f with the continuation
    // bits.
    const auto largest = bytes({0x32, 0xfc, 0xff, 0x3f}) + std::string(payload_size, 'p');
    ASSERT_EQ(largest.size(), max_frame_length);
    auto result = read_all(cast_frame(largest));
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].payload.size(), payload_size);
    EXPECT_FALSE(result.ended_by_length);

    // The length is 0x00100001, or 1,048,577, one past the limit. The reader ends on the length
    // alone; the sixteen bytes after it are never taken as a body.
    result = read_all(bytes({0x00, 0x10, 0x00, 0x01}) + std::string(16, 'x'));
    EXPECT_TRUE(result.ended_by_length);
    EXPECT_TRUE(result.messages.empty());
}

} // namespace
} // namespace quib::cast
