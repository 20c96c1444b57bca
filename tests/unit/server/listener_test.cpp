/*
 * Checks the binding of the server's listening sockets against real sockets of the system. Tests
 * let the system choose a port by asking for 0 and then use that number to provoke a conflict or
 * to bind again. The helpers play another program that holds a port on the IPv6 loopback; where
 * there is no such loopback, the checks that depend on it are skipped.
 */
#include "server/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quib::server {
namespace {

// Closes its descriptor at the end of the scope, also when an ASSERT or a skip leaves the test
// early. A copy would close the same descriptor twice.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A listener of another program on [::1]:port, or -1 without an IPv6 loopback.
int listen_v6(std::uint16_t port) {
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // IPV6_V6ONLY above keeps this socket off the IPv4 side, so a conflict can come from the IPv6
    // loopback alone.
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the address as sockaddr_in6, so it fits IPv6 sockets only.
std::uint16_t port_of(int fd) {
    sockaddr_in6 a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin6_port);
}

TEST(BindListener, ListensNonBlockingOnBothLoopbacks) {
    auto l = bind_listener(0);
    ASSERT_TRUE(l) << l.error().message;
    ASSERT_NE(l->port(), 0);
    EXPECT_TRUE(::fcntl(l->v4(), F_GETFL) & O_NONBLOCK);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(l->v4(), reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), INADDR_LOOPBACK);
    // Tells a machine without an IPv6 loopback from a listener that failed to open one. The IPv4
    // checks have already been made by then.
    Fd probe{listen_v6(0)};
    if (probe.fd < 0)
        GTEST_SKIP() << "no IPv6 loopback";
    ASSERT_GE(l->v6(), 0);
    EXPECT_EQ(port_of(l->v6()), l->port());
    EXPECT_TRUE(::fcntl(l->v6(), F_GETFL) & O_NONBLOCK);
}

TEST(BindListener, PortHeldByAnotherListenerFailsWithTheSystemText) {
    auto first = bind_listener(0);
    ASSERT_TRUE(first);
    // The first listener is still in scope and holds the port.
    auto second = bind_listener(first->port());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "Address already in use (os error 98)");
}

// The IPv4 side is not taken by this test, yet the bind must fail as a whole instead of giving a
// listener on one loopback only.
TEST(BindListener, PortHeldOnIpv6LoopbackFailsToo) {
    Fd other{listen_v6(0)};
    if (other.fd < 0)
        GTEST_SKIP() << "no IPv6 loopback";
    auto l = bind_listener(port_of(other.fd));
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().message, "Address already in use (os error 98)");
}

TEST(BindListener, ReboundAfterClosingEvenWithConnectionsInTimeWait) {
    std::uint16_t port = 0;
    {
        auto l = bind_listener(0);
        ASSERT_TRUE(l);
        port = l->port();
        // A connection closed by the server side leaves the server's end in TIME_WAIT.
        int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // The listener is non-blocking, and accept could then return before the connection is
        // ready; without the flag it waits.
        int flags = ::fcntl(l->v4(), F_GETFL);
        ::fcntl(l->v4(), F_SETFL, flags & ~O_NONBLOCK);
        int s = ::accept(l->v4(), nullptr, nullptr);
        ASSERT_GE(s, 0);
        ::close(s);
        char byte;
        // A result of 0 is the server's end of stream: it proves that the server side closed
        // first, which is what puts its end into TIME_WAIT.
        ASSERT_EQ(::recv(c, &byte, 1, 0), 0);
        ::close(c);
    }
    auto again = bind_listener(port);
    EXPECT_TRUE(again) << again.error().message;
}

} // namespace
} // namespace quib::server
