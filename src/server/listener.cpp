#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "quib/build_config.hpp"
#include "server/server.hpp"

namespace quib::server {

Listener::Listener(Listener&& o) noexcept : v4_(o.v4_), v6_(o.v6_) { o.v4_ = o.v6_ = -1; }
Listener& Listener::operator=(Listener&& o) noexcept {
    if (this != &o) {
        this->~Listener();
        v4_ = o.v4_;
        v6_ = o.v6_;
        o.v4_ = o.v6_ = -1;
    }
    return *this;
}
Listener::~Listener() {
    if (v4_ >= 0) ::close(v4_);
    if (v6_ >= 0) ::close(v6_);
}
std::pair<int, int> Listener::release() {
    auto p = std::make_pair(v4_, v6_);
    v4_ = v6_ = -1;
    return p;
}
std::uint16_t Listener::port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (v4_ < 0 || ::getsockname(v4_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

result<Listener> bind_listener() { return bind_listener(SERVER_PORT); }

result<Listener> bind_listener(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
        std::string e = std::strerror(errno);
        ::close(fd);
        return fail(e + " (os error " + std::to_string(errno) + ")");
    }
    return Listener(fd, -1);
}

ServerOptions default_server_options() {
    return ServerOptions{std::string(build::service_origin), std::string(build::extra_ca_file), SERVER_PORT};
}

result<void> start_server(Runtime&, const AssetProvider&, Listener listener, ServerOptions) {
    (void)listener.release(); // kept open for the process
    return {};
}

} // namespace quib::server
