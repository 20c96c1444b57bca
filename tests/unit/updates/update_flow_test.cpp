#include "updates_fixture.hpp"

#include <gmock/gmock.h>

namespace quib::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Json = nlohmann::ordered_json;

// Compared as text, so both the key order and the absence of spaces count.
const char* const initial_state =
    R"({"status":"idle","version":null,"notes":null,"progress":null,"message":"Check for a newer version of Quib."})";

TEST_F(UpdatesFixture, ConnectSendsTheCurrentStateAndAnswersNull) {
    auto answer = connect();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "null");
    auto got = states();
    ASSERT_EQ(got.size(), 1u);
    // Compact, fixed key order, the ellipsis and apostrophe as UTF-8 rather than escapes.
    EXPECT_EQ(got[0].dump(-1, ' ', false), initial_state);
}

TEST_F(UpdatesFixture, CommandFailuresAreTheAnswer) {
    struct Case {
        const char* label;
        const char* payload;
        const char* error;
    };
    // The second case carries a valid channel, which shows that the refusal comes from the
    // window's label and not from a missing argument. The last two come from the main window and
    // fail on their arguments.
    const Case cases[] = {
        {"floating", R"({"action":"check"})", "Updates require the main window"},
        {"floating", R"({"action":"connect","onState":"__CHANNEL__:3"})", "Updates require the main window"},
        {"main", R"({"action":"connect"})", "Missing update channel"},
        {"main", R"({"action":"restart"})",
         "invalid args `action` for command `desktop_update`: unknown variant `restart`, expected one of "
         "`connect`, `check`, `install`"},
    };
    for (const auto& c : cases) {
        // The permission table already keeps other windows out; the flow refuses them all the same.
        auto answer = call_handler(c.label, local_page, "desktop_update", c.payload);
        EXPECT_FALSE(answer.ok) << c.payload;
        EXPECT_EQ(answer.text, c.error) << c.payload;
    }
    // Nothing was stored and no schedule started.
    std::lock_guard lock(updates().mutex);
    EXPECT_FALSE(updates().channel);
    EXPECT_FALSE(updates().task);
    // A refused connect must not leave the periodic check's timer behind.
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(UpdatesFixture, CheckOutcomesMoveTheState) {
    struct Case {
        const char* what;
        result<std::optional<fw::Update>> outcome;
        Json expected;
    };
    // The expected values are ordered JSON, whose equality depends on the order of the keys as
    // well as on their values.
    const Case cases[] = {
        {"no update", std::optional<fw::Update>{},
         Json::parse(
             R"({"status":"idle","version":null,"notes":null,"progress":null,"message":"You’re up to date."})")},
        {"an update", std::optional<fw::Update>(offer()),
         Json::parse(R"({"status":"available","version":"0.1.29","notes":"Faster start","progress":null,)"
                     R"("message":"Quib 0.1.29 is available."})")},
        {"offline", fail("Could not resolve host"),
         Json::parse(R"({"status":"error","version":null,"notes":null,"progress":null,)"
                     R"("message":"Could not check for updates. Quib will try again later."})")},
    };
    ASSERT_TRUE(connect().ok);
    for (const auto& c : cases) {
        {
            // Each case starts from nothing found.
            std::lock_guard lock(updates().mutex);
            // Without this reset the offline case would inherit the update found just before it
            // and end as available instead of error. The block releases the mutex before the check
            // starts.
            mark_up_to_date(updates());
        }
        auto pending = start("check");
        ASSERT_TRUE(wait_for_checks(1)) << c.what;
        EXPECT_EQ(last_state()["message"], "Checking for updates…") << c.what;
        // The command's answer is tied to the end of the check, while the page learns of the start
        // through its channel.
        EXPECT_FALSE(pending->answer()) << c.what << ": answered before the check was done";
        harness->finish_check(c.outcome);
        ASSERT_TRUE(invoke->wait(*pending)) << c.what;
        EXPECT_EQ(pending->answer()->text, "null") << c.what;
        EXPECT_EQ(last_state(), c.expected) << c.what;
    }
}

TEST_F(UpdatesFixture, FailedCheckAfterAFoundUpdateStaysAvailable) {
    find_update();
    auto pending = start("check");
    ASSERT_TRUE(wait_for_checks(1));
    harness->finish_check(fail("Network is unreachable"));
    ASSERT_TRUE(invoke->wait(*pending));
    // A failure does not discard an update that is already known: the state returns to the earlier
    // offer, not to the error message that the offline case gets.
    EXPECT_EQ(last_state(), Json::parse(R"({"status":"available","version":"0.1.29","notes":"Faster start",)"
                                        R"("progress":null,"message":"Quib 0.1.29 is available."})"));
}

TEST_F(UpdatesFixture, CheckFindingNothingAfterAnUpdateForgetsIt) {
    find_update();
    auto pending = start("check");
    ASSERT_TRUE(wait_for_checks(1));
    harness->finish_check(std::optional<fw::Update>{});
    ASSERT_TRUE(invoke->wait(*pending));
    EXPECT_EQ(last_state()["version"], nullptr);
    EXPECT_EQ(last_state()["notes"], nullptr);
    // Nothing is pending any more, so install does nothing.
    EXPECT_EQ(update("install").text, "null");
    EXPECT_EQ(harness->waiting_installs(), 0u);
}

TEST_F(UpdatesFixture, UpdaterThatCannotBeBuiltEndsTheCheckInError) {
    ASSERT_TRUE(connect().ok);
    harness->impl().updater->build_fails = true;
    // No finish_check() is needed: building the updater fails before any check is handed to the
    // harness, so the call ends by itself.
    EXPECT_EQ(update("check").text, "null");
    EXPECT_THAT(messages(), ElementsAre("Check for a newer version of Quib.", "Checking for updates…",
                                        "Could not check for updates. Quib will try again later."));
}

TEST_F(UpdatesFixture, EveryUpdaterIsBuiltWithTheTwentySecondLimit) {
    find_update();
    auto pending = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    std::lock_guard lock(harness->impl().updater->mutex);
    // One limit was recorded by the check inside find_update() and one by the install, which
    // builds an updater of its own instead of reusing the first.
    EXPECT_THAT(harness->impl().updater->build_limits, ElementsAre(20s, 20s));
}

TEST_F(UpdatesFixture, BusyStatesRefuseChecksAndInstallsWithoutAChange) {
    ASSERT_TRUE(connect().ok);
    auto first = start("check");
    ASSERT_TRUE(wait_for_checks(1));
    // Counting the states before and after proves that a refused command sends nothing, not even a
    // repeat of the current state.
    const auto before = states().size();
    // A second check and an install while checking answer null at once.
    EXPECT_EQ(update("check").text, "null");
    EXPECT_EQ(update("install").text, "null");
    EXPECT_EQ(states().size(), before);
    EXPECT_EQ(harness->waiting_checks(), 1u);
    // The refused calls left the first check untouched, so it can still finish and supply the
    // update that the install below needs.
    harness->finish_check(std::optional<fw::Update>(offer()));
    ASSERT_TRUE(invoke->wait(*first));

    auto install = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    const auto downloading = states().size();
    EXPECT_EQ(update("check").text, "null");
    EXPECT_EQ(update("install").text, "null");
    EXPECT_EQ(states().size(), downloading);
    EXPECT_EQ(harness->waiting_checks(), 0u);
    EXPECT_EQ(harness->waiting_installs(), 1u);
}

TEST_F(UpdatesFixture, DownloadWithALengthReportsEachWholePercentOnceThenInstalls) {
    find_update();
    auto pending = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    // Takes the held install out of the harness; from here the test plays the updater and reports
    // through `events` and `done`.
    auto install = harness->take_install();
    EXPECT_EQ(install.update.version, "0.1.29");
    EXPECT_EQ(last_state()["status"], "downloading");
    EXPECT_EQ(last_state()["message"], "Downloading Quib 0.1.29…");
    // Null until the first chunk, so that 0 % counts as a change and is sent too.
    EXPECT_EQ(last_state()["progress"], nullptr);

    const std::size_t first = states().size();
    // 1,000 chunks of 7 bytes: many chunks fall into one whole percentage.
    const std::uint64_t total = 7000;
    for (int i = 0; i < 1000; ++i)
        install.events.on_chunk(7, total);
    install.events.on_downloaded();

    auto got = states();
    std::vector<int> progress;
    // Stops one short of the end, because the last state is the change to installing and carries
    // no percentage.
    for (std::size_t i = first; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i]["status"], "downloading");
        progress.push_back(got[i]["progress"].get<int>());
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    // Starting at 0, ending at 100 and rising by exactly 1 leaves room for neither a repeated nor
    // a skipped percentage.
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], progress[i - 1] + 1) << "at " << i;
    EXPECT_EQ(got.back(), Json::parse(R"({"status":"installing","version":"0.1.29","notes":"Faster start",)"
                                      R"("progress":null,"message":"Installing and restarting…"})"));
    // The installer step ends the process and never answers; the call waits for it.
    EXPECT_FALSE(pending->answer());
}

TEST_F(UpdatesFixture, DownloadWithoutALengthReportsNoProgress) {
    // A length of zero is treated like an unknown one, as it would otherwise be the divisor.
    for (std::optional<std::uint64_t> total :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0}}) {
        {
            std::lock_guard lock(updates().mutex);
            // The failed install at the end of a round leaves its update available, so the next
            // round clears it first.
            mark_up_to_date(updates());
        }
        find_update();
        auto pending = start("install");
        ASSERT_TRUE(wait_for_installs(1));
        auto install = harness->take_install();
        const auto before = states().size();
        for (int i = 0; i < 50; ++i)
            install.events.on_chunk(100, total);
        install.events.on_downloaded();
        auto got = states();
        // Fifty chunks add no state; the single new one comes from on_downloaded().
        ASSERT_EQ(got.size(), before + 1);
        EXPECT_EQ(got.back()["status"], "installing");
        // Ends the held call so that no install is left running when the next round begins.
        install.done(fail("the signature does not match"));
        ASSERT_TRUE(invoke->wait(*pending));
    }
}

TEST_F(UpdatesFixture, FailedInstallLeavesTheUpdateAvailableToTryAgain) {
    find_update();
    auto pending = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    auto install = harness->take_install();
    // Puts the progress at 50 % before the failure, so the null in the expected state shows that
    // it is cleared.
    install.events.on_chunk(10, 20);
    install.done(fail("the signature does not match"));
    ASSERT_TRUE(invoke->wait(*pending));
    EXPECT_EQ(pending->answer()->text, "null");
    EXPECT_EQ(last_state(),
              Json::parse(
                  R"({"status":"available","version":"0.1.29","notes":"Faster start","progress":null,)"
                  R"("message":"The update could not be installed. Check your connection and try again."})"));

    // The same update is pending again.
    auto again = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    EXPECT_EQ(harness->take_install().update.url, offer().url);
}

TEST_F(UpdatesFixture, InstallStepThatReplacedTheProgramRestarts) {
    find_update();
    auto pending = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    auto install = harness->take_install();
    install.events.on_downloaded();
    // An empty result means success. The status stays at installing and just the message changes
    // before the one restart is requested.
    install.done({});
    ASSERT_TRUE(invoke->wait(*pending));
    EXPECT_EQ(last_state()["status"], "installing");
    EXPECT_EQ(last_state()["message"], "Restarting…");
    std::lock_guard lock(harness->impl().updater->mutex);
    EXPECT_EQ(harness->impl().updater->restarts, 1);
}

TEST_F(UpdatesFixture, RestartThatCannotStartOffersTheUpdateAgainAndChecksRun) {
    find_update();
    auto pending = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    auto install = harness->take_install();
    install.events.on_downloaded();
    install.done({});
    ASSERT_TRUE(invoke->wait(*pending));
    ASSERT_EQ(last_state()["message"], "Restarting…");

    harness->fail_restart("cannot start the new program");
    EXPECT_EQ(last_state(),
              Json::parse(
                  R"({"status":"available","version":"0.1.29","notes":"Faster start","progress":null,)"
                  R"("message":"The update could not be installed. Check your connection and try again."})"));
    // Neither "installing" nor the update is stuck: a check runs, and so does another install.
    auto check = start("check");
    ASSERT_TRUE(wait_for_checks(1));
    EXPECT_EQ(last_state()["status"], "checking");
    harness->finish_check(std::optional<fw::Update>(offer()));
    ASSERT_TRUE(invoke->wait(*check));
    auto again = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    harness->take_install().done(fail("broken transfer"));
    ASSERT_TRUE(invoke->wait(*again));
}

TEST_F(UpdatesFixture, ReconnectDuringADownloadGetsTheCurrentProgress) {
    find_update();
    auto pending = start("install");
    ASSERT_TRUE(wait_for_installs(1));
    auto install = harness->take_install();
    install.events.on_chunk(42, 100);
    // The page reloads and connects on a new channel.
    ASSERT_TRUE(connect(11).ok);
    auto after = states(11);
    // A new channel gets a single message with the state as it is now, not a replay of the earlier
    // ones.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["status"], "downloading");
    EXPECT_EQ(after[0]["progress"], 42);
    install.events.on_chunk(1, 100);
    // 42 + 1 of 100 bytes: the running download counts on and reports to the replacement channel.
    EXPECT_EQ(states(11).back()["progress"], 43);
    install.done(fail("broken transfer"));
    ASSERT_TRUE(invoke->wait(*pending));
}

TEST_F(UpdatesFixture, FirstPeriodicCheckComesFifteenSecondsAfterConnectThenHourly) {
    ASSERT_TRUE(connect().ok);
    // One millisecond short of the 15 s, so that this step and the next pin the delay exactly.
    timers.advance(14'999ms);
    EXPECT_EQ(harness->waiting_checks(), 0u);
    timers.advance(1ms);
    ASSERT_TRUE(wait_for_checks(1));
    // A slow check does not move the schedule: the next one is due an hour after the spawn.
    timers.advance(3'599'999ms);
    EXPECT_EQ(harness->waiting_checks(), 1u);
    harness->finish_check(std::optional<fw::Update>{});
    // A periodic check has no caller to wait for, so the test watches the page's state instead.
    ASSERT_TRUE(harness->pump_until([&] { return last_state()["message"] == "You’re up to date."; }));
    // Completes 3,600,000 ms since the first check was spawned. If the hour were counted from the
    // end of that check, nothing would be due yet.
    timers.advance(1ms);
    ASSERT_TRUE(wait_for_checks(1));

    // A reload connects again: the channel is replaced, the schedule stays.
    ASSERT_TRUE(connect(12).ok);
    // One timer, not two: connecting again must not start a second schedule beside the running
    // one.
    EXPECT_EQ(timers.pending(), 1u);
}

TEST_F(UpdatesFixture, ForgettingThePageStopsTheScheduleAndANewConnectStartsAfresh) {
    ASSERT_TRUE(connect().ok);
    forget_update_page(harness->app());
    // Long enough for the first check and the hourly ones after it, had the schedule survived.
    timers.advance(3h);
    harness->pump();
    EXPECT_EQ(harness->waiting_checks(), 0u);
    {
        std::lock_guard lock(updates().mutex);
        EXPECT_FALSE(updates().channel);
        EXPECT_FALSE(updates().task);
    }

    ASSERT_TRUE(connect(13).ok);
    // The new schedule begins with the full 15 s delay again: nothing at 14 s, and the check one
    // second later.
    timers.advance(14s);
    EXPECT_EQ(harness->waiting_checks(), 0u);
    timers.advance(1s);
    EXPECT_TRUE(wait_for_checks(1));
}

TEST_F(UpdatesFixture, SpawnedCheckWithoutAPageReachesTheNextConnect) {
    spawn_update_check(harness->app());
    ASSERT_TRUE(wait_for_checks(1));
    harness->finish_check(std::optional<fw::Update>(offer("0.2.0")));
    // With no command to answer and no channel to write to, the stored status is the sole sign
    // that the check has ended.
    ASSERT_TRUE(harness->pump_until([&] {
        std::lock_guard lock(updates().mutex);
        return updates().status == UpdateStatus::available;
    }));
    ASSERT_TRUE(connect().ok);
    // The change to checking happened before there was a channel and is not kept for later; just
    // the current state is sent.
    ASSERT_EQ(states().size(), 1u);
    EXPECT_EQ(states()[0]["message"], "Quib 0.2.0 is available.");
}

TEST(DownloadProgress, RoundsHalvesAwayFromZeroAndStaysInRange) {
    struct Case {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
        std::optional<int> expected;
    };
    // 199 of 200 is 99.5 % and rounds up to 100. In the last row, multiplying the received bytes
    // by 100 would overflow 64 bits, yet the result still has to be 100.
    const Case cases[] = {
        {0, 200, 0},
        {1, 200, 1}, // 0.5 % rounds up
        {199, 200, 100},
        {200, 200, 100},
        {900, 200, 100}, // more than announced stays at 100
        {5, std::nullopt, std::nullopt},
        {5, 0, std::nullopt},
        {~0ull, ~0ull, 100},
    };
    for (const auto& c : cases) {
        auto got = download_progress(c.received, c.total);
        // Widens the percentage to int, so both sides have the same type and a failure prints a
        // number, not a character.
        EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, c.expected) << c.received;
    }
}

} // namespace
} // namespace quib::testing
