// The server's request path without a socket: Beast's request parser with the server's limits
// fed the bytes a page sent (in pieces, as they arrive), the decision for the parsed head (Host
// check, routing, relay guards, built-in files), the request the relay would send on, the
// serialised answer, and the body read away in the server's chunks.
#include "check.hpp"
#include "fixture_assets.hpp"
#include "server/handler.hpp"
#include "server/relay.hpp"
#include "server/routing.hpp"
#include "server/text.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <limits>

using namespace quib;
using namespace quib::server;
namespace beast = boost::beast;
namespace http = beast::http;
using error_code = boost::system::error_code;

namespace {

// As the server sets them (server.cpp): 64 KiB of head, no body limit, 64 KiB body chunks.
constexpr std::uint32_t HEADER_LIMIT = 64 * 1024;
constexpr std::size_t BODY_CHUNK = 64 * 1024;
constexpr std::uint16_t PORT = 3018;
constexpr std::string_view UPSTREAM = "https://127.0.0.1:3443";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The bytes the serializer writes for an answer.
std::string serialise(StaticAnswer& answer) {
    http::serializer<false, StaticAnswer::body_type> sr(answer);
    std::string out;
    error_code ec;
    while (!sr.is_done()) {
        sr.next(ec, [&](error_code&, const auto& buffers) {
            out += beast::buffers_to_string(buffers);
            sr.consume(beast::buffer_bytes(buffers));
        });
        FUZZ_CHECK(!ec);
    }
    return out;
}

void check_decision(const http::request_header<>& request) {
    static const fuzz::FixtureAssets assets;
    auto decision = handle_request(assets, request, PORT);
    if (auto* answer = std::get_if<StaticAnswer>(&decision)) {
        answer->version(request.version() == 10 ? 10 : 11);
        answer->keep_alive(false);
        const std::string bytes = serialise(*answer);
        FUZZ_CHECK(bytes.starts_with("HTTP/1."));
        FUZZ_CHECK(bytes.find("\r\n\r\n") != std::string::npos);
        return;
    }
    // Only a request for the local origin's own host, on a relayed path, goes to the service.
    const auto target = split_target(to_std(request.target()));
    FUZZ_CHECK(route_request(target.path, request.method()) == Route::relay);
    FUZZ_CHECK(!refuse_before_routing(request, PORT));
    FUZZ_CHECK(relay_allowed_from(request, PORT));
    FUZZ_CHECK(!has_dot_segment(target.path));

    for (auto mode : {UploadMode::none, UploadMode::sized, UploadMode::chunked}) {
        auto upstream = upstream_request(UPSTREAM, request, mode, 5);
        FUZZ_CHECK(upstream.url.starts_with(UPSTREAM));
        FUZZ_CHECK(upstream.url.size() > UPSTREAM.size() && upstream.url[UPSTREAM.size()] == '/');
        FUZZ_CHECK(upstream.method == to_std(request.method_string()));
        std::size_t origins = 0, referers = 0;
        for (const auto& [name, value] : upstream.headers) {
            const auto key = lower(name);
            FUZZ_CHECK_MSG(!is_hop_by_hop(key) && key != "host" && key != "content-length", key);
            origins += key == "origin";
            referers += key == "referer";
        }
        // The service sees its own origin as the sender, once.
        FUZZ_CHECK(origins == 1 && referers == 1);
        if (request.method() == http::verb::get || request.method() == http::verb::head)
            FUZZ_CHECK(upstream.upload == UploadMode::none);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte sets the size of the pieces the bytes arrive in.
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view input = fuzz::text_of(data + 1, size - 1);

    http::request_parser<http::buffer_body> parser;
    parser.header_limit(HEADER_LIMIT);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.eager(false);

    // The parser keeps what it could not take yet, as the server's read buffer does.
    std::string pending;
    auto feed = [&](bool& failed) {
        error_code ec;
        std::size_t used = parser.put(boost::asio::buffer(pending.data(), pending.size()), ec);
        FUZZ_CHECK(used <= pending.size());
        pending.erase(0, used);
        if (ec == http::error::need_more || ec == http::error::need_buffer)
            return;
        failed = static_cast<bool>(ec);
    };

    bool failed = false;
    bool decided = false;
    char chunk[BODY_CHUNK];
    while (!failed && !parser.is_done()) {
        if (parser.is_header_done()) {
            if (!decided) {
                check_decision(parser.get());
                decided = true;
            }
            parser.get().body().data = chunk;
            parser.get().body().size = sizeof chunk;
        }
        const auto before = pending.size();
        if (!input.empty()) {
            const auto n = std::min(piece, input.size());
            pending.append(input.substr(0, n));
            input.remove_prefix(n);
        }
        feed(failed);
        // Nothing more arrives and nothing was taken: the peer has ended.
        if (input.empty() && pending.size() == before) {
            error_code ec;
            parser.put_eof(ec);
            break;
        }
    }
    if (parser.is_header_done() && !decided)
        check_decision(parser.get());
    return 0;
}
