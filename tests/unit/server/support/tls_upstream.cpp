#include "support/tls_upstream.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <limits>
#include <poll.h>
#include <sys/socket.h>

namespace quib::server::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
// Clients in the tests talk to this stand-in on loopback, whatever proxy the environment names.
const bool no_proxy_for_loopback = [] {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // The returned value only gives the constant something to hold. The setenv calls run while it
    // is initialised, and their last argument makes them overwrite values already set.
    return true;
}();
} // namespace

// The headers argument must end each line with "\r\n". Content-Length is added even for an empty
// body, as 0, so a client can find the end of the answer without waiting for a close.
std::string answer(std::string_view status, std::string_view headers, std::string_view body) {
    return std::string("HTTP/1.1 ")
        .append(status)
        .append("\r\n")
        .append(headers)
        .append("Content-Length: ")
        .append(std::to_string(body.size()))
        .append("\r\n\r\n")
        .append(body);
}

std::string ReceivedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size())))
            return v;
    return "<none>";
}

std::vector<std::string> ReceivedRequest::names() const {
    std::vector<std::string> out;
    for (const auto& h : headers)
        out.push_back(h.first);
    return out;
}

// The mutex guards the plain members that change after construction. The handler is called without
// it and possibly from several connection threads at once, so any state it captures needs its own
// protection.
struct TlsUpstream::Impl {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    UpstreamHandler handler;
    std::atomic<int> connections{0};
    // Failed handshakes count as well, because serve returns normally from them.
    int closed = 0; // connections whose serving ended

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::vector<ReceivedRequest> requests;
    // Counted once a request's header is in, before its body, so a test can act while the body is
    // still on its way.
    std::size_t heads = 0;
    std::deque<std::string> events;
    std::vector<int> open_fds;
    std::vector<std::thread> threads;
    std::thread accept_thread;

    void serve(tcp::socket socket);
};

namespace {

class Connection final : public UpstreamConnection {
public:
    Connection(asio::ssl::stream<tcp::socket>& stream, int fd) : stream_(stream), fd_(fd) {}
    bool write(std::string_view bytes) override {
        boost::system::error_code ec;
        asio::write(stream_, asio::buffer(bytes.data(), bytes.size()), ec);
        return !ec;
    }
    // The client's close (or the teardown's shutdown of the socket) makes it readable.
    void hold() override {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }

private:
    asio::ssl::stream<tcp::socket>& stream_;
    int fd_;
};

} // namespace

void TlsUpstream::Impl::serve(tcp::socket socket) {
    const int fd = socket.native_handle();
    asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
    // Runs before the socket closes, so teardown never shuts down a descriptor number reused since.
    struct Forget {
        Impl& impl;
        int fd;
        ~Forget() {
            std::lock_guard lock(impl.mutex);
            std::erase(impl.open_fds, fd);
        }
    } forget{*this, fd};
    boost::system::error_code ec;
    stream.handshake(asio::ssl::stream_base::server, ec);
    if (ec)
        return;
    boost::beast::flat_buffer buffer;
    Connection connection(stream, fd);
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        parser.header_limit(1 << 20);
        http::read_header(stream, buffer, parser, ec);
        if (ec)
            return;
        {
            std::lock_guard lock(mutex);
            ++heads;
        }
        changed.notify_all();
        http::read(stream, buffer, parser, ec);
        if (ec)
            return;
        auto& m = parser.get();
        ReceivedRequest r;
        r.method = std::string(m.method_string());
        r.target = std::string(m.target());
        for (const auto& f : m)
            r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        r.body = m.body();
        r.chunked = parser.chunked();
        {
            std::lock_guard lock(mutex);
            requests.push_back(r);
        }
        changed.notify_all();
        if (!handler(r, connection))
            return;
    }
}

TlsUpstream::TlsUpstream(const TestPki& pki, UpstreamHandler handler)
    : impl_(std::make_shared<Impl>()), connections_(impl_->connections) {
    impl_->handler = std::move(handler);
    impl_->tls.use_certificate_chain(asio::buffer(pki.server_cert_pem));
    impl_->tls.use_private_key(asio::buffer(pki.server_key_pem), asio::ssl::context::pem);
    // No session is resumed: every connection shows its certificate and the client verifies it.
    SSL_CTX_set_session_cache_mode(impl_->tls.native_handle(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(impl_->tls.native_handle(), 0);
    SSL_CTX_set_options(impl_->tls.native_handle(), SSL_OP_NO_TICKET);
    impl_->acceptor.open(tcp::v4());
    impl_->acceptor.bind({asio::ip::address_v4::loopback(), 0});
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    impl_->accept_thread = std::thread([impl = impl_.get()] {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket(impl->io);
            impl->acceptor.accept(socket, ec);
            std::lock_guard lock(impl->mutex);
            if (impl->stopping)
                return;
            if (ec)
                continue;
            ++impl->connections;
            impl->open_fds.push_back(socket.native_handle());
            impl->threads.emplace_back([impl, s = std::move(socket)]() mutable {
                impl->serve(std::move(s));
                {
                    std::lock_guard lock(impl->mutex);
                    ++impl->closed;
                }
                impl->changed.notify_all();
            });
        }
    });
}

TlsUpstream::~TlsUpstream() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        // Blocked accepts and reads return once their sockets are shut down.
        ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
        for (int fd : impl_->open_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    impl_->changed.notify_all();
    // The accept thread is joined first because it is the one that adds to threads; after that the
    // list no longer changes. The joins happen without the mutex, which the connection threads
    // need in order to finish.
    impl_->accept_thread.join();
    for (auto& t : impl_->threads)
        t.join();
}

std::vector<ReceivedRequest> TlsUpstream::requests() {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy made under the lock, so the caller can inspect it while more requests arrive.
    return impl_->requests;
}

bool TlsUpstream::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

bool TlsUpstream::wait_for_closed(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->closed >= n; });
}

bool TlsUpstream::wait_for_heads(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->heads >= n; });
}

void TlsUpstream::push_event(std::string event) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->events.push_back(std::move(event));
    }
    impl_->changed.notify_all();
}

bool TlsUpstream::next_event(std::string& out) {
    std::unique_lock lock(impl_->mutex);
    // Events come out in the order pushed, each to one caller. Those still queued at teardown are
    // delivered first; false comes only when stopping is set and the queue is empty.
    impl_->changed.wait(lock, [&] { return impl_->stopping || !impl_->events.empty(); });
    if (impl_->events.empty())
        return false;
    out = std::move(impl_->events.front());
    impl_->events.pop_front();
    return true;
}

} // namespace quib::server::test
