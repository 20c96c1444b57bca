// The server's request path: Beast's request parser with the server's limits fed the bytes a page
// sent (in pieces, as they arrive), the framing guard and the decision for the parsed head (Host
// check, routing, relay guards, built-in files), the request the relay would send on, the
// serialised answer, and the body read away in the server's chunks; then the same bytes once more
// through the server's own connection code over a loopback socket, whose answers must be HTTP and
// whose connection must end once the page has sent everything and stopped.
#include "check.hpp"
#include "common/runtime.hpp"
#include "fixture_assets.hpp"
#include "server/handler.hpp"
#include "server/http_client.hpp"
#include "server/page_connection.hpp"
#include "server/relay.hpp"
#include "server/routing.hpp"
#include "server/server_state.hpp"
#include "server/session.hpp"
#include "server/text.hpp"

#include <arpa/inet.h>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quib;
using namespace quib::server;
namespace beast = boost::beast;
namespace http = beast::http;
using error_code = boost::system::error_code;

namespace {

// As the server sets them (page_connection.hpp): 64 KiB of head, no body limit, 64 KiB body chunks.
constexpr std::uint32_t HEADER_LIMIT = PageConnection::HEADER_LIMIT;
constexpr std::size_t BODY_CHUNK = PageConnection::BODY_CHUNK;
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
    // A body whose end is unsure never leaves the connection open for a next request.
    if (has_unsound_framing(request))
        return;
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

// The server's connection code on the runtime, its relay aimed at a port where nothing listens
// (every relayed request gets the unreachable answer at once).
class Server {
public:
    Server() {
        ::setenv("no_proxy", "*", 1);
        ::setenv("NO_PROXY", "*", 1);
        auto rt = Runtime::create();
        FUZZ_CHECK(rt.has_value());
        runtime_ = std::move(*rt);
        auto client = HttpClient::create(runtime_->io(), ClientSettings{});
        FUZZ_CHECK(client.has_value());
        ServerOptions options;
        options.upstream_origin = UPSTREAM_DOWN;
        options.public_port = PORT;
        state_ = std::make_shared<const ServerState>(ServerState{assets_, std::move(*client), options});
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        FUZZ_CHECK(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        FUZZ_CHECK(::listen(listener_, 16) == 0);
        FUZZ_CHECK(::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        address_ = a;
    }

    // Sends the bytes in pieces, stops sending, and gives what the server answered until it closed;
    // none when the connection is still open after the time-out.
    std::optional<std::string> serve(std::string_view bytes, std::size_t piece) {
        // libFuzzer's own timer signals interrupt blocking calls: each one is waited out.
        const int page = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(page, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
            FUZZ_CHECK_MSG(errno == EINTR, std::strerror(errno));
            pollfd p{page, POLLOUT, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            int error = 0;
            socklen_t length = sizeof error;
            FUZZ_CHECK(::getsockopt(page, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0);
        }
        int accepted = -1;
        while ((accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) < 0 && errno == EINTR) {
        }
        FUZZ_CHECK_MSG(accepted >= 0, std::strerror(errno));
        // On a worker's context, as the accept loop gives every connection.
        boost::asio::ip::tcp::socket socket(runtime_->io());
        error_code ec;
        socket.assign(boost::asio::ip::tcp::v4(), accepted, ec);
        FUZZ_CHECK(!ec);
        serve_connection(std::move(socket), state_);

        std::string answered;
        // 1: bytes arrived; 0: the server closed; -1: nothing within the wait.
        auto read_some = [&](int wait_ms) {
            pollfd p{page, POLLIN, 0};
            if (::poll(&p, 1, wait_ms) <= 0)
                return -1;
            char buffer[16384];
            ssize_t n = 0;
            while ((n = ::recv(page, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
            }
            if (n <= 0)
                return 0;
            answered.append(buffer, static_cast<std::size_t>(n));
            return 1;
        };
        while (!bytes.empty()) {
            const auto n = ::send(page, bytes.data(), std::min(piece, bytes.size()), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bytes.remove_prefix(static_cast<std::size_t>(n));
            while (read_some(0) > 0) {
            }
        }
        ::shutdown(page, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::optional<std::string> out;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            const auto n = read_some(static_cast<int>(left.count()));
            if (n == 0) {
                out = std::move(answered);
                break;
            }
        }
        ::close(page);
        return out;
    }

private:
    static constexpr std::string_view UPSTREAM_DOWN = "https://127.0.0.1:1";
    fuzz::FixtureAssets assets_;
    std::unique_ptr<Runtime> runtime_;
    std::shared_ptr<const ServerState> state_;
    int listener_ = -1;
    sockaddr_in address_{};
};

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

    static Server server;
    const auto answered = server.serve(fuzz::text_of(data + 1, size - 1), piece);
    FUZZ_CHECK_MSG(answered.has_value(), "the connection was still open after the page had stopped");
    FUZZ_CHECK_MSG(answered->empty() || answered->starts_with("HTTP/1.1 ") ||
                       answered->starts_with("HTTP/1.0 "),
                   answered->substr(0, 64));
    return 0;
}
