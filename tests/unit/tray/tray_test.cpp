#include "framework/fake/invoke_harness.hpp"
#include "framework/fake/tray_control.hpp"
#include "main/now_playing.hpp"
#include "support/shell_fixture.hpp"
#include "tray/tray.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace quib {
namespace {

using ::testing::ElementsAre;
using testing::ShellFixture;

constexpr const char* tray_page = "http://localhost:3018/tray.html";
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The work area is 40 units shorter than the screen but starts at the same top edge, like a screen
// with a taskbar at the bottom: 1080 high leaves 1040.
fw::Monitor monitor(std::string name, fw::Rect geometry, double scale = 1.0) {
    fw::Rect area = geometry;
    area.height -= 40;
    return fw::Monitor{std::move(name), geometry, area, scale};
}

TEST(TrayPlacement, AnchorAndPanelEdgesFollowTheIconAndTheMonitor) {
    const auto full_hd = monitor("a", {0, 0, 1920, 1080});
    const auto hidpi = monitor("b", {1920, 0, 2560, 1440}, 2.0);
    struct Case {
        const char* what;
        fw::TrayRect icon;
        fw::Monitor monitor;
        double height;
        PanelAnchor anchor;
        fw::LogicalPosition origin;
    };
    // The anchor holds the icon's centre x, the edge the panel hangs from, the monitor's left and
    // right bounds, and whether the panel goes below. The panel is 340 wide with a gap of 6 to the
    // icon and a margin of 8 to the sides. First case: x = 1012 - 170 = 842, y = 1040 - 6 - 172 =
    // 862. On the monitor with scale 2 the centre is (4840 + 20) / 2 = 2430, and 2430 - 170 = 2260
    // is cut to 2240 - 348 = 1892.
    const Case cases[] = {
        {"taskbar at the bottom: above the icon's top edge",
         {1000, 1040, 24, 24, false},
         full_hd,
         172,
         {1012, 1040, 0, 1920, false},
         {842, 862}},
        {"taskbar at the top: below the icon's bottom edge",
         {1000, 4, 24, 24, false},
         full_hd,
         172,
         {1012, 28, 0, 1920, true},
         {842, 34}},
        {"left edge clamped to 8", {88, 4, 24, 24, false}, full_hd, 172, {100, 28, 0, 1920, true}, {8, 34}},
        {"right edge clamped to max_x - 348",
         {1888, 4, 24, 24, false},
         full_hd,
         172,
         {1900, 28, 0, 1920, true},
         {1572, 34}},
        {"scaled monitor: logical pixels of that monitor",
         {2 * 1920 + 1000, 1400, 40, 40, false},
         hidpi,
         100,
         {2430, 700, 960, 2240, false},
         {1892, 594}},
        {"a logical rectangle is scaled first",
         {2470, 700, 20, 20, true},
         hidpi,
         172,
         {2480, 700, 960, 2240, false},
         {1892, 522}},
    };
    for (const auto& c : cases) {
        const auto anchor = panel_anchor(c.icon, c.monitor);
        EXPECT_EQ(anchor, c.anchor) << c.what;
        const auto origin = panel_origin(anchor, c.height);
        EXPECT_DOUBLE_EQ(origin.x, c.origin.x) << c.what;
        EXPECT_DOUBLE_EQ(origin.y, c.origin.y) << c.what;
    }
    // Narrower than the panel: the left bound wins; a bound that is not a number is skipped.
    EXPECT_DOUBLE_EQ(panel_origin({100, 0, 0, 200, true}, 172).x, 8);
    // Without usable bounds the centred value comes through unclamped: 100 - 170 = -70. In the
    // line above, the right limit is 200 - 348 = -148, so the left limit of 8 has to be applied
    // last.
    EXPECT_DOUBLE_EQ(panel_origin({100, 0, nan, nan, true}, 172).x, -70);
}

TEST(TrayFeed, ProgressCutsTheTextsAndRoundsTheCounts) {
    NowPlaying paused;
    paused.durationMs = 200'000;
    paused.positionMs = 61'000;
    paused.positionAt = 1'000'000;
    // A paused track ignores the clock: with the current time far past positionAt, the position
    // stays at 61 s, and 61,000 / 200,000 gives 0.305.
    EXPECT_EQ(progress_event_json(*playback_progress(paused, 9e12)),
              R"({"kind":"progress","data":{"elapsed":"1:01","duration":"3:20","seconds":61,"total":200,)"
              R"("fraction":0.305}})");

    NowPlaying playing = paused;
    playing.isPlaying = true;
    playing.positionMs = 10'000;
    // While playing, the time since positionAt is added: 10 s + (1,005,000 - 1,000,000) ms = 15 s.
    // A negative difference counts as zero.
    EXPECT_EQ(playback_progress(playing, 1'005'000)->elapsed, "0:15");
    EXPECT_EQ(playback_progress(playing, 995'000)->elapsed, "0:10") << "a position time ahead adds nothing";

    NowPlaying edge;
    edge.durationMs = 4'503'000;
    edge.positionMs = 59'600;
    auto p = *playback_progress(edge, 0);
    // The text drops the fraction of a second while the count rounds it, so 59.6 s reads 0:59 but
    // counts as 60. Minutes do not roll over into hours: 4,503 s is 75 minutes and 3 seconds.
    EXPECT_EQ(p.elapsed, "0:59");
    EXPECT_EQ(p.seconds, 60u);
    EXPECT_EQ(p.duration, "75:03");

    edge.positionMs = 1e300; // past the end, and beyond any integer
    edge.durationMs = 1e300;
    p = *playback_progress(edge, 0);
    // Converting a double that does not fit into a 64-bit integer is undefined in C++, so the
    // count has to saturate before the conversion.
    EXPECT_EQ(p.total, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(p.fraction, 1);
    edge.positionMs = -5;
    edge.durationMs = 1000;
    EXPECT_EQ(playback_progress(edge, 0)->seconds, 0u);

    // A duration of zero, below zero or not a number leaves nothing to divide by, so there is no
    // progress at all.
    for (double d : {0.0, -1.0, nan}) {
        edge.durationMs = d;
        EXPECT_FALSE(playback_progress(edge, 0)) << d;
    }
}

class TrayShellTest : public ShellFixture {
protected:
    void SetUp() override {
        // Has to be set before start(), which hands the monitors to the harness. The single screen
        // makes the panel positions below predictable.
        monitors = std::vector<fw::Monitor>{monitor("a", {0, 0, 1920, 1080})};
        ASSERT_TRUE(start({"quib"}));
        ASSERT_TRUE(wait_for_window("main"));
        auto main = window("main");
        std::lock_guard lock(harness->impl().mutex);
        // Set directly on the fake window; tests that need a hidden or minimised player change
        // these flags themselves.
        main->visible = true;
    }

    // Sends the report through report_now_playing(), unlike the fixture's report(), which writes
    // the state directly. positionAt is the real current time, so a playing track starts at about
    // `position`. The length is fixed at 200 s.
    void play(const std::string& label, std::optional<std::string> title, double position = 61'000,
              bool playing = false) {
        NowPlaying np;
        np.roomId = "r1";
        np.roomName = "Lounge";
        np.title = std::move(title);
        np.durationMs = 200'000;
        np.positionMs = position;
        np.isPlaying = playing;
        np.positionAt = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
        np.canPlay = true;
        report_now_playing(app(), fw::Window(window(label)), np);
    }

    std::optional<fw::fake::TrayRecord> icon() { return fw::fake::tray_record(app(), "quib"); }

    // The default rectangle is the icon of the first placement case, which is why a panel opened
    // by click() lands at (842, 862).
    void click(fw::TrayRect rect = {1000, 1040, 24, 24, false}) {
        fw::fake::tray_left_click(app(), "quib", rect);
    }

    bool panel_visible() {
        auto w = window("tray");
        // A panel that has not been created, or was destroyed, counts as hidden.
        if (!w)
            return false;
        std::lock_guard lock(harness->impl().mutex);
        return w->visible;
    }

    // The messages the panel's page received on its channel, in order.
    std::vector<std::string> feed_messages(std::uint32_t id) {
        // Values without a "message" key are left out, so the size of the result counts messages
        // alone.
        std::vector<std::string> out;
        fw::fake::InvokeHarness invoke(*harness);
        for (const auto& v : invoke.callback_values("tray", id))
            if (v.contains("message"))
                out.push_back(v["message"].dump());
        return out;
    }

    std::optional<fw::fake::Answer> call_tray(const std::string& command, const std::string& payload) {
        fw::fake::InvokeHarness invoke(*harness);
        return invoke.call_and_wait("tray", tray_page, command, payload);
    }

    Tray& tray() { return app().state<Tray>(); }
};

TEST_F(TrayShellTest, IconFollowsTheSettingAndTheTrack) {
    auto first = icon();
    ASSERT_TRUE(first) << "set-up turns the icon on";
    EXPECT_EQ(first->options.tooltip, "Quib");
    ASSERT_EQ(first->options.menu.size(), 4u);
    EXPECT_EQ(first->options.menu[0], fw::MenuEntry::item("tray-now-playing", "Now Playing", true));
    EXPECT_EQ(first->options.menu[1], fw::MenuEntry::item("tray-open", "Open Quib", true));
    EXPECT_EQ(first->options.menu[2].kind, fw::MenuEntry::Kind::separator);
    EXPECT_EQ(first->options.menu[3], fw::MenuEntry::item("tray-quit", "Quit Quib", true));
    EXPECT_FALSE(first->options.menu_on_left_click);
    EXPECT_EQ(first->options.width, 64u);

    play("main", "<b>Song</b> & co");
    play("main", "<b>Song</b> & co", 62'000); // another field: the tooltip stays
    ASSERT_TRUE(set_tray_enabled(app(), true));
    EXPECT_EQ(fw::fake::live_tray_icons(app()), 1u) << "turning it on twice leaves one icon";
    // The list holds one entry after two reports: a new position does not set the tooltip again,
    // and the second enable keeps the existing icon with its history.
    EXPECT_THAT(icon()->tooltips, ElementsAre("<b>Song</b> & co \u00b7 Quib"));

    ASSERT_TRUE(set_tray_enabled(app(), false));
    EXPECT_FALSE(icon());
    EXPECT_EQ(fw::fake::live_tray_icons(app()), 0u) << "released, out of the notification area";
    EXPECT_TRUE(set_tray_enabled(app(), false)) << "off again succeeds";

    ASSERT_TRUE(set_tray_enabled(app(), true));
    // The icon is created anew here, and its tooltip has to come from the track already stored,
    // since no report arrives after the switch.
    EXPECT_THAT(icon()->tooltips, ElementsAre("<b>Song</b> & co \u00b7 Quib")) << "not the bare word";
    play("main", std::nullopt);
    EXPECT_EQ(icon()->options.tooltip, "Quib");
}

TEST_F(TrayShellTest, ClickOpensThePanelBesideTheIconAndAClickElsewhereHidesIt) {
    play("main", "Song");
    click();
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    auto panel = window("tray");
    {
        std::lock_guard lock(harness->impl().mutex);
        EXPECT_EQ(panel->url, tray_page);
        EXPECT_FALSE(panel->options.decorations);
        EXPECT_TRUE(panel->options.transparent);
        EXPECT_TRUE(panel->options.always_on_top && panel->options.visible_on_all_workspaces);
        EXPECT_TRUE(panel->options.skip_taskbar);
        EXPECT_FALSE(panel->options.default_context_menu);
        EXPECT_FALSE(panel->options.resizable || panel->options.maximizable || panel->options.minimizable);
        EXPECT_THAT(panel->options.user_agent, ::testing::EndsWith(" QuibTray"));
        EXPECT_EQ(panel->options.background_color, (fw::Color{0, 0, 0, 0}));
        EXPECT_EQ(panel->inner, (fw::PhysicalSize{340, 172}));
        EXPECT_EQ(panel->position, (fw::PhysicalPosition{842, 862}));
        EXPECT_TRUE(panel->focused);
        EXPECT_FALSE(panel->options.on_navigation("http://localhost:3018/library"));
        EXPECT_TRUE(panel->options.on_navigation("http://localhost:3018/tray.html#x"));
    }

    // The click elsewhere takes the focus; the click on the icon that took it opens nothing.
    harness->emit("tray", fw::WindowEventKind::focus_lost);
    EXPECT_FALSE(panel_visible());
    click();
    harness->pump();
    EXPECT_FALSE(panel_visible());
    timers.advance(std::chrono::milliseconds(300));
    click();
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
}

TEST_F(TrayShellTest, ClicksThatDoNotOpenThePanel) {
    using E = fw::TrayIconEvent;
    play("main", "Song");
    // Opening is tied to the release of the left button in a single click. The press, the double
    // click and the right button must leave the panel uncreated.
    for (auto event : {E{E::Kind::click, E::Button::right, E::ButtonState::up, {}, {}},
                       E{E::Kind::double_click, E::Button::left, E::ButtonState::up, {}, {}},
                       E{E::Kind::click, E::Button::left, E::ButtonState::down, {}, {}}})
        fw::fake::tray_event(app(), "quib", event);
    // Runs whatever the events may have queued; without it the check that no panel exists could
    // pass too early.
    harness->pump();
    EXPECT_FALSE(window("tray"));

    // A minimised main window comes back instead; the anchor stays unset.
    auto main = window("main");
    {
        std::lock_guard lock(harness->impl().mutex);
        main->minimized = true;
    }
    click();
    ASSERT_TRUE(harness->pump_until([&] {
        std::lock_guard lock(harness->impl().mutex);
        return !main->minimized;
    }));
    EXPECT_FALSE(window("tray"));
    std::lock_guard lock(tray().anchor.mutex);
    EXPECT_FALSE(tray().anchor.value);
}

TEST_F(TrayShellTest, NowPlayingWithoutATrackBringsUpThePlayer) {
    auto main = window("main");
    {
        std::lock_guard lock(harness->impl().mutex);
        main->visible = false;
    }
    // An empty title counts as no track, so the menu entry shows the hidden main window instead of
    // creating a panel.
    play("main", "");
    fw::fake::tray_choose(app(), "quib", "tray-now-playing");
    ASSERT_TRUE(harness->pump_until([&] {
        std::lock_guard lock(harness->impl().mutex);
        return main->visible;
    }));
    EXPECT_FALSE(window("tray"));

    fw::fake::tray_choose(app(), "quib", "tray-quit");
    harness->pump();
    EXPECT_EQ(harness->exit_code(), 0);
}

TEST_F(TrayShellTest, WithoutAClickThePanelSitsAtTheTopRightOfTheWorkArea) {
    play("main", "Song");
    fw::fake::tray_choose(app(), "quib", "tray-now-playing");
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    auto panel = window("tray");
    std::lock_guard lock(harness->impl().mutex);
    // A menu choice brings no icon rectangle, so the position comes from the work area: x = 1920 -
    // 348 = 1572, and y is the top edge plus the gap of 6.
    EXPECT_EQ(panel->position, (fw::PhysicalPosition{1572, 6}));
}

TEST_F(TrayShellTest, ResizeKeepsTheHeightInItsRangeAndMovesAPanelAboveTheIcon) {
    play("main", "Song");
    click();
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    // Heights are held between 64 and 320: 500 becomes 320, 10 becomes 64, and 171 passes
    // unchanged. The last value stays in force for the checks after the loop.
    const std::pair<const char*, double> cases[] = {{"500", 320}, {"10", 64}, {"171", 171}};
    for (const auto& [height, stored] : cases) {
        auto answer = call_tray("tray_resize", std::string(R"({"height":)") + height + "}");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->text, "null");
        std::lock_guard lock(tray().panel_height.mutex);
        EXPECT_EQ(tray().panel_height.value, stored) << height;
    }
    // Called directly because JSON has no way to write these two numbers.
    resize_tray_panel(app(), nan);
    resize_tray_panel(app(), std::numeric_limits<double>::infinity());
    {
        std::lock_guard lock(tray().panel_height.mutex);
        EXPECT_EQ(tray().panel_height.value, 171) << "a height that is not finite is ignored";
    }
    auto panel = window("tray");
    std::lock_guard lock(harness->impl().mutex);
    EXPECT_EQ(panel->inner, (fw::PhysicalSize{340, 171}));
    EXPECT_EQ(panel->position.y, 1040 - 6 - 171) << "the top edge follows the height";
}

TEST_F(TrayShellTest, APausedTrackGetsOneProgressMessageAndNoTicks) {
    play("main", "Song");
    click();
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    const auto before = timers.pending(); // the main window's own
    ASSERT_TRUE(call_tray("tray_state", R"({"onState":"__CHANNEL__:7"})"));
    // Waiting for at least two and then asserting exactly two makes a surplus message fail the
    // test instead of stalling the wait.
    ASSERT_TRUE(harness->pump_until([&] { return feed_messages(7).size() >= 2; }));
    auto messages = feed_messages(7);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::string(R"({"kind":"track","data":)") +
                               now_playing_json(*now_playing_of(app(), "main")) + "}");
    EXPECT_EQ(messages[1], R"({"kind":"progress","data":{"elapsed":"1:01","duration":"3:20","seconds":61,)"
                           R"("total":200,"fraction":0.305}})");
    EXPECT_EQ(timers.pending(), before) << "no tick for a paused track";
}

TEST_F(TrayShellTest, APlayingTrackTicksUntilTheFeedMoves) {
    play("main", "Song", 1000, true);
    click();
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    const auto before = timers.pending(); // the main window's own
    ASSERT_TRUE(call_tray("tray_state", R"({"onState":"__CHANNEL__:3"})"));
    // Waits for the timer as well as the messages: if the clock were advanced before the tick is
    // scheduled, nothing would be due and the third message would not come.
    ASSERT_TRUE(
        harness->pump_until([&] { return feed_messages(3).size() == 2 && timers.pending() == before + 1; }));
    timers.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(harness->pump_until([&] { return feed_messages(3).size() == 3; }));

    // Hidden: the feed says so, sends nothing and stops ticking.
    harness->emit("tray", fw::WindowEventKind::focus_lost);
    ASSERT_TRUE(harness->pump_until([&] { return timers.pending() == before + 2; }))
        << "the tick and the destruction";
    // One second is enough for the pending tick to fall due but not for the destruction at 3 s, so
    // the panel still exists while the feed stays silent.
    timers.advance(std::chrono::milliseconds(1000));
    harness->pump();
    EXPECT_EQ(feed_messages(3).size(), 3u);
}

TEST_F(TrayShellTest, ThePanelGoesThreeSecondsAfterTheLastHide) {
    play("main", "Song");
    fw::fake::tray_choose(app(), "quib", "tray-now-playing");
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    // Counted from this hide, its destruction is due at 3 s. The panel is shown again at 2 s and
    // hidden at once, which sets a second destruction for 5 s.
    hide_tray_panel(app());
    timers.advance(std::chrono::milliseconds(2000));
    fw::fake::tray_choose(app(), "quib", "tray-now-playing");
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    hide_tray_panel(app());
    hide_tray_panel(app()); // already hidden: no second task
    // Reopening does not cancel the first task; it stays pending beside the second one and has to
    // notice by itself that it is out of date.
    EXPECT_EQ(timers.pending(), 2u);
    timers.advance(std::chrono::milliseconds(1000)); // 3 s after the first hide
    harness->pump();
    EXPECT_TRUE(window("tray")) << "shown again in between: the first task stands down";
    timers.advance(std::chrono::milliseconds(2000));
    harness->pump();
    EXPECT_FALSE(window("tray"));
    std::lock_guard lock(tray().panel_feed.mutex);
    EXPECT_FALSE(tray().panel_feed.value);
}

TEST_F(TrayShellTest, ADestructionDueWhileThePanelReopensLeavesItOpen) {
    play("main", "Song");
    fw::fake::tray_choose(app(), "quib", "tray-now-playing");
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    hide_tray_panel(app());
    // The reopening is queued on the event loop; the destruction falls due before it runs.
    fw::fake::tray_choose(app(), "quib", "tray-now-playing");
    timers.advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    // Gives a destruction that was queued behind the reopening its chance to run before the last
    // check.
    harness->pump();
    EXPECT_TRUE(panel_visible());
}

TEST_F(TrayShellTest, OpenFromThePanelHidesItAndRaisesThePlayer) {
    play("main", "Song");
    click();
    ASSERT_TRUE(harness->pump_until([&] { return panel_visible(); }));
    auto answer = call_tray("tray_command", R"({"command":"open"})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "null");
    EXPECT_FALSE(panel_visible());
    // The panel is hidden but not yet destroyed, as the clock has not moved, so its page can still
    // call. A volume of 101 is refused, and the error text is the answer.
    auto closed = call_tray("tray_command", R"({"command":"volume:101"})");
    EXPECT_EQ(closed->text, "Invalid volume");
}

} // namespace
} // namespace quib
