#include "cast/mdns_browser.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quib::mdns {
namespace {

constexpr const char* group_v4 = "224.0.0.251";
constexpr const char* group_v6 = "ff02::fb";
constexpr int receive_batch = 64;

// Owns one descriptor and closes it once; -1 means none, and a move leaves the source at -1.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd_ = std::exchange(o.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Reads errno, so call it before anything else can change it.
std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Only a failed socket or bind call is an error here; option results are ignored. Non-blocking
// mode matters to receive, which reads until nothing is left.
result<Fd> open_socket(int family, std::uint16_t port) {
    Fd fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return fail(errno_text("Could not open the mDNS socket"));
    const int one = 1;
    // Other mDNS programs on this machine listen on the same port.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // Packet info makes recvmsg report the arrival interface, and multicast loopback lets programs
    // on this machine see the queries.
    const int ttl = 255;
    int bound;
    if (family == AF_INET) {
        ::setsockopt(fd.get(), IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
        ::setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        ::setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &one, sizeof one);
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl);
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &one, sizeof one);
        // V6ONLY, set before the bind, keeps IPv4 traffic on the other socket, so the same port
        // can serve both.
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(port);
        addr.sin6_addr = in6addr_any;
        bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (bound != 0)
        return fail(errno_text("Could not listen for mDNS"));
    return fd;
}

struct Interface {
    unsigned index = 0;
    std::optional<in_addr> v4; // the first IPv4 address, for IPv4 multicast sends
    bool v6 = false;
};

// Entries are merged by index because getifaddrs lists one per address: an interface with one IPv4
// and two IPv6 addresses gives a single Interface with v4 set and v6 true. A failed listing gives
// an empty result, so nothing is joined or sent that round.
std::vector<Interface> up_interfaces(bool loopback_only) {
    std::vector<Interface> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (auto* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP))
            continue;
        // Loopback carries multicast without saying so; other links must say they do.
        if (!(a->ifa_flags & (IFF_MULTICAST | IFF_LOOPBACK)))
            continue;
        if (loopback_only && !(a->ifa_flags & IFF_LOOPBACK))
            continue;
        const unsigned index = ::if_nametoindex(a->ifa_name);
        if (!index)
            continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const Interface& i) { return i.index == index; });
        if (it == out.end())
            it = out.insert(out.end(), Interface{index, std::nullopt, false});
        if (a->ifa_addr->sa_family == AF_INET && !it->v4)
            it->v4 = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if (a->ifa_addr->sa_family == AF_INET6)
            it->v6 = true;
    }
    ::freeifaddrs(list);
    return out;
}

class MulticastBrowser final : public Browser {
public:
    MulticastBrowser(BrowserOptions options, Fd v4, Fd v6, Fd wake)
        : options_(options), v4_(std::move(v4)), v6_(std::move(v6)), wake_(std::move(wake)) {}
    // The thread uses this object's members, so it must be joined before they go.
    ~MulticastBrowser() override { shutdown(); }

    result<void> browse(const std::string& service_type, BrowseSink sink) override {
        std::lock_guard lock(mutex_);
        if (thread_.joinable() || stopped_)
            return fail("The mDNS browser is already in use");
        try {
            thread_ = std::thread([this, service_type, sink = std::move(sink)] { run(service_type, sink); });
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        return {};
    }

    void shutdown() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        stop_.store(true);
        wake();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }

    void ask_again() override {
        asked_again_.store(true);
        wake();
    }

private:
    void wake() {
        const std::uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
    }

    // Runs before each query, so an interface that came up later is found then; joined_ keeps
    // known ones from being joined twice.
    void join_groups() {
        for (const auto& i : up_interfaces(options_.loopback_only)) {
            if (joined_.count(i.index))
                continue;
            joined_.insert(i.index);
            if (v4_ && i.v4) {
                ip_mreqn m{};
                ::inet_pton(AF_INET, group_v4, &m.imr_multiaddr);
                m.imr_address = *i.v4;
                m.imr_ifindex = static_cast<int>(i.index);
                ::setsockopt(v4_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
            }
            if (v6_ && i.v6) {
                ipv6_mreq m{};
                ::inet_pton(AF_INET6, group_v6, &m.ipv6mr_multiaddr);
                m.ipv6mr_interface = i.index;
                ::setsockopt(v6_.get(), IPPROTO_IPV6, IPV6_JOIN_GROUP, &m, sizeof m);
            }
        }
    }

    // A query goes out on every interface, since the socket's default would pick one.
    void send_query(const std::vector<std::uint8_t>& packet) {
        for (const auto& i : up_interfaces(options_.loopback_only)) {
            if (v4_ && i.v4) {
                ip_mreqn m{};
                // IP_MULTICAST_IF is set anew before each send, as it holds for the socket until
                // changed.
                m.imr_address = *i.v4;
                m.imr_ifindex = static_cast<int>(i.index);
                ::setsockopt(v4_.get(), IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(options_.port);
                ::inet_pton(AF_INET, group_v4, &to.sin_addr);
                ::sendto(v4_.get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
            }
            if (v6_ && i.v6) {
                const unsigned index = i.index;
                ::setsockopt(v6_.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
                sockaddr_in6 to{};
                to.sin6_family = AF_INET6;
                to.sin6_port = htons(options_.port);
                // ff02::fb is link-local, so the destination needs the interface as its scope.
                to.sin6_scope_id = index;
                ::inet_pton(AF_INET6, group_v6, &to.sin6_addr);
                ::sendto(v6_.get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
            }
        }
    }

    // At most one batch of packets, so that a flood neither starves the timers nor keeps a stop
    // waiting: the stop is seen before every packet.
    void receive(int fd, ServiceCache& cache, const BrowseSink& sink) {
        std::uint8_t buffer[9000];
        for (int i = 0; i < receive_batch && !stop_.load(); ++i) {
            sockaddr_storage from{};
            alignas(cmsghdr) char control[256];
            iovec iov{buffer, sizeof buffer};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof from;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const auto n = ::recvmsg(fd, &msg, 0);
            if (n < 0)
                return;
            std::uint16_t port = 0;
            std::uint32_t interface = 0;
            if (from.ss_family == AF_INET)
                port = ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
            else if (from.ss_family == AF_INET6)
                port = ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port);
            for (auto* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    interface = static_cast<std::uint32_t>(info.ipi_ifindex);
                }
                if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
                    in6_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    interface = info.ipi6_ifindex;
                }
            }
            deliver(cache.on_packet({buffer, static_cast<std::size_t>(n)}, port, interface, Clock::now()),
                    sink);
        }
    }

    void deliver(std::vector<BrowseEvent> events, const BrowseSink& sink) {
        for (auto& e : events) {
            // Checked before each event, so a shutdown during a batch drops the rest.
            if (stop_.load())
                return;
            sink(std::move(e));
        }
    }

    void run(const std::string& service_type, const BrowseSink& sink) {
        ServiceCache cache(service_type, Clock::now(), options_.limits, options_.port);
        while (!stop_.load()) {
            const auto now = Clock::now();
            deliver(cache.on_time(now), sink);
            if (auto questions = cache.due_queries(now); !questions.empty()) {
                join_groups();
                send_query(build_query(questions));
            }
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(cache.next_wakeup() - Clock::now());
            pollfd fds[3] = {{wake_.get(), POLLIN, 0}, {v4_.get(), POLLIN, 0}, {v6_.get(), POLLIN, 0}};
            const int timeout = static_cast<int>(std::clamp<std::int64_t>(wait.count() + 1, 0, 60'000));
            if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
                return;
            if (fds[0].revents) {
                std::uint64_t count;
                (void)!::read(wake_.get(), &count, sizeof count);
                if (stop_.load())
                    return;
                if (asked_again_.exchange(false))
                    cache.ask_again(Clock::now());
            }
            if (fds[1].revents & POLLIN)
                receive(v4_.get(), cache, sink);
            if (fds[2].revents & POLLIN)
                receive(v6_.get(), cache, sink);
        }
    }

    BrowserOptions options_;
    Fd v4_, v6_, wake_;
    std::mutex mutex_;
    std::thread thread_;
    bool stopped_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> asked_again_{false};
    std::set<unsigned> joined_;
};

} // namespace

// One address family is enough; when both fail, the IPv4 error is reported. No thread runs until
// browse.
result<std::unique_ptr<Browser>> create_browser(BrowserOptions options) {
    auto v4 = open_socket(AF_INET, options.port);
    auto v6 = open_socket(AF_INET6, options.port);
    if (!v4 && !v6)
        return tl::unexpected(v4.error());
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return fail(errno_text("Could not start the mDNS browser"));
    return std::unique_ptr<Browser>(new MulticastBrowser(options, v4 ? std::move(*v4) : Fd(),
                                                         v6 ? std::move(*v6) : Fd(), std::move(wake)));
}

} // namespace quib::mdns
