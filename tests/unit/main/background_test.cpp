/*
 * Checks how the main window's webview visibility and memory level follow window events, audio,
 * now-playing reports, idle calls and page loads. The helpers change the fake window's fields or
 * send an event, then pump the harness so that the app's reaction has run before view() reads the
 * result. Those fields are shared with the backend, so the tests take the harness mutex to touch
 * them. mark() plants values that a working rule would overwrite; finding them intact proves that
 * nothing ran.
 */
#include "framework/fake/invoke_harness.hpp"
#include "main/background.hpp"
#include "main/now_playing.hpp"
#include "main/player_windows.hpp"
#include "main/shared_state.hpp"
#include "support/shell_fixture.hpp"

#include <gtest/gtest.h>

namespace quib {
namespace {

using Level = MemoryLevel;
using fw::WindowEventKind;
using testing::ShellFixture;

constexpr const char* main_page = "http://localhost:3018/library";

class Background : public ShellFixture {
protected:
    void SetUp() override {
        // Starts without --background, so the main window exists from the beginning. The pointer
        // kept in main is the backend's own record, so later reads through it see what the app
        // did.
        ASSERT_TRUE(start({"quib"}).has_value());
        main = window("main");
        ASSERT_TRUE(main);
    }

    // The window system minimises or restores the main window and tells it with this event.
    void set_minimized(bool on, WindowEventKind kind = WindowEventKind::resized) {
        {
            // The lock ends with this block, before the event goes out, so code reached from emit
            // or pump is free to take the same mutex.
            std::lock_guard lock(harness->impl().mutex);
            main->minimized = on;
        }
        harness->emit("main", kind);
        harness->pump();
    }

    // Stores a report directly, without the now_playing command. The room is fixed because these
    // tests vary only the playing flag and the volume. A failed ASSERT here leaves the helper, not
    // the calling test.
    void report(const std::string& label, bool playing, double volume) {
        NowPlaying np;
        np.roomId = "abc";
        np.isPlaying = playing;
        np.volume = volume;
        ASSERT_TRUE(report_now_playing(app(), fw::Window(window(label)), np));
        harness->pump();
    }

    void set_audio(bool playing) {
        harness->set_playing_audio("main", playing);
        harness->pump();
    }

    // What the backend was last told, read under its lock.
    std::pair<bool, std::optional<Level>> view() {
        std::lock_guard lock(harness->impl().mutex);
        return {main->webview_visible, main->memory_level};
    }
    // Marks the backend's records, so that a step that should do nothing shows if it did something.
    void mark(bool visible, Level level) {
        std::lock_guard lock(harness->impl().mutex);
        main->webview_visible = visible;
        main->memory_level = level;
    }

    // Calls window_idle as the main page would. If no answer comes, the failure is recorded and an
    // empty Answer returned, so the caller never dereferences an empty optional.
    fw::fake::Answer idle(bool on) {
        fw::fake::InvokeHarness invoke(*harness);
        auto answer = invoke.call_and_wait("main", main_page, "window_idle",
                                           on ? R"({"idle":true})" : R"({"idle":false})");
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(fw::fake::Answer{});
    }

    std::shared_ptr<fw::Window::Impl> main;
};

// One row of the table: the state before minimising, and whether the webview should still be
// visible afterwards.
struct MinimiseCase {
    const char* what;
    std::optional<std::pair<bool, double>> report; // isPlaying, volume
    bool audible;
    bool visible;
};

// While minimised, the view stays visible if the report says playing and there is no sound, either
// because the volume is 0 or because the document is silent. The level drops to low in every row.
TEST_F(Background, MinimisingHidesTheViewUnlessItPlaysWithoutSound) {
    const MinimiseCase cases[] = {
        {"no report", std::nullopt, true, false},
        {"paused", std::pair{false, 50.0}, true, false},
        {"playing audibly", std::pair{true, 50.0}, true, false},
        {"playing, document silent", std::pair{true, 50.0}, false, true},
        {"playing at volume 0", std::pair{true, 0.0}, true, true},
    };
    for (const auto& c : cases) {
        {
            // Reports outlive a loop pass. The third and fourth rows both send playing at volume
            // 50, and without the erase the second of these would be an unchanged report.
            auto& states = app().state<NowPlayingStates>();
            std::lock_guard lock(states.mutex);
            states.by_label.erase("main");
        }
        if (c.report)
            report("main", c.report->first, c.report->second);
        set_audio(c.audible);
        // Report and audio are already in place, so minimising is the step that decides. Playing
        // at 50 with a silent document gives (true, low); the same report with sound gives (false,
        // low).
        set_minimized(true);
        EXPECT_EQ(view(), std::pair(c.visible, std::optional(Level::low))) << c.what;
        set_minimized(false);
        EXPECT_EQ(view(), std::pair(true, std::optional(Level::normal))) << c.what << ", restored";
    }
}

TEST_F(Background, OnlySizeAndMinimiseEventsAreAskedAndOnlyChangesAct) {
    set_minimized(true, WindowEventKind::minimized);
    EXPECT_EQ(view(), std::pair(false, std::optional(Level::low)));
    // Repeated events while minimised, and events of other kinds, leave the marked records alone.
    mark(true, Level::normal);
    set_minimized(true, WindowEventKind::resized);
    set_minimized(true, WindowEventKind::minimized);
    set_minimized(false, WindowEventKind::moved);
    set_minimized(false, WindowEventKind::focused);
    EXPECT_EQ(view(), std::pair(true, std::optional(Level::normal)));
    // Restoring sets (true, normal), the same as the earlier marks, so these opposite marks are
    // needed. The unminimized event can change them only if the moved and focused events had not
    // already recorded the restore.
    mark(false, Level::low);
    set_minimized(false, WindowEventKind::unminimized);
    EXPECT_EQ(view(), std::pair(true, std::optional(Level::normal)));
}

// The window stays minimised through the first part, so each change of sound or report has to flip
// the visibility by itself, with no window event.
TEST_F(Background, AudioAndReportsRevisitTheMinimisedViewButKeepItsLevel) {
    report("main", true, 50);
    set_minimized(true);
    EXPECT_EQ(view().first, true) << "silent while it buffers";
    set_audio(true);
    EXPECT_EQ(view().first, false);
    set_audio(false);
    EXPECT_EQ(view().first, true);
    set_audio(true);
    // The document still counts as audible here, so the volume of 0 alone brings the view back.
    report("main", true, 0);
    EXPECT_EQ(view().first, true) << "muted";
    report("main", false, 0);
    EXPECT_EQ(view(), std::pair(false, std::optional(Level::low)));

    // A report of the floating window says nothing about the main view.
    ASSERT_TRUE(build_player_window(app(), "floating", "/abc").has_value());
    // The main window is still minimised and its last report is paused, so a rule run for it would
    // hide the view and break these marks.
    mark(true, Level::normal);
    report("floating", true, 50);
    EXPECT_EQ(view(), std::pair(true, std::optional(Level::normal)));
}

TEST_F(Background, ShownWindowIgnoresAudioAndReports) {
    // A shown window would normally have (true, normal). Planting the opposite makes any
    // recalculation visible.
    mark(false, Level::low);
    set_audio(true);
    report("main", true, 50);
    set_audio(false);
    EXPECT_EQ(view(), std::pair(false, std::optional(Level::low)));
}

TEST_F(Background, IdleAndPageLoadsSetTheLevelOnlyWhileShown) {
    EXPECT_EQ(idle(true).text, "null");
    EXPECT_EQ(view().second, Level::low);
    EXPECT_EQ(idle(false).text, "null");
    EXPECT_EQ(view().second, Level::normal);
    // Lowers the level first, so that the page load has something to reset.
    idle(true);
    harness->page_load("main", main_page);
    EXPECT_EQ(view().second, Level::normal) << "a page-load start";

    // Minimising sets the level to low. Neither the end of idling nor a page load may raise it
    // until the window is restored.
    set_minimized(true);
    idle(false);
    harness->page_load("main", main_page);
    EXPECT_EQ(view().second, Level::low) << "minimised keeps the level minimising set";
}

TEST_F(Background, FailingEngineQuestionsAreIgnored) {
    {
        std::lock_guard lock(harness->impl().mutex);
        main->memory_level_unsupported = true;
        main->media_unsupported = true;
        // Audible on purpose: if this value were read in spite of the failing question, the view
        // would be hidden, as in the "playing audibly" row above.
        main->playing_audio = true;
    }
    report("main", true, 50);
    set_minimized(true);
    EXPECT_EQ(view(), std::pair(true, std::optional<Level>()))
        << "an unanswered audio question counts as silent";
    set_minimized(false);
    EXPECT_EQ(view(), std::pair(true, std::optional<Level>()));
    EXPECT_EQ(idle(true).text, "null");

    // A failing minimise question does nothing.
    {
        std::lock_guard lock(harness->impl().mutex);
        main->fail_queries = true;
    }
    // The window does become minimised in the next step, but the app cannot learn it, so neither
    // mark may change.
    mark(true, Level::normal);
    set_minimized(true);
    EXPECT_EQ(view(), std::pair(true, std::optional(Level::normal)));
}

} // namespace
} // namespace quib
