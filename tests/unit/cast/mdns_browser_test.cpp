// The browser over real sockets: multicast on the loopback interface, on a port of the test's own
// so that nothing else on the machine hears it.
#include "cast/mdns_browser.hpp"
#include "cast/mdns_support.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quib::mdns {
namespace {

using namespace std::chrono_literals;

// A device on loopback: it listens on the group and answers from the port it is given.
class LoopbackResponder {
public:
    // The first port is the one it binds and so the source of what it sends; the second is where
    // its packets go. Giving different values makes a sender that answers from the wrong port.
    LoopbackResponder(std::uint16_t port, std::uint16_t group_port) : group_port_(group_port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        // The address is left zero, which binds to any interface. A failed bind is kept for the
        // test to assert on, since a constructor cannot use ASSERT.
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ip_mreqn m{};
        ::inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &m.imr_address);
        // The same structure serves both options below: joining the group on loopback and sending
        // multicast out through it.
        m.imr_ifindex = static_cast<int>(::if_nametoindex("lo"));
        ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
    }
    ~LoopbackResponder() { ::close(fd_); }
    bool bound() const { return bound_; }

    // Waits for a query that asks for the type; true when one came.
    bool wait_for_query(const std::string& name, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // Polling in slices of 100 ms returns to the deadline check regularly, so a silent
            // socket cannot block past the timeout by more than about one slice.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            std::uint8_t buf[2048];
            const auto n = ::recv(fd_, buf, sizeof buf, 0);
            // A DNS header is 12 bytes, so anything up to that has no question. The top bit of the
            // third byte marks a response, which is skipped because the socket also hears answers
            // sent to the group.
            if (n <= 12 || (buf[2] & 0x80))
                continue;
            std::vector<std::uint8_t> expected;
            test::Response::append_name(expected, name);
            // The name is looked for in its encoded form anywhere after the header, without
            // parsing the questions.
            if (std::search(buf + 12, buf + n, expected.begin(), expected.end()) != buf + n)
                return true;
        }
        return false;
    }

    void send(const std::vector<std::uint8_t>& packet) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(group_port_);
        ::inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
        ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    std::uint16_t group_port_;
};

struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<BrowseEvent> got;
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        // The count is tested under the lock, so an event that arrived before the wait began is
        // not missed.
        return cv.wait_for(lock, timeout, [&] { return got.size() >= n; });
    }
    BrowseSink sink() {
        return [this](BrowseEvent e) {
            std::lock_guard lock(mutex);
            got.push_back(std::move(e));
            cv.notify_all();
        };
    }
};

TEST(MdnsBrowser, FindsADeviceOnLoopbackAndDropsAnswersFromOtherPorts) {
    // The process id spreads concurrent runs over ports 42000 to 49999: id 12345 gives 42000 +
    // 4345 = 46345.
    const auto port = static_cast<std::uint16_t>(42000 + ::getpid() % 8000);
    LoopbackResponder device(port, port);
    LoopbackResponder spoofer(static_cast<std::uint16_t>(port + 1), port);
    ASSERT_TRUE(device.bound() && spoofer.bound());

    auto browser = create_browser(BrowserOptions{port, true, {}});
    ASSERT_TRUE(browser) << browser.error().message;
    Events events;
    ASSERT_TRUE((*browser)->browse(test::service_type, events.sink()));
    // Nothing is announced until a query has been heard, which shows that the browser is up and
    // sending on loopback.
    ASSERT_TRUE(device.wait_for_query(test::service_type, 5s));

    // The spoofed answer goes first, so if it were accepted it would normally arrive as the first
    // event, where Kitchen is expected.
    spoofer.send(test::announce("Spoof", "spoof.local.", 8009, {"id=s"}, {10, 0, 0, 66}).bytes());
    device.send(test::announce("Kitchen", "kitchen.local.", 8009, {"id=k"}, {127, 0, 0, 1}).bytes());
    ASSERT_TRUE(events.wait_for(1, 5s));
    {
        std::lock_guard lock(events.mutex);
        // The name was announced as "Kitchen" and is reported in lower case.
        EXPECT_EQ(events.got[0].service.full_name, "kitchen._googlecast._tcp.local.");
        EXPECT_EQ(events.got[0].service.addresses.at(0).interface, ::if_nametoindex("lo"));
    }
    test::Response bye;
    // A record with a time to live of zero is the mDNS goodbye, and it must turn into a removal.
    bye.ptr(test::service_type, "Kitchen." + test::service_type, 0);
    device.send(bye.bytes());
    ASSERT_TRUE(events.wait_for(2, 5s));
    (*browser)->shutdown();
    std::lock_guard lock(events.mutex);
    // Two events in total, one found and one removed, mean that the answer from the other port
    // produced none.
    EXPECT_EQ(events.got.size(), 2u);
    EXPECT_EQ(events.got[1].kind, BrowseEvent::Kind::removed);
}

TEST(MdnsBrowser, AskingAgainSendsAQueryPromptly) {
    const auto port = static_cast<std::uint16_t>(42000 + (::getpid() + 2000) % 8000);
    LoopbackResponder device(port, port);
    ASSERT_TRUE(device.bound());
    BrowserOptions options{port, true, {}};
    options.limits.first_query_interval = 3600s;
    auto browser = create_browser(options);
    ASSERT_TRUE(browser) << browser.error().message;
    Events events;
    ASSERT_TRUE((*browser)->browse(test::service_type, events.sink()));
    ASSERT_TRUE(device.wait_for_query(test::service_type, 5s));
    (*browser)->ask_again();
    EXPECT_TRUE(device.wait_for_query(test::service_type, 5s)) << "the next query was an hour away";
    (*browser)->shutdown();
}

// A flood of announcements, each a service of its own with long-lived records, from the mDNS port:
// every packet goes through the cache. Stopping must not wait for the flood to end.
TEST(MdnsBrowser, StopsPromptlyDuringAFlood) {
    const auto port = static_cast<std::uint16_t>(42000 + (::getpid() + 4000) % 8000);
    LoopbackResponder flooder(port, port);
    ASSERT_TRUE(flooder.bound());
    auto browser = create_browser(BrowserOptions{port, true, {}});
    ASSERT_TRUE(browser) << browser.error().message;
    Events events;
    ASSERT_TRUE((*browser)->browse(test::service_type, events.sink()));
    ASSERT_TRUE(flooder.wait_for_query(test::service_type, 5s));

    std::atomic<bool> stopped{false};
    std::atomic<int> sent{0};
    std::atomic<bool> ran_out{false};
    std::thread flood([&] {
        const auto until = std::chrono::steady_clock::now() + 10s;
        for (int i = 0; !stopped.load(); ++i) {
            if (std::chrono::steady_clock::now() >= until) {
                ran_out = true;
                return;
            }
            const auto n = static_cast<std::uint8_t>(i);
            flooder.send(test::announce("Flood " + std::to_string(i), "flood" + std::to_string(i) + ".local.",
                                        8009, {"id=f" + std::to_string(i)},
                                        {10, 9, static_cast<std::uint8_t>(i >> 8), n}, 4500)
                             .bytes());
            ++sent;
        }
    });
    // Well past what the browser's socket holds, so it has packets waiting at every turn.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (sent.load() < 20'000 && !ran_out.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    (*browser)->shutdown();
    stopped = true;
    flood.join();
    EXPECT_FALSE(ran_out.load()) << "stopping the browser waited for the flood to end";
}

} // namespace
} // namespace quib::mdns
