// The navigation gate's listener and the web process's client of it, each against hostile peers
// over real sockets. The gate answers on the main loop, which the tests pump; the client waits on
// a thread of its own.
#include "framework/gtk/navigation_gate.hpp"
#include "framework/gtk/navigation_gate_wire.hpp"
#include "framework/gtk/web_process/gate_client.hpp"
#include "support/gtk_loop.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quib::fw::gtk {
namespace {

using namespace std::chrono_literals;
using navigation_gate::GateClient;
using quib::testing::pump_until;

sockaddr_un address_of(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

// A connection of a test's own; -1 when it could not be made.
int connect_to(const std::filesystem::path& path, bool nonblocking = false) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    const sockaddr_un address = address_of(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_text(int fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// What the peer reads until the gate closes the connection, pumping the main loop meanwhile; none
// when the connection is still open at the time-out.
std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds timeout = 5s) {
    std::string seen;
    bool closed = false;
    pump_until(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return false;
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                seen.append(buffer, static_cast<std::size_t>(n));
            closed = n == 0 || (n < 0 && errno != EAGAIN);
            return closed;
        },
        timeout);
    if (!closed)
        return std::nullopt;
    return seen;
}

// Runs `ask` on a thread of its own while the main loop answers.
std::optional<bool> ask_pumping(GateClient& client, std::uint64_t page, const std::string& address) {
    auto answer = std::async(std::launch::async, [&] { return client.ask(page, address); });
    EXPECT_TRUE(pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    return answer.get();
}

class NavigationGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/quib-gate-test-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        parent_ = dir;
    }
    void TearDown() override {
        gate_.reset();
        std::filesystem::remove_all(parent_);
    }

    void open(NavigationGateLimits limits = {}) {
        auto gate = open_navigation_gate(
            parent_,
            [this](std::uint64_t page, const std::string& address) {
                std::lock_guard lock(mutex_);
                asked_.emplace_back(std::to_string(page) + " " + address);
                return address.find("refused") == std::string::npos;
            },
            limits);
        ASSERT_TRUE(gate) << gate.error().message;
        gate_ = *gate;
    }

    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    const std::filesystem::path& socket() const { return navigation_gate_socket(*gate_); }
    const std::string& secret() const { return navigation_gate_secret(*gate_); }

    std::filesystem::path parent_;
    std::shared_ptr<NavigationGate> gate_;
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

TEST_F(NavigationGateTest, TheProgramsOwnWebProcessIsAnsweredOnOneConnection) {
    open();
    GateClient client(socket().string(), secret());
    EXPECT_EQ(ask_pumping(client, 7, "http://localhost:3018/library"), true);
    EXPECT_EQ(ask_pumping(client, 7, "https://example.com/refused"), false);
    EXPECT_EQ(ask_pumping(client, 9, "https://example.com/"), true);
    EXPECT_EQ(asked(), (std::vector<std::string>{"7 http://localhost:3018/library",
                                                 "7 https://example.com/refused", "9 https://example.com/"}));
    EXPECT_EQ(navigation_gate_peers(*gate_), 1u);
}

TEST_F(NavigationGateTest, APeerWithoutTheSecretIsClosedWithoutAnAnswer) {
    open();
    std::string wrong = secret();
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const struct {
        const char* what;
        std::string sent;
    } cases[] = {
        {"a question at once", "1 https://example.com/opened\n"},
        {"another secret", wrong + "\n1 https://example.com/opened\n"},
        {"the secret and the question on one line", secret() + " 1 https://example.com/opened\n"},
        {"half the secret", secret().substr(0, 32) + "\n1 https://example.com/opened\n"},
        {"a line longer than the secret", std::string(4096, 'x')},
    };
    for (const auto& c : cases) {
        const int fd = connect_to(socket());
        ASSERT_GE(fd, 0) << c.what;
        send_text(fd, c.sent);
        EXPECT_EQ(read_until_closed(fd), "") << c.what;
        ::close(fd);
    }
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(pump_until([&] { return navigation_gate_peers(*gate_) == 0; }));
}

TEST_F(NavigationGateTest, PeersThatSendNothingAreCappedAndDroppedWhileTheProgramsOwnGetIn) {
    NavigationGateLimits limits;
    limits.max_unproven = 4;
    limits.handshake_timeout_ms = 300;
    open(limits);
    std::vector<int> idle;
    // Fewer than the listener queues, as nothing takes them while they connect.
    for (int i = 0; i < 12; ++i)
        idle.push_back(connect_to(socket()));
    std::size_t most = 0;
    ASSERT_TRUE(pump_until([&] {
        most = std::max(most, navigation_gate_peers(*gate_));
        pollfd p{idle.back(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0; // the last one has been taken and dropped
    }));
    EXPECT_LE(most, limits.max_unproven);
    for (int fd : idle) {
        EXPECT_EQ(read_until_closed(fd), "");
        ::close(fd);
    }
    EXPECT_EQ(navigation_gate_peers(*gate_), 0u);

    // While others wait, the program's own web process is answered.
    for (int i = 0; i < 10; ++i)
        idle[static_cast<std::size_t>(i)] = connect_to(socket());
    GateClient client(socket().string(), secret());
    EXPECT_EQ(ask_pumping(client, 3, "https://example.com/refused"), false);
    for (int i = 0; i < 10; ++i)
        ::close(idle[static_cast<std::size_t>(i)]);
}

TEST_F(NavigationGateTest, ProvenPeersAreCapped) {
    NavigationGateLimits limits;
    limits.max_peers = 3;
    open(limits);
    std::vector<int> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(connect_to(socket()));
        send_text(peers.back(), secret() + "\n");
    }
    EXPECT_EQ(read_until_closed(peers.back()), "");
    EXPECT_EQ(navigation_gate_peers(*gate_), 3u);
    send_text(peers.front(), "5 http://localhost:3018/\n");
    std::string reply;
    ASSERT_TRUE(pump_until([&] {
        char buffer[64];
        const ssize_t n = ::recv(peers.front(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            reply.append(buffer, static_cast<std::size_t>(n));
        return reply.find('\n') != std::string::npos;
    }));
    EXPECT_EQ(reply, "allow\n");
    for (int fd : peers)
        ::close(fd);
}

TEST_F(NavigationGateTest, AConnectFloodDoesNotHoldTheMainLoop) {
    open();
    std::atomic<bool> flooding{true};
    std::atomic<int> ended{0};
    std::atomic<int> connected{0};
    constexpr int flooders = 8;
    std::vector<std::thread> flood;
    for (int i = 0; i < flooders; ++i)
        flood.emplace_back([&] {
            while (flooding.load()) {
                const int fd = connect_to(socket());
                if (fd >= 0) {
                    ++connected;
                    ::close(fd);
                }
            }
            ++ended;
        });
    // Work of the priority at which GTK draws windows.
    std::atomic<int> turns{0};
    const guint drawing = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer data) -> gboolean {
            ++*static_cast<std::atomic<int>*>(data);
            return G_SOURCE_CONTINUE;
        },
        &turns, nullptr);
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    pump_until([&] { return std::chrono::steady_clock::now() >= until; }, 3s);
    const int during_flood = turns.load();
    const int taken = connected.load();
    flooding = false;
    // A connect waits while the queue is full: the loop takes the last ones.
    EXPECT_TRUE(pump_until([&] { return ended.load() == flooders; }));
    for (auto& t : flood)
        t.join();
    g_source_remove(drawing);
    EXPECT_GE(during_flood, 10);
    // The listener rests after each batch: what it takes is bounded by the rests, not by how fast
    // connections come. A connection counts here once queued (16 and one more) or on its way.
    const NavigationGateLimits limits;
    const auto turns_of_listener = 1500 / limits.accept_pause_ms + 2;
    EXPECT_LE(taken, static_cast<int>(turns_of_listener * limits.accept_batch) + 17 + flooders);

    GateClient client(socket().string(), secret());
    EXPECT_EQ(ask_pumping(client, 1, "http://localhost:3018/"), true);
}

TEST_F(NavigationGateTest, TheSocketIsOutOfOtherUsersReach) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    // Only the gate's own directory keeps the other user out.
    std::filesystem::permissions(parent_,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    open();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = connect_to(socket());
        ::_exit(fd < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(NavigationGateTest, DirectoriesOfEndedRunsGoAndTheGateTakesItsOwnAlong) {
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const auto of_ended = parent_ / ("quib-gate-" + std::to_string(ended) + "-AbCdEf");
    const auto of_running = parent_ / ("quib-gate-" + std::to_string(::getpid()) + "-AbCdEf");
    const auto not_a_gate = parent_ / ("quib-gates-" + std::to_string(ended) + "-AbCdEf");
    for (const auto& dir : {of_ended, of_running, not_a_gate}) {
        std::filesystem::create_directory(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    }
    {
        // A socket file, as an ended run leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = address_of(of_ended / "socket");
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    open();
    EXPECT_FALSE(std::filesystem::exists(of_ended));
    EXPECT_TRUE(std::filesystem::exists(of_running));
    EXPECT_TRUE(std::filesystem::exists(not_a_gate));
    const auto own = navigation_gate_directory(*gate_);
    EXPECT_EQ(own.parent_path(), parent_);
    EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
    gate_.reset();
    EXPECT_FALSE(std::filesystem::exists(own));
}

// A listener of the test's own that plays a gate which misbehaves: `serve` runs for each
// connection it takes, on a thread of its own.
class ScriptedGate {
public:
    using Serve = std::function<void(int fd, int nth)>;
    ScriptedGate(const std::filesystem::path& path, int backlog, Serve serve) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = address_of(path);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, backlog) != 0)
            std::abort();
        if (serve)
            thread_ = std::thread([this, serve] {
                for (int nth = 0;; ++nth) {
                    const int c = ::accept(fd_, nullptr, nullptr);
                    if (c < 0)
                        return;
                    serve(c, nth);
                    ::close(c);
                }
            });
    }
    ~ScriptedGate() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable())
            thread_.join();
    }
    int fd() const { return fd_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::thread thread_;
};

std::string read_line(int fd) {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

class GateClientTest : public NavigationGateTest {};

TEST_F(GateClientTest, AListenerWithAFullQueueDoesNotKeepThePageWaiting) {
    const auto path = parent_ / "full.sock";
    ScriptedGate gate(path, 0, nullptr);
    std::vector<int> queued;
    for (int fd; (fd = connect_to(path, true)) >= 0;)
        queued.push_back(fd);
    GateClient client(path.string(), "secret");
    auto answer = std::async(std::launch::async, [&] { return client.ask(1, "https://example.com/"); });
    const bool gave_up = answer.wait_for(2s) == std::future_status::ready;
    for (int fd : queued)
        ::close(fd);
    EXPECT_TRUE(gave_up);
    EXPECT_EQ(answer.get(), std::nullopt);
}

TEST_F(GateClientTest, ASlowGateIsGivenUpOnAndItsLateAnswerIsNeverTakenForTheNext) {
    const auto path = parent_ / "slow.sock";
    std::promise<void> first_given_up;
    auto given_up = first_given_up.get_future();
    ScriptedGate gate(path, 4, [&](int fd, int nth) {
        EXPECT_EQ(read_line(fd), "secret");
        const std::string question = read_line(fd);
        if (nth == 0) {
            given_up.wait();
            ::send(fd, "refuse\n", 7, MSG_NOSIGNAL);
            return;
        }
        EXPECT_EQ(question, "2 https://example.com/second");
        ::send(fd, "allow\n", 6, MSG_NOSIGNAL);
    });
    GateClient client(path.string(), "secret");
    auto first = std::async(std::launch::async, [&] { return client.ask(1, "https://example.com/first"); });
    const bool gave_up = first.wait_for(2s) == std::future_status::ready;
    first_given_up.set_value();
    ASSERT_TRUE(gave_up);
    EXPECT_EQ(first.get(), std::nullopt);
    EXPECT_EQ(client.ask(2, "https://example.com/second"), true);
}

TEST_F(GateClientTest, AKeptConnectionThatTheGateClosedIsReplaced) {
    const auto path = parent_ / "closing.sock";
    ScriptedGate gate(path, 4, [&](int fd, int) {
        EXPECT_EQ(read_line(fd), "secret");
        read_line(fd);
        ::send(fd, "refuse\n", 7, MSG_NOSIGNAL);
    });
    GateClient client(path.string(), "secret");
    EXPECT_EQ(client.ask(1, "https://example.com/a"), false);
    EXPECT_EQ(client.ask(1, "https://example.com/b"), false);
}

TEST_F(GateClientTest, AnAddressTooLongToAskAboutIsRefusedWithoutAsking) {
    const auto path = parent_ / "unasked.sock";
    ScriptedGate gate(path, 4, nullptr);
    GateClient client(path.string(), "secret");
    EXPECT_EQ(client.ask(1, "https://example.com/?" + std::string(navigation_gate::max_line, 'x')), false);
    ::fcntl(gate.fd(), F_SETFL, O_NONBLOCK);
    EXPECT_LT(::accept(gate.fd(), nullptr, nullptr), 0);
    EXPECT_EQ(errno, EAGAIN);
}

} // namespace
} // namespace quib::fw::gtk
