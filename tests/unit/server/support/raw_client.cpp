#include "support/raw_client.hpp"

#include <arpa/inet.h>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quib::server::test {

namespace http = boost::beast::http;

std::string Response::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size())))
            return v;
    return "<none>";
}

std::vector<std::string> Response::all(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
        if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size())))
            out.push_back(v);
    return out;
}

std::vector<std::string> Response::names() const {
    std::vector<std::string> out;
    for (const auto& h : headers)
        out.push_back(h.first);
    return out;
}

// A refused connection ends in close(), which sets fd_ to -1, and that is what connected() tests.
// If socket() itself fails, connect fails on the bad descriptor and the result is the same.
RawClient::RawClient(std::uint16_t port, bool ipv6) {
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = -1;
    if (ipv6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_loopback;
        rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0)
        close();
}

RawClient::~RawClient() {
    close();
}

void RawClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting the descriptor makes a second close harmless, such as the destructor's after an
    // explicit call.
    fd_ = -1;
}

void RawClient::finish_sending() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

bool RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed connection into an error result; otherwise SIGPIPE could end the whole test
        // process.
        auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Waits for at most one read. A deadline already passed gives -1 even if data is waiting, and so
// does a closed client.
long RawClient::fill(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd_ < 0)
        return -1;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return -1;
    char buf[16384];
    auto n = ::recv(fd_, buf, sizeof buf, 0);
    // A receive error, such as a connection reset, is reported as 0 and so counts as a close.
    if (n < 0)
        return 0;
    pending_.append(buf, static_cast<std::size_t>(n));
    return n;
}

std::optional<Response> RawClient::read_response(bool head_request, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    http::response_parser<http::string_body> parser;
    // Without eager parsing, put would return after the header even when body bytes are already in
    // the buffer.
    parser.eager(true);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (head_request)
        parser.skip(true);
    for (;;) {
        // Stopping as soon as the message is done keeps the first bytes of a following answer in
        // pending_.
        while (!pending_.empty() && !parser.is_done()) {
            boost::beast::error_code ec;
            auto used = parser.put(boost::asio::buffer(pending_), ec);
            pending_.erase(0, used);
            // An incomplete element is no failure: its unused bytes stay in pending_ and are
            // parsed again once more have arrived.
            if (ec == http::error::need_more)
                break;
            if (ec)
                return std::nullopt;
        }
        if (parser.is_done())
            break;
        auto n = fill(deadline);
        if (n < 0)
            return std::nullopt;
        // An answer with neither length nor chunked coding ends when the connection closes, and
        // put_eof completes it. For an answer cut short, put_eof reports an error instead.
        if (n == 0) {
            boost::beast::error_code ec;
            parser.put_eof(ec);
            if (ec || !parser.is_done())
                return std::nullopt;
            break;
        }
    }
    Response out;
    auto& m = parser.get();
    out.status = m.result_int();
    for (const auto& f : m)
        out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    out.body = m.body();
    return out;
}

// The text is not taken out, so a second call for the same text succeeds at once.
bool RawClient::read_until(std::string_view text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending_.find(text) == std::string::npos)
        if (fill(deadline) <= 0)
            return false;
    return true;
}

bool RawClient::closed_by_peer(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto n = fill(deadline);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
    }
}

// Each extra header line must bring its own "\r\n". With the body "payload" the function adds
// "Content-Length: 7"; with an empty body it adds no length at all.
std::string request_text(std::string_view method, std::string_view target, std::uint16_t port,
                         std::string_view extra_headers, std::string_view body) {
    std::string out;
    out.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
    out.append("Host: localhost:").append(std::to_string(port)).append("\r\n");
    out.append(extra_headers);
    if (!body.empty())
        out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    out.append("\r\n").append(body);
    return out;
}

} // namespace quib::server::test
