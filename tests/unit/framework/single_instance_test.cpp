/*
 * Checks how launches of one application find each other through a Unix socket in the runtime
 * directory. claim() either makes the caller the running instance or hands its arguments and
 * working directory to the one that runs, which receives them only after start() was given a
 * handler. All launches here happen inside the test process, some on threads of their own. Further
 * tests cover leftover sockets, clean-up, the checks on directory and peer, and the message
 * encoding.
 */
#include "framework/shared/single_instance.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quib::fw {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An upper bound for waits on other threads; a passing test normally returns much sooner.
constexpr auto wait_limit = 10s;

// A private runtime directory per test, as a login session would give one.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable stays nullopt, which TearDown must tell apart from one that was set
        // but empty.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = old;
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string. It creates the
        // directory with mode 0700, which claim() depends on.
        std::string pattern = (fs::path(::testing::TempDir()) / "quib-si-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so it is put back for the tests that
        // follow.
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::optional<std::string> saved_;
};

// Collects what the running instance is handed, for the test thread to wait on.
struct Launches {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<LaunchMessage> received;

    // The lock is needed because the launches may arrive on a different thread from the one that
    // waits.
    SingleInstance::LaunchHandler handler() {
        return [this](std::vector<std::string> args, std::string cwd) {
            std::lock_guard lock(mutex);
            received.push_back({std::move(args), std::move(cwd)});
            cv.notify_all();
        };
    }
    // Returns false when the limit passes with fewer launches than `count`.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, wait_limit, [&] { return received.size() >= count; });
    }
};

// Takes the claim by value so that the instance can be moved out of it. Returns null after
// reporting the failure, so callers assert on the result before using it.
std::unique_ptr<SingleInstance> expect_instance(result<SingleInstance::Claim> claim) {
    EXPECT_TRUE(claim.has_value()) << (claim ? "" : claim.error().message);
    if (!claim)
        return nullptr;
    auto* instance = std::get_if<std::unique_ptr<SingleInstance>>(&*claim);
    EXPECT_NE(instance, nullptr) << "expected to become the running instance";
    return instance ? std::move(*instance) : nullptr;
}

bool is_already_running(const result<SingleInstance::Claim>& claim) {
    return claim && std::holds_alternative<AlreadyRunning>(*claim);
}

// Leaves a socket file behind that nobody listens on, as a crashed instance does.
void make_stale_socket(const fs::path& path) {
    // bind() creates the file and close() does not remove it. As listen() is never called, nobody
    // can connect to it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
    ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
}

TEST_F(SingleInstanceTest, SecondLaunchHandsItsExactArgumentsToTheRunningOne) {
    auto first = expect_instance(SingleInstance::claim("test.app", {"/opt/app/bin/prog"}, "/"));
    ASSERT_TRUE(first);
    Launches launches;
    first->start(launches.handler());

    // Holds what a separator-based or null-terminated format would damage: blanks, a newline, an
    // empty argument, quotes and a null byte. The length of 10 keeps the text behind that null.
    const std::vector<std::string> args = {
        "/opt/my apps/prog",     "--route=/room/a b",           "two\nlines", "ünïcødé ♫ 曲", "",
        "\"q\" $HOME `x` \\ %U", std::string("nul\0inside", 10)};
    const std::string cwd = "/home/someone/dir with space/ä";
    EXPECT_TRUE(is_already_running(SingleInstance::claim("test.app", args, cwd)));

    ASSERT_TRUE(launches.wait_for(1));
    EXPECT_EQ(launches.received[0].args, args);
    EXPECT_EQ(launches.received[0].cwd, cwd);
}

TEST_F(SingleInstanceTest, SocketIsOwnerOnlyAndNamedByTheApplicationId) {
    auto first = expect_instance(SingleInstance::claim("test.app", {"p"}, "/"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path(), dir_ / "test.app.sock");
    struct stat st {};
    ASSERT_EQ(::stat(first->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another application id has an instance of its own.
    EXPECT_TRUE(expect_instance(SingleInstance::claim("other.app", {"p"}, "/")));
}

TEST_F(SingleInstanceTest, LaunchWaitsForTheRunningInstanceToStartServing) {
    auto first = expect_instance(SingleInstance::claim("test.app", {"p"}, "/"));
    ASSERT_TRUE(first);
    // std::launch::async makes the claim run on its own thread; a deferred one would not begin
    // until get(). The first instance is not serving yet, so the claim may have to wait for
    // start() below.
    auto second = std::async(std::launch::async, [] {
        return SingleInstance::claim("test.app", {"p", "x"}, "/w");
    });
    Launches launches;
    first->start(launches.handler());
    ASSERT_EQ(second.wait_for(wait_limit), std::future_status::ready);
    EXPECT_TRUE(is_already_running(second.get()));
    ASSERT_TRUE(launches.wait_for(1));
    EXPECT_EQ(launches.received[0].args, (std::vector<std::string>{"p", "x"}));
}

TEST_F(SingleInstanceTest, StaleSocketIsReplaced) {
    make_stale_socket(dir_ / "test.app.sock");
    auto first = expect_instance(SingleInstance::claim("test.app", {"p"}, "/"));
    ASSERT_TRUE(first);
    Launches launches;
    first->start(launches.handler());
    EXPECT_TRUE(is_already_running(SingleInstance::claim("test.app", {"p", "again"}, "/")));
    EXPECT_TRUE(launches.wait_for(1));
}

TEST_F(SingleInstanceTest, EndedInstanceRemovesItsSocketAndTheNextLaunchTakesOver) {
    auto first = expect_instance(SingleInstance::claim("test.app", {"p"}, "/"));
    ASSERT_TRUE(first);
    first->start([](auto, auto) {});
    // Copied, because the instance that holds the path is destroyed on the next line.
    const fs::path path = first->path();
    first.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(expect_instance(SingleInstance::claim("test.app", {"p"}, "/")));
}

TEST_F(SingleInstanceTest, EndedInstanceLeavesASuccessorsSocketAlone) {
    auto first = expect_instance(SingleInstance::claim("test.app", {"p"}, "/"));
    ASSERT_TRUE(first);
    const fs::path path = first->path();
    // Someone took our socket for stale and bound a new one in its place.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The file now has the old name but is a different socket. An instance that removed whatever
    // lies at its path would take the successor's socket away.
    make_stale_socket(path);
    first.reset();
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
}

TEST_F(SingleInstanceTest, RacingLaunchesEndWithExactlyOneRunningInstance) {
    // With a leftover socket in place, the launches also compete to replace it, which is where two
    // of them could both believe they had won.
    make_stale_socket(dir_ / "test.app.sock");
    constexpr int launches_count = 8;
    Launches launches;
    std::mutex winners_mutex;
    std::vector<std::unique_ptr<SingleInstance>> winners;
    std::vector<std::future<bool>> results;
    std::promise<void> go;
    std::shared_future<void> start_signal = go.get_future().share();
    for (int i = 0; i < launches_count; ++i) {
        results.push_back(std::async(std::launch::async, [&, i] {
            // Holds all the threads back until the promise is set, so that the claims overlap as
            // much as possible.
            start_signal.wait();
            auto claim = SingleInstance::claim("test.app", {"p", std::to_string(i)}, "/");
            if (!claim)
                return false;
            // Only a winner gets here. It starts serving at once, because the other launches
            // cannot finish their claim before that.
            if (auto* instance = std::get_if<std::unique_ptr<SingleInstance>>(&*claim)) {
                (*instance)->start(launches.handler());
                std::lock_guard lock(winners_mutex);
                // Keeps the winner alive beyond this task. Destroying it here would end the
                // instance, and a later launch could then win as well.
                winners.push_back(std::move(*instance));
            }
            return true;
        }));
    }
    go.set_value();
    for (auto& r : results) {
        ASSERT_EQ(r.wait_for(wait_limit * 2), std::future_status::ready);
        EXPECT_TRUE(r.get());
    }
    EXPECT_EQ(winners.size(), 1u);
    // Every launch but the winner must have delivered its message: 8 - 1 = 7.
    EXPECT_TRUE(launches.wait_for(launches_count - 1));
}

TEST_F(SingleInstanceTest, RefusesARuntimeDirectoryOthersCanEnter) {
    // Overrides the 0700 of SetUp. The claim has to fail instead of falling back to another
    // directory.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    auto claim = SingleInstance::claim("test.app", {"p"}, "/");
    ASSERT_FALSE(claim);
    EXPECT_NE(claim.error().message.find("open to other users"), std::string::npos) << claim.error().message;
}

TEST_F(SingleInstanceTest, RefusesApplicationIdsThatLeaveTheDirectory) {
    // The id becomes part of the socket's file name, so a slash or a dot name could lead outside
    // the runtime directory.
    for (const char* id : {"", ".", "..", "../escape", "a/b"})
        EXPECT_FALSE(SingleInstance::claim(id, {"p"}, "/")) << id;
}

TEST_F(SingleInstanceTest, PrivateDirectoryCheck) {
    const uid_t me = ::geteuid();
    fs::create_directory(dir_ / "ok");
    ::chmod((dir_ / "ok").c_str(), 0700);
    fs::create_directory(dir_ / "group");
    ::chmod((dir_ / "group").c_str(), 0750);
    // Points at a directory that passes on its own, so a refusal shows that the link itself is
    // examined and not followed.
    fs::create_directory_symlink(dir_ / "ok", dir_ / "link");
    { std::ofstream(dir_ / "file") << "x"; }
    EXPECT_TRUE(single_instance::check_private_directory(dir_ / "ok", me));
    EXPECT_FALSE(single_instance::check_private_directory(dir_ / "group", me));
    EXPECT_FALSE(single_instance::check_private_directory(dir_ / "link", me));
    EXPECT_FALSE(single_instance::check_private_directory(dir_ / "file", me));
    EXPECT_FALSE(single_instance::check_private_directory(dir_ / "missing", me));
    // The same directory that passed above, now with an expected owner that does not match.
    EXPECT_FALSE(single_instance::check_private_directory(dir_ / "ok", me + 1));
    EXPECT_TRUE(single_instance::peer_admitted(me, me));
    EXPECT_FALSE(single_instance::peer_admitted(me + 1, me));
}

TEST_F(SingleInstanceTest, WithoutARuntimeDirectoryFallsBackToAPrivateOneUnderTmp) {
    ::unsetenv("XDG_RUNTIME_DIR");
    auto dir = single_instance::socket_directory();
    ASSERT_TRUE(dir) << dir.error().message;
    // For user id 1000 this is /tmp/quib-1000. It lies outside dir_, so TearDown does not remove
    // it.
    EXPECT_EQ(*dir, fs::path("/tmp/quib-" + std::to_string(::geteuid())));
    EXPECT_TRUE(single_instance::check_private_directory(*dir, ::geteuid()));
}

TEST(LaunchMessageCodec, RoundTripsAndRejectsMalformedPayloads) {
    LaunchMessage m{{"a", "", "b c"}, "/x"};
    std::string wire = single_instance::encode(m);
    // The first 4 bytes of the wire form are not part of the payload that decode() expects.
    auto back = single_instance::decode(std::string_view(wire).substr(4));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, m.args);
    EXPECT_EQ(back->cwd, m.cwd);

    const std::string payload = wire.substr(4);
    // The payload is a 4-byte count, then each argument and finally the directory as a 4-byte
    // length with its bytes, high byte first: 4 + 5 + 4 + 7 + 6 = 26 here. Dropping the last 6
    // bytes therefore removes exactly "/x" and its length, and a cut after 10 falls inside the
    // second argument's length. The last two entries claim 0x7fffffff bytes and 0x7fffffff
    // arguments that are not there.
    const std::pair<const char*, std::string> bad[] = {
        {"empty", ""},
        {"cut inside an argument", payload.substr(0, 10)},
        {"no working directory", payload.substr(0, payload.size() - 6)},
        {"trailing byte", payload + "!"},
        {"argument longer than the message", std::string("\0\0\0\1\x7f\xff\xff\xff", 8)},
        {"too many arguments", std::string("\x7f\xff\xff\xff", 4)},
    };
    for (const auto& [what, bytes] : bad)
        EXPECT_FALSE(single_instance::decode(bytes)) << what;
}

} // namespace
} // namespace quib::fw
