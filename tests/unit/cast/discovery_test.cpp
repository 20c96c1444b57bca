#include "cast/cast_fixture.hpp"
#include "cast/discovery.hpp"

#include <gtest/gtest.h>

namespace quib::testing {
namespace {

using Json = nlohmann::ordered_json;

mdns::BrowseEvent resolved(const std::string& full_name, const std::string& id, const std::string& fn,
                           const std::string& address = "10.0.0.5", std::uint16_t port = 8009) {
    mdns::ResolvedService s;
    s.full_name = full_name;
    s.host = "h.local.";
    s.port = port;
    s.txt = {"id=" + id, "fn=" + fn, "md=Chromecast"};
    s.addresses = {{boost::asio::ip::make_address(address), 1}};
    return {mdns::BrowseEvent::Kind::resolved, s};
}

// Only the full name is filled in, since a removal is matched by that name and not by the device
// id.
mdns::BrowseEvent removed(const std::string& full_name) {
    return {mdns::BrowseEvent::Kind::removed, mdns::ResolvedService{full_name, {}, 0, {}, {}}};
}

// Builds the command's payload with the channel written as a string: subscribe(1) gives
// {"onDevices":"__CHANNEL__:1"}.
std::string subscribe(std::uint32_t channel) {
    return R"({"onDevices":"__CHANNEL__:)" + std::to_string(channel) + "\"}";
}

Json names(const Json& list) {
    Json out = Json::array();
    for (const auto& d : list)
        out.push_back(d["name"]);
    return out;
}

TEST_F(CastFixture, FirstSubscriberGetsAnEmptyListAndStartsBrowsing) {
    auto answer = call("main", "cast_devices", subscribe(1));
    ASSERT_TRUE(answer.ok) << answer.text;
    // The command itself answers null; the list travels over the channel, starting with an empty
    // one before any device is known.
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(messages("main", 1), std::vector<Json>{Json::array()});
    EXPECT_EQ(browsers.live(), 1);
    EXPECT_EQ(browsers.browsed_type, "_googlecast._tcp.local.");

    browsers.emit(resolved("b.", "b", "beta"));
    browsers.emit(resolved("a.", "a", "Alpha"));
    // Three lists are due: the empty one, one with beta, and one with both devices, where Alpha
    // has moved to the front.
    ASSERT_TRUE(wait_for_messages("main", 1, 3));
    auto last = messages("main", 1).back();
    EXPECT_EQ(
        last.dump(),
        R"([{"id":"a","name":"Alpha","model":"Chromecast"},{"id":"b","name":"beta","model":"Chromecast"}])");
}

TEST_F(CastFixture, ChangesReachEveryWatcherAndNothingElseIsResent) {
    ASSERT_TRUE(call("main", "cast_devices", subscribe(1)).ok);
    ASSERT_TRUE(call("floating", "cast_devices", subscribe(2)).ok);
    EXPECT_EQ(browsers.created, 1);
    EXPECT_EQ(browsers.asked_again, 1) << "the running browser asks again for the second window";

    browsers.emit(resolved("k.", "k", "Kitchen"));
    browsers.emit(resolved("k.", "k", "Kitchen"));                   // identical: no list
    browsers.emit(removed("unknown."));                              // not in the map: no list
    browsers.emit(resolved("k.", "k", "Kitchen", "10.0.0.5", 8010)); // port change
    browsers.emit(removed("k."));
    ASSERT_TRUE(wait_for_messages("floating", 2, 4));
    for (const char* label : {"main", "floating"}) {
        const auto got = messages(label, label == std::string("main") ? 1 : 2);
        ASSERT_EQ(got.size(), 4u) << label;
        EXPECT_EQ(names(got[1]), Json::array({"Kitchen"}));
        EXPECT_EQ(names(got[2]), Json::array({"Kitchen"}));
        EXPECT_EQ(got[3], Json::array());
    }
}

TEST_F(CastFixture, BrowsingEndsWithTheLastWatcher) {
    ASSERT_TRUE(call("main", "cast_devices", subscribe(1)).ok);
    ASSERT_TRUE(call("floating", "cast_devices", subscribe(2)).ok);
    ASSERT_TRUE(call("floating", "cast_stop_discovery").ok);
    EXPECT_EQ(browsers.live(), 1);
    browsers.emit(resolved("k.", "k", "Kitchen"));
    // Waiting for main's second message shows that the event has been handled, so the count for
    // floating below is not just read too early.
    ASSERT_TRUE(wait_for_messages("main", 1, 2));
    // The one message is the empty list from subscribing, before floating stopped.
    EXPECT_EQ(messages("floating", 2).size(), 1u);
    ASSERT_TRUE(call("main", "cast_stop_discovery").ok);
    EXPECT_EQ(browsers.live(), 0);

    // A restart begins with an empty map.
    ASSERT_TRUE(call("main", "cast_devices", subscribe(3)).ok);
    EXPECT_EQ(messages("main", 3), std::vector<Json>{Json::array()});
    EXPECT_EQ(browsers.created, 2);
}

TEST_F(CastFixture, StopFromAWindowThatNeverWatchedEndsBrowsingWithNoWatcher) {
    ASSERT_TRUE(call("main", "cast_devices", subscribe(1)).ok);
    ASSERT_TRUE(call("floating", "cast_stop_discovery").ok);
    // A stop removes the calling window's own subscription, so main goes on watching and the
    // browser stays.
    EXPECT_EQ(browsers.live(), 1);
    // The one watcher's window loads a new page: it stops watching and browsing ends.
    harness->page_load("main", "http://localhost:3018/library");
    harness->pump();
    EXPECT_EQ(browsers.live(), 0);
    // Stopping when nothing is browsing still succeeds.
    ASSERT_TRUE(call("floating", "cast_stop_discovery").ok);
}

TEST_F(CastFixture, ASecondSubscriptionReplacesTheWindowsChannel) {
    ASSERT_TRUE(call("main", "cast_devices", subscribe(1)).ok);
    ASSERT_TRUE(call("main", "cast_devices", subscribe(2)).ok);
    browsers.emit(resolved("k.", "k", "Kitchen"));
    ASSERT_TRUE(wait_for_messages("main", 2, 2));
    // The old channel holds just its initial empty list; Kitchen went to the new channel alone.
    EXPECT_EQ(messages("main", 1).size(), 1u);
    // The replaced channel was released: its end marker went out.
    auto raw = invoke->callback_values("main", 1);
    EXPECT_TRUE(raw.back().contains("end"));
}

TEST_F(CastFixture, BrowserFailuresFailTheCommand) {
    // The factory fails before it counts a browser, so this first part leaves nothing to shut
    // down.
    browsers.create_error = "Could not listen for mDNS: Address in use";
    auto answer = call("main", "cast_devices", subscribe(1));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Could not listen for mDNS: Address in use");

    browsers.create_error.reset();
    browsers.browse_error = "browse refused";
    answer = call("main", "cast_devices", subscribe(2));
    EXPECT_EQ(answer.text, "browse refused");
    // Here a browser was created before browse refused, so it must have been shut down again: one
    // created less one shut down leaves zero.
    EXPECT_EQ(browsers.live(), 0);
    EXPECT_FALSE(cast().discovery);
}

TEST_F(CastFixture, FailedFirstSendStopsBrowsingWithNoOtherWatcher) {
    auto dead = invoke->window("floating");
    {
        std::lock_guard lock(harness->impl().mutex);
        // With the window marked dead the first list cannot be delivered. The command then has to
        // fail and undo the browsing it started, as no other window is watching.
        dead->alive = false;
    }
    auto answer = call("floating", "cast_devices", subscribe(1));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(browsers.live(), 0);
    EXPECT_FALSE(cast().discovery);
}

TEST_F(CastFixture, FindPicksTheListedEntryForADuplicateId) {
    ASSERT_TRUE(call("main", "cast_devices", subscribe(1)).ok);
    browsers.emit(resolved("a.", "dup", "Zed", "10.0.0.1"));
    browsers.emit(resolved("b.", "dup", "Alpha", "10.0.0.2"));
    ASSERT_TRUE(wait_for_messages("main", 1, 3));
    // Both services stay in the map under their own full names, but they share an id, so the list
    // shows the one whose name sorts first.
    EXPECT_EQ(names(messages("main", 1).back()), Json::array({"Alpha"}));
    auto found = cast::find_cast_device(cast(), "dup");
    ASSERT_TRUE(found);
    // The lookup returns the address of the entry the page was shown, not that of the service
    // resolved first.
    EXPECT_EQ(found->address.address().to_string(), "10.0.0.2");
    EXPECT_EQ(cast::find_cast_device(cast(), "DUP").error().message,
              "That Cast device is no longer available");
    ASSERT_TRUE(call("main", "cast_stop_discovery").ok);
    // The known devices are dropped along with the discovery, so an id that was found a moment ago
    // now gives the same error as an unknown one.
    EXPECT_EQ(cast::find_cast_device(cast(), "dup").error().message,
              "That Cast device is no longer available");
}

} // namespace
} // namespace quib::testing
