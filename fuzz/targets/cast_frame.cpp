// The Cast frame reader and message decoder: every byte a Cast device sends after the handshake.
#include "cast/frame.hpp"
#include "check.hpp"
#include "common/utf8.hpp"

#include <algorithm>

using namespace quib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto stream = fuzz::text_of(data, size);
    cast::CastFrameReader reader;
    std::size_t at = 0;
    for (;;) {
        const auto want = reader.wanted();
        FUZZ_CHECK(want <= cast::max_frame_length);
        if (stream.size() - at < want)
            break;
        std::copy_n(stream.data() + at, want, reader.buffer());
        at += want;
        const auto step = reader.advance();
        if (step == cast::CastFrameReader::Step::end)
            break;
        if (step != cast::CastFrameReader::Step::message)
            continue;
        const auto& m = reader.message();
        FUZZ_CHECK(is_valid_utf8(m.source) && is_valid_utf8(m.destination) && is_valid_utf8(m.name_space) &&
                   is_valid_utf8(m.payload));
        // What this sender writes reads back as the same four texts.
        auto again = cast::decode_cast_message(
            cast::encode_cast_message(m.source, m.destination, m.name_space, m.payload));
        FUZZ_CHECK(again && again->source == m.source && again->destination == m.destination &&
                   again->name_space == m.name_space && again->payload == m.payload);
    }
    // The decoder on its own, on the whole input as one frame.
    (void)cast::decode_cast_message(stream);
    return 0;
}
