#include "quib/build_config.hpp"
#include "server/server.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace quib::server {

Listener::Listener(Listener&& o) noexcept : v4_(o.v4_), v6_(o.v6_) {
    o.v4_ = o.v6_ = -1;
}

Listener& Listener::operator=(Listener&& o) noexcept {
    if (this != &o) {
        if (v4_ >= 0)
            ::close(v4_);
        if (v6_ >= 0)
            ::close(v6_);
        v4_ = o.v4_;
        v6_ = o.v6_;
        o.v4_ = o.v6_ = -1;
    }
    return *this;
}

Listener::~Listener() {
    if (v4_ >= 0)
        ::close(v4_);
    if (v6_ >= 0)
        ::close(v6_);
}

std::pair<int, int> Listener::release() {
    auto p = std::make_pair(v4_, v6_);
    v4_ = v6_ = -1;
    return p;
}

std::uint16_t Listener::port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (v4_ < 0 || ::getsockname(v4_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

namespace {

// The system's own wording, as the start-up failure text quotes it.
std::string os_error(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Socket& operator=(Socket&&) = delete;
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A listening socket, or the errno of the step that failed.
struct Bound {
    Socket socket{-1};
    int error = 0;
};

// SO_REUSEADDR on Linux never lets a second listener onto a port that is being listened on; all it
// changes is that a restarted program can bind while the previous run's connections sit in TIME_WAIT.
Bound listen_on(int family, const sockaddr* address, socklen_t length) {
    Bound b{Socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))};
    int on = 1;
    if (b.socket.get() < 0 || ::setsockopt(b.socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (family == AF_INET6 &&
         ::setsockopt(b.socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
        ::bind(b.socket.get(), address, length) != 0 || ::listen(b.socket.get(), 128) != 0)
        b.error = errno;
    return b;
}

Bound listen_v4(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return listen_on(AF_INET, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

// The pages trust the origin http://localhost:3018, and "localhost" may resolve to ::1 before
// 127.0.0.1. Were [::1]:3018 left free, any local process could listen there and answer as that
// origin (with its cookies and its page commands). So the IPv6 loopback is held too and served the
// same way; only a system without an IPv6 loopback, where nobody can listen there either, goes without.
Bound listen_v6(std::uint16_t port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    return listen_on(AF_INET6, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

bool no_ipv6_loopback(int error) {
    return error == EADDRNOTAVAIL || error == EAFNOSUPPORT;
}

} // namespace

result<Listener> bind_listener() {
    return bind_listener(SERVER_PORT);
}

result<Listener> bind_listener(std::uint16_t port) {
    // An ephemeral port is free on IPv4 but may be taken on IPv6; a few tries find one free on both.
    const int attempts = port == 0 ? 8 : 1;
    int last_error = 0;
    for (int i = 0; i < attempts; ++i) {
        auto v4 = listen_v4(port);
        if (v4.error != 0)
            return fail(os_error(v4.error));
        sockaddr_in bound{};
        socklen_t len = sizeof bound;
        if (::getsockname(v4.socket.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0)
            return fail(os_error(errno));
        auto v6 = listen_v6(ntohs(bound.sin_port));
        if (v6.error == 0)
            return Listener(v4.socket.release(), v6.socket.release());
        if (no_ipv6_loopback(v6.error))
            return Listener(v4.socket.release(), -1);
        last_error = v6.error;
    }
    return fail(os_error(last_error));
}

ServerOptions default_server_options() {
    return ServerOptions{std::string(build::service_origin), std::string(build::extra_ca_file), SERVER_PORT};
}

} // namespace quib::server
