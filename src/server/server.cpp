#include "server/server.hpp"

#include "common/runtime.hpp"
#include "server/handler.hpp"
#include "server/http_client.hpp"
#include "server/server_state.hpp"
#include "server/session.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quib::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// The contexts that serve the connections, each run by one worker thread, taken in turn, so that
// the workers serve connections in parallel. Only used on the accepting thread.
struct ConnectionContexts {
    std::vector<asio::io_context*> ios;
    std::size_t next = 0;

    asio::io_context& take() {
        auto& io = *ios[next];
        next = (next + 1) % ios.size();
        return io;
    }
};

class AcceptLoop : public std::enable_shared_from_this<AcceptLoop> {
public:
    AcceptLoop(asio::io_context& io, std::shared_ptr<ConnectionContexts> contexts, tcp protocol,
               tcp::acceptor acceptor, std::shared_ptr<const ServerState> state)
        : io_(io), contexts_(std::move(contexts)), protocol_(protocol), acceptor_(std::move(acceptor)),
          state_(std::move(state)), pause_(io) {}

    void accept() {
        acceptor_.async_wait(tcp::acceptor::wait_read,
                             beast::bind_front_handler(&AcceptLoop::on_ready, shared_from_this()));
    }

private:
    // accept4 rather than the acceptor's accept, so that the connection is close-on-exec from its
    // first moment and never reaches a program that this one starts.
    void on_ready(error_code ec) {
        if (!ec) {
            const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return accept();
                ec.assign(errno, boost::system::system_category());
            } else {
                // The connection's context serves it alone, so no strand is needed.
                tcp::socket socket(contexts_->take());
                socket.assign(protocol_, fd, ec);
                if (ec)
                    ::close(fd);
                else
                    return on_accept(ec, std::move(socket));
            }
        }
        on_accept(ec, tcp::socket(io_));
    }

    void on_accept(error_code ec, tcp::socket socket) {
        if (ec) {
            // Waiting keeps an error that persists from turning the loop into a busy spin.
            if (auto pause = accept_pause(ec)) {
                pause_.expires_after(*pause);
                pause_.async_wait([self = shared_from_this()](error_code) { self->accept(); });
                return;
            }
            return accept();
        }
        error_code ignored;
        // Small writes go out without waiting for more data. A failure costs only speed, so it is
        // ignored.
        socket.set_option(tcp::no_delay(true), ignored);
        serve_connection(std::move(socket), state_);
        accept();
    }

    asio::io_context& io_;
    std::shared_ptr<ConnectionContexts> contexts_;
    tcp protocol_;
    tcp::acceptor acceptor_;
    std::shared_ptr<const ServerState> state_;
    asio::steady_timer pause_;
};

void accept_loop(asio::io_context& io, const std::shared_ptr<ConnectionContexts>& contexts, int v4, int v6,
                 const std::shared_ptr<const ServerState>& state) {
    tcp::acceptor a4(io), a6(io);
    error_code ec;
    a4.assign(tcp::v4(), v4, ec);
    if (ec)
        ::close(v4);
    if (v6 >= 0) {
        error_code ec6;
        a6.assign(tcp::v6(), v6, ec6);
        if (ec6)
            ::close(v6);
        if (!ec)
            ec = ec6;
    }
    if (ec) {
        std::fprintf(stderr, "Quib: unable to serve on port %u\n", unsigned{state->options.public_port});
        return;
    }
    std::make_shared<AcceptLoop>(io, contexts, tcp::v4(), std::move(a4), state)->accept();
    if (a6.is_open())
        std::make_shared<AcceptLoop>(io, contexts, tcp::v6(), std::move(a6), state)->accept();
}

} // namespace

result<void> start_server(Runtime& runtime, const AssetProvider& assets, Listener listener,
                          ServerOptions options) {
    auto contexts = std::make_shared<ConnectionContexts>();
    for (int i = 0; i < Runtime::worker_threads; ++i)
        contexts->ios.push_back(&runtime.worker_io(i));
    auto client =
        HttpClient::create(contexts->ios, ClientSettings{options.extra_ca_file, options.system_ca_file,
                                                         options.upstream_origin, options.pool_idle_timeout});
    if (!client)
        return propagate(client);
    auto state =
        std::make_shared<const ServerState>(ServerState{assets, std::move(*client), std::move(options)});
    auto [v4, v6] = listener.release();
    auto& io = runtime.io();
    asio::post(io, [&io, contexts, v4 = v4, v6 = v6, state] { accept_loop(io, contexts, v4, v6, state); });
    return {};
}

} // namespace quib::server
