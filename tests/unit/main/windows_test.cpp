/*
 * Starts the program through the shell fixture and plays the desktop's part: it closes and
 * destroys windows, launches a second copy, queues player commands and swaps monitors. After start
 * has built the app, a test adjusts settings or fake window fields, triggers an event, and reads
 * the outcome from the fake windows or the exit code. Work that travels through the event loop has
 * to be pumped before it can be checked. Settings and now-playing reports are shared app state, so
 * the helpers take the matching mutex around their access.
 */
#include "framework/window_builder.hpp"
#include "main/page_events.hpp"
#include "main/player_windows.hpp"
#include "main/settings.hpp"
#include "main/shared_state.hpp"
#include "support/shell_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quib {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ShellFixture;

class Windows : public ShellFixture {
protected:
    // Tests for the label's key alone; the room inside the report is not looked at.
    bool has_report(const std::string& label) {
        auto& states = app().state<NowPlayingStates>();
        std::lock_guard lock(states.mutex);
        return states.by_label.count(label) > 0;
    }
    // Changes the live settings in memory, so call it after start and before the event whose
    // outcome depends on them.
    void set_settings(bool tray_icon, bool default_player) {
        auto& s = app().state<SettingsState>();
        std::lock_guard lock(s.mutex);
        s.value.trayIcon = tray_icon;
        s.value.defaultPlayer = default_player;
    }
    fw::Window build_floating() {
        auto w = build_player_window(app(), "floating", "/abc");
        EXPECT_TRUE(w.has_value());
        return *w;
    }
};

// Either setting keeps the program running once its last window is lost, and here both are on with
// a floating window still open. A close request on the main window must end the program all the
// same.
TEST_F(Windows, CloseRequestOnTheMainWindowEndsWithZeroWhateverTheSettings) {
    ASSERT_TRUE(start({"quib"}).has_value());
    set_settings(true, true);
    build_floating();
    harness->user_close("main");
    ASSERT_TRUE(harness->pump_until([&] { return harness->exit_code().has_value(); }));
    EXPECT_EQ(*harness->exit_code(), 0);
    EXPECT_TRUE(window("main")) << "the close is prevented; the exit ends the program";
}

TEST_F(Windows, ClosingTheFloatingWindowTellsTheMainPageAndForgetsItsReport) {
    ASSERT_TRUE(start({"quib"}).has_value());
    build_floating();
    report("floating", "abc");
    // The second report shows that closing removes one label instead of clearing the map.
    report("main", "abc");
    harness->user_close("floating");
    EXPECT_FALSE(window("floating"));
    EXPECT_FALSE(has_report("floating"));
    EXPECT_TRUE(has_report("main"));
    EXPECT_THAT(window("main")->evals, Contains(page_command_script("floating-closed")));
    EXPECT_FALSE(harness->exit_code().has_value());
}

TEST_F(Windows, TrayPanelEventsLeaveReportsAlone) {
    ASSERT_TRUE(start({"quib"}).has_value());
    ASSERT_TRUE(fw::WindowBuilder(app(), "tray", "http://localhost:3018/tray.html").build().has_value());
    report("tray", "abc");
    // The events are injected by hand, without destroying the window. The same kinds of event on a
    // player window could drop its report or message the main page, so both are checked.
    harness->emit("tray", fw::WindowEventKind::focus_lost);
    harness->emit("tray", fw::WindowEventKind::destroyed);
    EXPECT_TRUE(has_report("tray"));
    EXPECT_THAT(window("main")->evals, IsEmpty());
}

// keeps_running equals tray_icon || default_player; the four cases below are the whole truth
// table.
struct LastWindowCase {
    const char* name;
    bool tray_icon;
    bool default_player;
    bool keeps_running;
};

class LastWindow : public Windows, public ::testing::WithParamInterface<LastWindowCase> {};

TEST_P(LastWindow, KeepsRunningOnlyForTheTrayOrTheDefaultPlayer) {
    const auto& c = GetParam();
    ASSERT_TRUE(start({"quib"}).has_value());
    set_settings(c.tray_icon, c.default_player);
    // The main window goes some other way than its own close request.
    ASSERT_TRUE(fw::Window(window("main")).destroy().has_value());
    // One pump instead of pump_until, because the cases that keep running have no change to wait
    // for.
    harness->pump();
    EXPECT_FALSE(window("main"));
    EXPECT_EQ(harness->exit_code().has_value(), !c.keeps_running);
}

// The lambda turns the case name into the test's suffix, so names must be unique and plain
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Settings, LastWindow,
                         ::testing::Values(LastWindowCase{"TrayOn", true, false, true},
                                           LastWindowCase{"DefaultPlayerOn", false, true, true},
                                           LastWindowCase{"BothOn", true, true, true},
                                           LastWindowCase{"BothOff", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With both settings on, losing the last window would not end the program; an explicit code must
// get through regardless and arrive unchanged.
TEST_F(Windows, ExitWithACodeIsNeverPrevented) {
    ASSERT_TRUE(start({"quib"}).has_value());
    set_settings(true, true);
    app().request_exit(3);
    ASSERT_TRUE(harness->pump_until([&] { return harness->exit_code().has_value(); }));
    EXPECT_EQ(*harness->exit_code(), 3);
}

// Minimizing first makes the restore visible in the result. The route /x is joined to the local
// origin, and --background in the second launch does not stop the window from being raised.
TEST_F(Windows, SecondLaunchNavigatesAndRaisesTheMainWindow) {
    ASSERT_TRUE(start({"quib"}).has_value());
    ASSERT_TRUE(fw::Window(window("main")).minimize().has_value());
    harness->second_launch({"quib", "--route=/x", "--background"}, "/somewhere");
    ASSERT_TRUE(harness->pump_until([&] { return window("main")->focused; }));
    auto main = window("main");
    EXPECT_THAT(main->navigations, ElementsAre("http://localhost:3018/x"));
    EXPECT_TRUE(main->visible);
    EXPECT_FALSE(main->minimized);
}

// A route starting with two slashes counts as no route: the window is focused, but its page stays
// where it was.
TEST_F(Windows, SecondLaunchWithoutRouteDoesNotReload) {
    ASSERT_TRUE(start({"quib"}).has_value());
    harness->second_launch({"quib", "--route=//x"}, "/");
    ASSERT_TRUE(harness->pump_until([&] { return window("main")->focused; }));
    EXPECT_THAT(window("main")->navigations, IsEmpty());
}

TEST_F(Windows, SecondLaunchInTheBackgroundOpensTheLibrary) {
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    harness->second_launch({"quib", "--background"}, "/");
    ASSERT_TRUE(wait_for_window("main"));
    EXPECT_EQ(window("main")->url, "http://localhost:3018/library");
}

// Both requests are made before the loop is pumped, so the second can arrive while no window
// exists yet. Focus is the sign that the window is ready to inspect.
TEST_F(Windows, QuickOpenRequestsMakeOneMainWindow) {
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    open_main_window(app(), "/a");
    open_main_window(app(), "/b");
    ASSERT_TRUE(harness->pump_until([&] {
        auto w = window("main");
        return w && w->focused;
    }));
    EXPECT_EQ(app().windows().size(), 1u);
    auto main = window("main");
    // Whichever request came first built the window; the other one found it.
    EXPECT_TRUE(main->url == "http://localhost:3018/a" || main->url == "http://localhost:3018/b");
}

// Commands wait in a queue until the main page has loaded. A queued play-pause is delivered as
// resume, while next goes through as it is.
TEST_F(Windows, QueuedPlayerCommandsReachTheFirstLoadedMainPageOnce) {
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    relay_player_command(app(), "play-pause");
    relay_player_command(app(), "next");
    ASSERT_TRUE(wait_for_window("main"));
    harness->page_load("main", "http://localhost:3018/library");
    EXPECT_THAT(window("main")->evals,
                ElementsAre(page_command_script("resume"), page_command_script("next")));
    // A repeated load must not replay the queue, so the count stays at two.
    harness->page_load("main", "http://localhost:3018/library");
    EXPECT_EQ(window("main")->evals.size(), 2u);
}

// Without a floating window the main page's report decides. Once a floating window exists it takes
// over completely, and a playing main page no longer counts.
TEST_F(Windows, PlayerIsTheFloatingWindowAndItsReportOnly) {
    ASSERT_TRUE(start({"quib"}).has_value());
    report("main", "abc");
    EXPECT_TRUE(player_now_playing(app()));
    build_floating();
    EXPECT_EQ(player_window(app())->label(), "floating");
    EXPECT_FALSE(player_now_playing(app())) << "the floating page has not reported yet";
    report("floating", std::nullopt);
    EXPECT_FALSE(player_now_playing(app())) << "a report without a room counts as none";
}

struct FloatingCase {
    fw::Monitor monitor;
    fw::LogicalPosition position;
};

// The expected corner lies 504 left of the work area's right edge and 338 above its bottom, in
// logical units. Case a: 1920 - 504 = 1416 and 1040 - 338 = 702. Case b halves 3840x2080 by its
// scale of 2 and gives the same. Case c adds the area's origin: 1920 + 1280 - 504 = 2696 and 30 +
// 994 - 338 = 686.
TEST_F(Windows, FloatingWindowSitsAtTheBottomRightOfThePrimaryWorkArea) {
    const std::vector<FloatingCase> cases = {
        {{"a", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}, {1416, 702}},
        {{"b", {0, 0, 3840, 2160}, {0, 0, 3840, 2080}, 2.0}, {1416, 702}},
        {{"c", {1920, 0, 1280, 1024}, {1920, 30, 1280, 994}, 1.0}, {2696, 686}},
    };
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    for (const auto& c : cases) {
        harness->set_monitors({c.monitor});
        auto w = build_floating();
        EXPECT_EQ(window("floating")->options.position, c.position) << c.monitor.name;
        EXPECT_TRUE(window("floating")->always_on_top);
        // The compared suffix, with its leading space, is 13 characters long.
        EXPECT_EQ(
            window("floating")->options.user_agent.substr(window("floating")->options.user_agent.size() - 13),
            " QuibFloating");
        // The label must be free again before the next round builds another floating window for
        // the next monitor.
        ASSERT_TRUE(w.destroy().has_value());
        harness->pump();
    }
    // With no monitor to measure, the window is still built but gets no position.
    harness->set_monitors({});
    build_floating();
    EXPECT_FALSE(window("floating")->options.position.has_value());
}

struct FitCase {
    const char* name;
    fw::PhysicalSize inner;
    // Height the window frame adds on top of the inner size; both together must fit the work area.
    std::uint32_t frame;
    fw::PhysicalPosition position;
    bool maximized;
    fw::PhysicalSize want_inner;
    fw::PhysicalPosition want_position;
};

// TooTall: 1100 + 30 exceeds 1040, so the inner height becomes 1040 - 30 = 1010 and y moves to the
// area's top. FitsExactly adds up to 1040 and keeps even its y of 50. A frame of 2000 leaves no
// room, and the height stops at 0 instead of wrapping below it. Width and x stay as they were.
TEST_F(Windows, MainWindowIsFittedToItsWorkArea) {
    const fw::Monitor monitor{"m", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
    const std::vector<FitCase> cases = {
        {"TooTall", {1360, 1100}, 30, {100, 50}, false, {1360, 1010}, {100, 0}},
        {"FitsExactly", {1360, 1010}, 30, {100, 50}, false, {1360, 1010}, {100, 50}},
        {"FitsWithoutFrame", {1360, 880}, 0, {7, 9}, false, {1360, 880}, {7, 9}},
        {"FrameTallerThanArea", {800, 10}, 2000, {5, 5}, false, {800, 0}, {5, 0}},
        {"MaximizedIsLeftAlone", {1360, 1100}, 30, {100, 50}, true, {1360, 1100}, {100, 50}},
    };
    ASSERT_TRUE(start({"quib"}).has_value());
    fw::Window main(window("main"));
    for (const auto& c : cases) {
        auto w = window("main");
        w->monitor = monitor;
        w->inner = c.inner;
        w->frame_height = c.frame;
        w->position = c.position;
        w->maximized = c.maximized;
        fit_main_to_work_area(main);
        EXPECT_EQ(w->inner, c.want_inner) << c.name;
        EXPECT_EQ(w->position, c.want_position) << c.name;
    }
    auto w = window("main");
    // The last case left this true, and a maximized window is skipped anyway, which would hide
    // what a failed query does.
    w->maximized = false;
    w->inner = {1360, 1100};
    w->fail_queries = true;
    fit_main_to_work_area(main);
    EXPECT_EQ(w->inner, (fw::PhysicalSize{1360, 1100})) << "a failed query leaves the window alone";
}

} // namespace
} // namespace quib
