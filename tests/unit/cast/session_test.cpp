// Cast sessions through the page commands, against a device stood in for over real TLS on loopback.
#include "cast/cast_fixture.hpp"
#include "cast/discovery.hpp"
#include "cast/session_core.hpp"
#include "cast/standin_device.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quib::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using cast::test::StandInDevice;
using cast::test::StandInOptions;

// Applies changes to default options within a single expression, so a const option set can be
// built in its initialiser.
StandInOptions device_with(const std::function<void(StandInOptions&)>& set) {
    StandInOptions o;
    set(o);
    return o;
}
const StandInOptions silent_device = device_with([](auto& o) { o.silent = true; });

// Nesting far beyond any real message.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A listener whose queue is full: the kernel drops further connection requests unanswered.
class FullListener {
public:
    FullListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), length) == 0 &&
              ::listen(listener_, 0) == 0 &&
              ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
        port_ = ntohs(addr.sin_port);
        // The one connection a backlog of 0 holds.
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok_ = ok_ && ::connect(filler_, reinterpret_cast<sockaddr*>(&addr), length) == 0;
    }
    ~FullListener() {
        ::close(filler_);
        ::close(listener_);
    }
    bool ok() const { return ok_; }
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
    bool ok_ = false;
};

StandInOptions rsa_device(int min_version, int max_version, std::string sigalgs) {
    return device_with([&](auto& o) {
        o.key = cast::test::KeyKind::rsa;
        o.min_version = min_version;
        // OpenSSL reads a maximum version of 0 as no upper limit, which the RSA-PSS case relies
        // on.
        o.max_version = max_version;
        o.sigalgs = sigalgs;
    });
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Writes a key byte, a length and the text. The length is a protobuf varint held in one byte here,
// so the text must stay under 128 bytes.
std::string field(int key, const std::string& text) {
    return bytes({key, static_cast<int>(text.size())}) + text;
}

// A message as the wire carries it, written out by hand.
std::string wire(const std::string& destination, const std::string& ns, const std::string& payload) {
    // In protobuf keys the low three bits give the wire type and the rest the field number. 0x08
    // and 0x28 are fields 1 and 5 as varints, both 0; 0x12, 0x1a, 0x22 and 0x32 are fields 2, 3, 4
    // and 6 as strings with a length.
    return bytes({0x08, 0x00}) + field(0x12, "sender-quib") + field(0x1a, destination) + field(0x22, ns) +
           bytes({0x28, 0x00}) + field(0x32, payload);
}

class CastSessionTest : public CastFixture {
protected:
    void SetUp() override {
        CastFixture::SetUp();
        // Discovery must be running before add_device(), which reaches through the discovery
        // pointer. Its device events take channel 1, so sessions use channels from 2 up.
        ASSERT_TRUE(call("main", "cast_devices", R"({"onDevices":"__CHANNEL__:1"})").ok);
    }

    // Loopback addresses never come from discovery; the test puts its device in the map itself.
    void add_device(const std::string& id, std::uint16_t port) {
        // Held while going through the discovery pointer; the state's own mutex is then taken
        // inside it for the device map. Keep this order.
        std::lock_guard lock(cast().discovery_mutex);
        auto& state = *cast().discovery->state;
        std::lock_guard state_lock(state.mutex);
        // Assignment replaces an existing entry, so adding "tv" again points the same id at a new
        // device's port.
        state.devices[id + "._googlecast._tcp.local."] = cast::CastDevice{
            id, "Living Room", "Chromecast", {boost::asio::ip::make_address("127.0.0.1"), port}, 0};
    }

    std::shared_ptr<fw::fake::PendingCall> connect(const std::string& id, std::uint32_t channel) {
        return invoke->call("main", cast_page, "cast_connect",
                            R"({"deviceId":")" + id + R"(","onEvent":"__CHANNEL__:)" +
                                std::to_string(channel) + "\"}");
    }
    fw::fake::Answer answer_of(const std::shared_ptr<fw::fake::PendingCall>& pending,
                               std::chrono::milliseconds timeout = 10s) {
        EXPECT_TRUE(invoke->wait(*pending, timeout)) << "cast_connect was never answered";
        return pending->answer().value_or(fw::fake::Answer{false, "<no answer>"});
    }
    fw::fake::Answer send(const std::string& message) {
        return call("main", "cast_send", Json{{"message", message}}.dump());
    }
    // The session events of a channel, once `count` have arrived. Missing ones read as null, so
    // a test that waited in vain reports what it got instead of reading past the end.
    std::vector<Json> events(std::uint32_t channel, std::size_t count) {
        EXPECT_TRUE(wait_for_messages("main", channel, count)) << "fewer than " << count << " events";
        auto got = messages("main", channel);
        if (got.size() < count)
            got.resize(count);
        return got;
    }

    // The lambda copies both strings, because it is used after has() has returned and its
    // arguments may be gone.
    static auto has(const std::string& ns, const std::string& payload) {
        return [=](const std::vector<cast::CastMessage>& got) {
            return std::any_of(got.begin(), got.end(), [&](const cast::CastMessage& m) {
                return m.name_space == ns && m.payload == payload;
            });
        };
    }
};

TEST_F(CastSessionTest, LaunchesRelaysAndStops) {
    StandInDevice device;
    add_device("tv", device.port());
    auto answer = answer_of(connect("tv", 2));
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, R"({"sessionId":"session-42","deviceId":"tv","deviceName":"Living Room"})");

    // The answer comes after the launch, so CONNECT and LAUNCH have already reached the device.
    // More frames may follow them, hence at least two.
    const auto frames = device.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0],
              wire("receiver-0", "urn:x-cast:com.google.cast.tp.connection", R"({"type":"CONNECT"})"));
    EXPECT_EQ(frames[1], wire("receiver-0", "urn:x-cast:com.google.cast.receiver",
                              R"({"appId":"7E0A5D31","requestId":1,"type":"LAUNCH"})"));
    ASSERT_TRUE(device.wait_for(has("urn:x-cast:com.google.cast.tp.heartbeat", R"({"type":"PING"})")));
    // The command can be answered before the device has read this CONNECT, so the test waits for
    // it.
    ASSERT_TRUE(device.wait_for([](const auto& got) {
        return std::any_of(got.begin(), got.end(), [](const cast::CastMessage& m) {
            return m.destination == "transport-7" && m.payload == R"({"type":"CONNECT"})";
        });
    }));

    // Page texts go to the transport unchanged.
    ASSERT_TRUE(send("  {}  ").ok);
    ASSERT_TRUE(send(R"({"type":"joinRoom","z":1,"a":2})").ok);
    ASSERT_TRUE(device.wait_for(has("urn:x-cast:com.nuvaz.cast", R"({"type":"joinRoom","z":1,"a":2})")));
    // No wait is needed: this text was sent before the joinRoom one on the same connection, and
    // that one has arrived.
    EXPECT_TRUE(has("urn:x-cast:com.nuvaz.cast", "  {}  ")(device.messages()));

    // The application's messages reach the page as sent, JSON or not; other sources never do.
    device.send("other", "sender-quib", "urn:x-cast:com.nuvaz.cast", "from elsewhere");
    device.send("transport-7", "sender-quib", "urn:x-cast:com.nuvaz.cast", "not { json");
    device.send("transport-7", "*", "urn:x-cast:com.nuvaz.cast", R"({"b":1,"a":2})");
    // The message from "other" was sent first, so had it been let through it would be the first
    // event here. The last one is addressed to "*" and still reaches the page.
    auto got = events(2, 2);
    EXPECT_EQ(got[0], (Json{{"type", "message"}, {"data", "not { json"}}));
    EXPECT_EQ(got[1], (Json{{"type", "message"}, {"data", R"({"b":1,"a":2})"}}));

    device.send("receiver-0", "sender-quib", "urn:x-cast:com.google.cast.tp.heartbeat", R"({"type":"PING"})");
    ASSERT_TRUE(device.wait_for(has("urn:x-cast:com.google.cast.tp.heartbeat", R"({"type":"PONG"})")));

    ASSERT_TRUE(call("main", "cast_disconnect").ok);
    got = events(2, 3);
    EXPECT_EQ(got[2], (Json{{"type", "closed"}, {"reason", "stopped"}}));
    // CLOSE to the receiver is the last message of the stop sequence; once it is in, the whole
    // sequence can be read.
    ASSERT_TRUE(device.wait_for([](const auto& all) {
        return all.back().destination == "receiver-0" && all.back().payload == R"({"type":"CLOSE"})";
    }));
    const auto all = device.messages();
    std::vector<std::string> tail;
    // Heartbeats make the number of earlier messages vary, so the check counts back three from the
    // end.
    for (auto it = all.end() - 3; it != all.end(); ++it)
        tail.push_back(it->destination + " " + it->payload);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        R"(receiver-0 {"requestId":2,"sessionId":"session-42","type":"STOP"})",
                        R"(transport-7 {"type":"CLOSE"})", R"(receiver-0 {"type":"CLOSE"})"}));
    EXPECT_EQ(send("{}").text, "Not casting");
}

TEST_F(CastSessionTest, SendChecksItsText) {
    struct Case {
        std::string message;
        std::string answer;
    };
    const Case cases[] = {
        {"{}", "Not casting"},
        {"  {}  ", "Not casting"},
        {"{} {}", "Cast messages must be JSON"},
        {"", "Cast messages must be JSON"},
        {"plain words", "Cast messages must be JSON"},
        {"\"" + std::string(0x100000 - 2, 'x') + "\"", "Not casting"},
        {std::string(0x100001, ' '), "Cast message too large"},
        // The parser would stop at a NUL and skip a byte-order mark.
        {std::string("{}\0{\"more\":1}", 13), "Cast messages must be JSON"},
        {std::string("[1]\0", 4), "Cast messages must be JSON"},
        {"\xEF\xBB\xBF{}", "Cast messages must be JSON"},
        {"\"\xEF\xBB\xBF\"", "Not casting"},
        {nested(0x100000 / 2), "Not casting"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.message).text, c.answer) << c.message.substr(0, 20);
}

TEST_F(CastSessionTest, SilenceEndsTheSession) {
    cast().session_options.heartbeat = 50ms;
    cast().session_options.silence_limit = 300ms;
    StandInDevice device;
    add_device("tv", device.port());
    ASSERT_TRUE(answer_of(connect("tv", 2)).ok);
    auto got = events(2, 1);
    EXPECT_EQ(got[0], (Json{{"type", "closed"}, {"reason", "Lost connection to the Cast device"}}));
    EXPECT_EQ(send("{}").text, "Not casting");
}

TEST_F(CastSessionTest, HostileAndForeignMessagesNeverReachThePageAndTheSessionGoesOn) {
    StandInDevice device(device_with([](auto& o) { o.answer_launch = false; }));
    add_device("tv", device.port());
    auto pending = connect("tv", 2);
    ASSERT_TRUE(device.wait_for(
        has("urn:x-cast:com.google.cast.receiver", R"({"appId":"7E0A5D31","requestId":1,"type":"LAUNCH"})")));
    const auto deep = nested(200'000);
    const char* namespaces[] = {
        "urn:x-cast:com.google.cast.receiver", "urn:x-cast:com.google.cast.tp.heartbeat",
        "urn:x-cast:com.google.cast.tp.connection", "urn:x-cast:com.nuvaz.cast", "urn:x-cast:other"};
    for (const char* ns : namespaces)
        device.send("receiver-0", "sender-quib", ns, deep);
    device.send(
        "receiver-0", "sender-quib", "urn:x-cast:com.google.cast.receiver",
        R"({"requestId":1,"status":{"applications":[{"appId":"7E0A5D31","sessionId":"s-9","transportId":"transport-7"}]},"type":"RECEIVER_STATUS"})");
    ASSERT_TRUE(answer_of(pending).ok);

    // Only the application's own transport on the custom namespace reaches the page.
    for (const char* ns : namespaces)
        device.send("transport-7", "sender-quib", ns,
                    ns == std::string("urn:x-cast:com.nuvaz.cast") ? deep : "{}");
    device.send("transport-7", "sender-quib", "urn:x-cast:com.nuvaz.cast", "last");
    EXPECT_EQ(events(2, 1)[0], (Json{{"type", "message"}, {"data", "last"}}));
    EXPECT_EQ(messages("main", 2).size(), 1u);
    ASSERT_TRUE(send("{}").ok) << "the session goes on";
}

TEST_F(CastSessionTest, ConnectHasATimeLimit) {
    cast().session_options.connect_limit = 300ms;
    FullListener device;
    ASSERT_TRUE(device.ok());
    add_device("tv", device.port());
    const auto answer = answer_of(connect("tv", 2));
    EXPECT_EQ(answer.text, "The Cast device did not answer");
    EXPECT_EQ(events(2, 1)[0], (Json{{"type", "closed"}, {"reason", "The Cast device did not answer"}}));
}

TEST_F(CastSessionTest, WriteHasATimeLimit) {
    cast().session_options.write_limit = 300ms;
    StandInDevice device(device_with([](auto& o) { o.stop_reading = true; }));
    add_device("tv", device.port());
    ASSERT_TRUE(answer_of(connect("tv", 2)).ok);
    // Texts as large as a page may send, until the buffers between the two are full.
    const std::string text = "\"" + std::string(0x100000 - 2, 'x') + "\"";
    for (int i = 0; i < 64 && send(text).ok; ++i) {
    }
    EXPECT_EQ(events(2, 1)[0],
              (Json{{"type", "closed"}, {"reason", "The Cast device stopped reading messages"}}));
}

TEST_F(CastSessionTest, DeviceThatClosesEndsTheSession) {
    StandInDevice device;
    add_device("tv", device.port());
    ASSERT_TRUE(answer_of(connect("tv", 2)).ok);
    // The connection goes away without a CLOSE message, and the reason differs from the one given
    // when a device ends the session through the protocol.
    device.drop_connection();
    EXPECT_EQ(events(2, 1)[0],
              (Json{{"type", "closed"}, {"reason", "The Cast device closed the connection"}}));
}

TEST_F(CastSessionTest, HandshakeHasATimeLimit) {
    cast().session_options.handshake_limit = 300ms;
    // The port accepts the connection, but the TLS handshake gets no reply, so it is the handshake
    // limit that ends the attempt.
    StandInDevice device(silent_device);
    add_device("tv", device.port());
    auto answer = answer_of(connect("tv", 2));
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("Could not secure the Cast connection (")) << answer.text;
    // The failure is told twice with the same text: as the command's answer and as the closing
    // event on the channel.
    EXPECT_EQ(events(2, 1)[0]["reason"], answer.text);
}

TEST_F(CastSessionTest, UnansweredLaunchTimesOutAndStops) {
    cast().session_options.start_limit = 300ms;
    StandInDevice device(device_with([](auto& o) { o.answer_launch = false; }));
    add_device("tv", device.port());
    EXPECT_EQ(answer_of(connect("tv", 2)).text, "The Cast device did not respond in time");
    // The command's answer names the time-out, while the channel sees an ordinary stop, as after
    // cast_disconnect.
    EXPECT_EQ(events(2, 1)[0]["reason"], "stopped");
    EXPECT_EQ(send("{}").text, "Not casting");
}

TEST_F(CastSessionTest, TimeOutOfAnOlderConnectLeavesTheNewerSession) {
    // The start limit has to be well below the handshake limit, so that the first connect times
    // out while its session is still stuck in the handshake.
    cast().session_options.start_limit = 400ms;
    cast().session_options.handshake_limit = 3s;
    // The first device never finishes its handshake, so its session notices no stop in time.
    StandInDevice stuck(silent_device);
    StandInDevice good;
    add_device("stuck", stuck.port());
    add_device("good", good.port());
    auto first = connect("stuck", 2);
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Without this wait the second connect could replace the first before it ever reached its
    // device. The 5 second limit keeps a failure from hanging the test.
    while (stuck.accepted() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(stuck.accepted(), 1);
    auto second = connect("good", 3);
    ASSERT_TRUE(answer_of(second).ok);
    // Waiting for this answer makes sure the first connect's time-out has already run when the
    // next lines check that the newer session still works.
    EXPECT_EQ(answer_of(first).text, "The Cast device did not respond in time");
    ASSERT_TRUE(send("{\"still\":true}").ok);
    ASSERT_TRUE(good.wait_for(has("urn:x-cast:com.nuvaz.cast", "{\"still\":true}")));
    EXPECT_EQ(messages("main", 3).size(), 0u) << "the newer session goes on";
}

TEST_F(CastSessionTest, CertificatePolicy) {
    struct Case {
        const char* name;
        StandInOptions device;
        bool secured;
    };
    // An expired self-signed certificate does not stop a connection, but the handshake signature
    // has to fit the protocol version. TLS 1.3 does not allow PKCS #1 v1.5 there, so a device
    // limited to it fails under 1.3 and passes under 1.2, while RSA-PSS passes under 1.3.
    const Case cases[] = {
        {"expired self-signed EC certificate, TLS 1.3", {}, true},
        {"RSA PKCS #1 v1.5 over TLS 1.2", rsa_device(TLS1_2_VERSION, TLS1_2_VERSION, "RSA+SHA256"), true},
        {"RSA PKCS #1 v1.5 over TLS 1.3", rsa_device(TLS1_3_VERSION, TLS1_3_VERSION, "RSA+SHA256"), false},
        {"RSA-PSS over TLS 1.3", rsa_device(TLS1_3_VERSION, 0, ""), true},
    };
    std::uint32_t channel = 10;
    for (const auto& c : cases) {
        StandInDevice device(c.device);
        add_device("tv", device.port());
        // A new channel for each case keeps closing events of earlier sessions apart.
        auto answer = answer_of(connect("tv", channel++));
        EXPECT_EQ(answer.ok, c.secured) << c.name << ": " << answer.text;
        if (!c.secured) {
            EXPECT_TRUE(answer.text.starts_with("Could not secure the Cast connection (")) << answer.text;
        }
        // Ends the session before its device is destroyed at the end of the loop body. The command
        // also succeeds after a refused connect, when no session is left.
        ASSERT_TRUE(call("main", "cast_disconnect").ok);
    }
}

} // namespace
} // namespace quib::testing
