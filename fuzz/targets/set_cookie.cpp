// The relay's rewriting of the service's answer head: Set-Cookie values lose their Secure
// attribute (the pages run on plain http://localhost), hop-by-hop fields are dropped, and a head
// that cannot be passed on as it is (a field that would end early, disagreeing lengths) is refused.
//
// Input: the first line is a Set-Cookie value; the lines after it are "name: value" fields of an
// answer head whose status is the first byte.
#include "check.hpp"
#include "server/relay.hpp"
#include "server/text.hpp"

#include <algorithm>
#include <boost/beast/core/string.hpp>

using namespace quib;
using namespace quib::server;
namespace http = boost::beast::http;

namespace {

std::vector<std::string_view> parts(std::string_view value) {
    std::vector<std::string_view> out;
    for (;;) {
        auto semi = value.find(';');
        out.push_back(value.substr(0, semi));
        if (semi == std::string_view::npos)
            return out;
        value.remove_prefix(semi + 1);
    }
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::text_of(data, size);
    const auto newline = input.find('\n');
    const auto cookie = input.substr(0, newline);

    // Every part but a Secure attribute stays, byte for byte and in order; rewriting twice changes
    // nothing more.
    const std::string rewritten = rewrite_set_cookie(cookie);
    std::string kept;
    bool first = true;
    for (auto part : parts(cookie))
        if (keep_cookie_attribute(part)) {
            if (!first)
                kept += ';';
            kept += part;
            first = false;
        }
    FUZZ_CHECK(rewritten == kept);
    for (auto part : parts(rewritten))
        FUZZ_CHECK(keep_cookie_attribute(part));
    FUZZ_CHECK(rewrite_set_cookie(rewritten) == rewritten);
    if (cookie.find(';') == std::string_view::npos && keep_cookie_attribute(cookie))
        FUZZ_CHECK(rewritten == cookie);

    if (newline == std::string_view::npos || newline + 1 >= input.size())
        return 0;
    // The answer head built from the fields.
    UpstreamHead upstream;
    std::string_view rest = input.substr(newline + 1);
    upstream.status = 100 + static_cast<unsigned char>(rest.front()) % 500;
    rest.remove_prefix(1);
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        upstream.headers.emplace_back(std::string(line.substr(0, colon)),
                                      std::string(line.substr(colon + 1)));
    }
    // A field longer than the HTTP library holds (a Set-Cookie of 70 KB from a proxy) refuses the
    // head; the library would throw while it is built.
    const bool too_long = std::any_of(upstream.headers.begin(), upstream.headers.end(),
                                      [](const auto& h) { return !fits_in_a_field(h.first, h.second); });
    for (bool head_request : {false, true})
        for (unsigned version : {10u, 11u}) {
            auto made = relay_answer_head(upstream, head_request, version);
            if (!made)
                continue;
            FUZZ_CHECK(!too_long);
            auto& answer = *made;
            FUZZ_CHECK(answer.message.result_int() == upstream.status);
            for (const auto& field : answer.message) {
                // Nothing that would end a field early reaches the page.
                FUZZ_CHECK(is_token(to_std(field.name_string())));
                FUZZ_CHECK(is_safe_field_value(to_std(field.value())));
                const auto name = lower(to_std(field.name_string()));
                FUZZ_CHECK_MSG(
                    !is_hop_by_hop(name) || (name == "transfer-encoding" && answer.message.chunked()), name);
                if (name == "set-cookie")
                    for (auto part : parts(to_std(field.value())))
                        FUZZ_CHECK(keep_cookie_attribute(part));
            }
            if (answer.must_close)
                FUZZ_CHECK(version == 10 && answer.has_body);
            if (head_request)
                FUZZ_CHECK(!answer.has_body);
        }
    return 0;
}
