#include "cast/session_core.hpp"

#include <gtest/gtest.h>

namespace quib::cast {
namespace {

using namespace std::chrono_literals;
using Clock = CastSessionCore::Clock;

// The JSON literals in the tests spell this id out again, so both have to change together.
const std::string app = "7E0A5D31";

CastMessage from(std::string source, std::string_view ns, std::string payload) {
    return {std::move(source), std::string(sender_id), std::string(ns), std::move(payload)};
}

// apps is spliced in as raw JSON, which lets a test pass an object or an incomplete entry where an
// array of applications belongs.
std::string status(const std::string& apps) {
    return R"({"type":"RECEIVER_STATUS","requestId":1,"status":{"applications":)" + apps + "}}";
}

struct Core : ::testing::Test {
    Clock::time_point t0 = Clock::time_point{} + 1000s;
    CastSessionCore core{app, 20s};

    void
    launched(const std::string& entry = R"({"appId":"7E0A5D31","sessionId":"s-1","transportId":"t-1"})") {
        core.start(t0);
        auto step = core.on_message(from("receiver-0", ns_receiver, status("[" + entry + "]")), t0);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(step.started);
    }
};

TEST_F(Core, StartsWithConnectAndLaunch) {
    auto out = core.start(t0);
    ASSERT_EQ(out.size(), 2u);
    // CONNECT has to come first, because the receiver takes requests over a virtual connection
    // that this message opens.
    EXPECT_EQ(out[0].destination, "receiver-0");
    EXPECT_EQ(out[0].name_space, ns_connection);
    EXPECT_EQ(out[0].payload, R"({"type":"CONNECT"})");
    EXPECT_EQ(out[1].name_space, ns_receiver);
    EXPECT_EQ(out[1].payload, R"({"appId":"7E0A5D31","requestId":1,"type":"LAUNCH"})");
}

TEST_F(Core, ReceiverStatusStartsTheSessionOnce) {
    core.start(t0);
    struct Case {
        const char* name;
        std::string apps;
        bool starts;
    };
    // All four go to the same core, so they also show that an unusable status does not spoil a
    // later start.
    const Case before[] = {
        {"no applications", "[]", false},
        {"another app", R"([{"appId":"CC1AD845","transportId":"x"}])", false},
        {"ours without a transport", R"([{"appId":"7E0A5D31","sessionId":"s"}])", false},
        {"applications not an array", R"({"appId":"7E0A5D31"})", false},
    };
    for (const auto& c : before) {
        auto step = core.on_message(from("receiver-0", ns_receiver, status(c.apps)), t0);
        EXPECT_FALSE(step.started || step.end) << c.name;
        EXPECT_TRUE(step.send.empty()) << c.name;
    }
    // Our application is second in the list, so looking at the first entry alone would miss it.
    // The CONNECT that follows opens a second virtual connection, this time to the application's
    // transport.
    auto step = core.on_message(
        from("receiver-0", ns_receiver,
             status(R"([{"appId":"X"},{"appId":"7E0A5D31","sessionId":"s-1","transportId":"t-1"}])")),
        t0);
    ASSERT_TRUE(step.started);
    EXPECT_EQ(*step.started, "s-1");
    ASSERT_EQ(step.send.size(), 1u);
    EXPECT_EQ(step.send[0].destination, "t-1");
    EXPECT_EQ(step.send[0].payload, R"({"type":"CONNECT"})");

    // A changed transport is not picked up; losing the application ends the session.
    step = core.on_message(from("receiver-0", ns_receiver,
                                status(R"([{"appId":"7E0A5D31","sessionId":"s-2","transportId":"t-2"}])")),
                           t0);
    EXPECT_FALSE(step.started || step.end);
    EXPECT_EQ(core.transport_id(), "t-1");
    step = core.on_message(from("receiver-0", ns_receiver, status("[]")), t0);
    ASSERT_TRUE(step.end);
    EXPECT_EQ(step.end->reason, "Another app took over the Cast device");
    EXPECT_FALSE(step.end->answers_start);
}

TEST_F(Core, CustomNamespaceOnlyFromTheTransport) {
    core.start(t0);
    // The source is the later transport, but no status has named it yet, so its message is not
    // passed on.
    EXPECT_FALSE(core.on_message(from("t-1", ns_custom, "{}"), t0).page_message);
    EXPECT_TRUE(core.on_page_text("{}").send.empty()) << "texts before the transport are dropped";
    launched();
    EXPECT_FALSE(core.on_message(from("other", ns_custom, "{}"), t0).page_message);
    // Parsing and writing the first payload again could reorder its keys. The empty one must still
    // yield a page message, so the optional is set even though its text is empty.
    for (const std::string payload : {R"({"b":1,"a":2})", "not json", ""}) {
        auto step = core.on_message(from("t-1", ns_custom, payload), t0);
        ASSERT_TRUE(step.page_message);
        EXPECT_EQ(*step.page_message, payload) << "unchanged, JSON or not";
    }
    auto step = core.on_page_text(R"( {"z":1,"a":[2]} )");
    ASSERT_EQ(step.send.size(), 1u);
    EXPECT_EQ(step.send[0].destination, "t-1");
    EXPECT_EQ(step.send[0].name_space, ns_custom);
    EXPECT_EQ(step.send[0].payload, R"( {"z":1,"a":[2]} )");
}

TEST_F(Core, LaunchErrorsEndWithTheirReason) {
    struct Case {
        std::string payload;
        std::string reason;
    };
    // A textual reason is quoted in the message. In the second case the reason is the number 7, so
    // the message type stands in for it. The third shows that the request id need not match the 1
    // used by LAUNCH.
    const Case cases[] = {
        {R"({"type":"LAUNCH_ERROR","reason":"NOT_FOUND"})",
         "The Cast device could not open Quib (NOT_FOUND)"},
        {R"({"type":"LAUNCH_ERROR","reason":7})", "The Cast device could not open Quib (LAUNCH_ERROR)"},
        {R"({"type":"INVALID_REQUEST","requestId":99})",
         "The Cast device could not open Quib (INVALID_REQUEST)"},
    };
    for (const auto& c : cases) {
        // Each case ends its session, so each needs a core of its own.
        CastSessionCore fresh(app, 20s);
        fresh.start(t0);
        auto step = fresh.on_message(from("receiver-0", ns_receiver, c.payload), t0);
        ASSERT_TRUE(step.end);
        EXPECT_EQ(step.end->reason, c.reason);
        EXPECT_TRUE(step.end->answers_start);
    }
}

TEST_F(Core, HeartbeatsAndCloses) {
    launched();
    auto step = core.on_message(from("receiver-0", ns_heartbeat, R"({"type":"PING"})"), t0);
    ASSERT_EQ(step.send.size(), 1u);
    EXPECT_EQ(step.send[0].destination, "receiver-0");
    EXPECT_EQ(step.send[0].payload, R"({"type":"PONG"})");
    // A PONG gets no reply; answering it would let two peers bounce heartbeats endlessly.
    EXPECT_TRUE(core.on_message(from("receiver-0", ns_heartbeat, R"({"type":"PONG"})"), t0).send.empty());

    // CLOSE counts from the receiver or the transport; other sources cannot end the session.
    EXPECT_FALSE(core.on_message(from("stranger", ns_connection, R"({"type":"CLOSE"})"), t0).end);
    for (const char* source : {"receiver-0", "t-1"}) {
        CastSessionCore fresh(app, 20s);
        fresh.start(t0);
        // This status has no sessionId, and the transport is adopted all the same, as the CLOSE
        // from "t-1" shows.
        fresh.on_message(
            from("receiver-0", ns_receiver, status(R"([{"appId":"7E0A5D31","transportId":"t-1"}])")), t0);
        auto end = fresh.on_message(from(source, ns_connection, R"({"type":"CLOSE"})"), t0).end;
        ASSERT_TRUE(end) << source;
        EXPECT_EQ(end->reason, "The Cast device ended the session");
    }
}

TEST_F(Core, SilenceLimit) {
    launched();
    // The limit is inclusive: silence of exactly 20 seconds passes and produces a PING, and
    // anything longer ends the session.
    auto tick = core.on_tick(t0 + 20s);
    ASSERT_FALSE(tick.end) << "20.000 seconds still counts as alive";
    ASSERT_EQ(tick.send.size(), 1u);
    EXPECT_EQ(tick.send[0].payload, R"({"type":"PING"})");
    EXPECT_EQ(tick.send[0].name_space, ns_heartbeat);
    // Any message counts as a sign of life, whatever its namespace.
    core.on_message(from("x", "urn:x-cast:other", "junk"), t0 + 15s);
    // The message at 15 moves the limit to 35, which still passes, while 36 makes 21 seconds of
    // silence. Sending the PING at 20 is no sign of life; if it were, 36 would be just 16 seconds
    // in.
    EXPECT_FALSE(core.on_tick(t0 + 35s).end);
    auto end = core.on_tick(t0 + 36s).end;
    ASSERT_TRUE(end);
    EXPECT_EQ(end->reason, "Lost connection to the Cast device");
    // The flag does not simply follow whether the session had started: this one had, and it is
    // still true, unlike when another app takes over.
    EXPECT_TRUE(end->answers_start);
}

// Nesting far beyond any real message: reading it must not recurse once per level.
std::string nested(std::size_t depth, const std::string& inner = "") {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i)
        out += i % 2 ? R"({"a":)" : "[";
    out += inner.empty() ? "0" : inner;
    for (std::size_t i = depth; i-- > 0;)
        out += i % 2 ? "}" : "]";
    return out;
}

TEST_F(Core, DeeplyNestedPayloadsAreDroppedAndTheSessionGoesOn) {
    core.start(t0);
    const std::string deep = nested(200'000);
    for (auto ns :
         {ns_receiver, ns_heartbeat, ns_connection, ns_custom, std::string_view("urn:x-cast:other")}) {
        auto step = core.on_message(from("receiver-0", ns, deep), t0 + 30s);
        EXPECT_TRUE(step.send.empty() && !step.started && !step.end && !step.page_message) << ns;
    }
    EXPECT_TRUE(core.on_tick(t0 + 21s).end) << "a dropped message is no sign of life";

    launched();
    EXPECT_FALSE(core.on_message(from("t-1", ns_custom, deep), t0).page_message) << "nor for the page";
    // As deep as the reader goes, and one level more.
    EXPECT_EQ(core.on_message(from("t-1", ns_custom, nested(64)), t0).page_message, nested(64));
    EXPECT_FALSE(core.on_message(from("t-1", ns_custom, nested(65)), t0).page_message);
    const auto launch_error = [](std::size_t depth) {
        return R"({"type":"LAUNCH_ERROR","x":)" + nested(depth) + "}";
    };
    EXPECT_FALSE(core.on_message(from("receiver-0", ns_receiver, launch_error(64)), t0).end);
    EXPECT_TRUE(core.on_message(from("receiver-0", ns_receiver, launch_error(63)), t0).end);
}

TEST_F(Core, StopSequence) {
    launched();
    // STOP goes out while the receiver connection is still open, then the transport is closed and
    // the receiver last. Its requestId is 2 because LAUNCH used 1.
    auto out = core.stop_sequence();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].payload, R"({"requestId":2,"sessionId":"s-1","type":"STOP"})");
    EXPECT_EQ(out[0].destination, "receiver-0");
    EXPECT_EQ(out[1].destination, "t-1");
    EXPECT_EQ(out[1].payload, R"({"type":"CLOSE"})");
    EXPECT_EQ(out[2].destination, "receiver-0");

    CastSessionCore no_id(app, 20s);
    no_id.start(t0);
    no_id.on_message(from("receiver-0", ns_receiver, status(R"([{"appId":"7E0A5D31","transportId":"t-1"}])")),
                     t0);
    out = no_id.stop_sequence();
    ASSERT_EQ(out.size(), 2u) << "no STOP without a receiver session id";
    EXPECT_EQ(out[0].destination, "t-1");

    CastSessionCore launching(app, 20s);
    launching.start(t0);
    out = launching.stop_sequence();
    // Without a status there is no transport to close and no session to stop, which leaves the
    // receiver's CLOSE.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].destination, "receiver-0");
}

} // namespace
} // namespace quib::cast
