// The main window's lifetime in the whole shell: its destruction stops the periodic checks.
#include "framework/fake/invoke_harness.hpp"
#include "support/shell_fixture.hpp"
#include "updates/updates.hpp"

#include <gtest/gtest.h>

namespace quib::testing {
namespace {

using namespace std::chrono_literals;

class UpdatePage : public ShellFixture {};

TEST_F(UpdatePage, DestroyingTheMainWindowStopsTheChecksUntilANewPageConnects) {
    ASSERT_TRUE(start({"quib"}).has_value());
    // connect is called as the page of "main", so that window has to exist before the first call.
    ASSERT_TRUE(wait_for_window("main"));
    fw::fake::InvokeHarness invoke(*harness);
    auto connect = [&](int channel) {
        return invoke.call_and_wait("main", "http://localhost:3018/library", "desktop_update",
                                    R"({"action":"connect","onState":"__CHANNEL__:)" +
                                        std::to_string(channel) + "\"}");
    };
    auto answer = connect(1);
    ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");

    // Only the event is emitted here, so the clean-up checked below has to come from handling it.
    harness->emit("main", fw::WindowEventKind::destroyed);
    // Two hours is far beyond the 15 s that bring the second connection its check, so a schedule
    // still alive would leave a check waiting.
    timers.advance(2h);
    harness->pump();
    EXPECT_EQ(harness->waiting_checks(), 0u);
    {
        auto& updates = app().state<Updates>();
        // The mutex guards channel and task, and the block releases it before connect(2) runs.
        std::lock_guard lock(updates.mutex);
        EXPECT_FALSE(updates.channel);
        EXPECT_FALSE(updates.task);
    }

    // A later main window's page starts the schedule again.
    auto again = connect(2);
    ASSERT_TRUE(again && again->ok);
    timers.advance(15s);
    EXPECT_TRUE(harness->pump_until([&] { return harness->waiting_checks() == 1; }));
    // Answers the waiting check with no update, so it does not stay open when the test ends.
    harness->finish_check(std::optional<fw::Update>{});
}

} // namespace
} // namespace quib::testing
