// The JSON texts of a Cast session: the page's texts that cast_send checks, and the payloads a
// device sends, read by the session on every namespace.
//
// Input: the text itself, or, when the first byte is 0xFF, a text grown from a small one: the next
// two bytes give a count n, the rest splits at 0xFE bytes into open, middle and close, and the text
// is open × n, middle, close × n. Nesting deep enough to exhaust a stack then takes a few bytes.
#include "cast/payload.hpp"
#include "cast/session_core.hpp"
#include "check.hpp"

#include <vector>

using namespace quib;
using nlohmann::json;

namespace {

std::string expand(std::string_view input) {
    if (input.size() < 3 || static_cast<unsigned char>(input[0]) != 0xFF)
        return std::string(input);
    const std::size_t count =
        std::size_t(static_cast<unsigned char>(input[1])) << 8 | static_cast<unsigned char>(input[2]);
    std::string_view rest = input.substr(3);
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        const auto cut = rest.find('\xFE');
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    parts[2] = rest;
    std::string out;
    const std::size_t cap = cast::max_cast_message + 1;
    for (std::size_t i = 0; i < count && out.size() < cap; ++i)
        out += parts[0];
    out += parts[1];
    for (std::size_t i = 0; i < count && out.size() < cap; ++i)
        out += parts[2];
    return out;
}

// Measured with a stack of its own, as the point is that the tree may be deep.
std::size_t depth_of(const json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const json*, std::size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        auto [value, depth] = todo.back();
        todo.pop_back();
        if (!value->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *value)
            todo.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// JSON never has a raw control character, in a string or outside one, and outside strings only
// ASCII: a text that passes has no NUL and starts with no byte-order mark.
bool plausible_json(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    const auto first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && static_cast<unsigned char>(text[first]) < 0x80;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = expand(fuzz::text_of(data, size));

    if (cast::check_cast_message(text)) {
        FUZZ_CHECK(text.size() <= cast::max_cast_message);
        FUZZ_CHECK(plausible_json(text));
        FUZZ_CHECK(json::accept(text));
    }

    const auto parsed = cast::parse_device_payload(text);
    if (parsed) {
        FUZZ_CHECK(depth_of(*parsed) <= cast::max_payload_depth);
        // Whatever the reader builds is the library's own tree for the same text.
        if (!parsed->is_null()) {
            FUZZ_CHECK(plausible_json(text));
            const json reference = json::parse(text, nullptr, false);
            FUZZ_CHECK(!reference.is_discarded() && reference == *parsed);
        }
    }

    // The session reads the payload on every namespace, before and after the application runs.
    for (bool started : {false, true}) {
        cast::CastSessionCore core("7E0A5D31", std::chrono::seconds(20));
        const auto now = cast::CastSessionCore::Clock::now();
        core.start(now);
        if (started)
            (void)core.on_message({"receiver-0", std::string(cast::sender_id), std::string(cast::ns_receiver),
                                   R"({"type":"RECEIVER_STATUS","status":{"applications":[)"
                                   R"({"appId":"7E0A5D31","sessionId":"s","transportId":"t"}]}})"},
                                  now);
        for (auto ns : {cast::ns_receiver, cast::ns_heartbeat, cast::ns_connection, cast::ns_custom}) {
            const auto step =
                core.on_message({"t", std::string(cast::sender_id), std::string(ns), text}, now);
            if (step.page_message)
                FUZZ_CHECK(started && ns == cast::ns_custom && *step.page_message == text);
        }
    }
    return 0;
}
