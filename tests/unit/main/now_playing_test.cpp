/*
 * Follows a now-playing report from the page's command to the stored record and its JSON form, and
 * tray commands from their text to the scripts that reach a player window. Commands run through
 * the fake invoke harness with a window label and page URL, as a real page would send them. What a
 * window received is read from its evals list, which grows over a test, so the expected lists hold
 * everything sent so far, in order.
 */
#include "framework/fake/invoke_harness.hpp"
#include "main/now_playing.hpp"
#include "main/page_events.hpp"
#include "main/player_windows.hpp"
#include "main/shared_state.hpp"
#include "support/shell_fixture.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace quib {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ShellFixture;

constexpr const char* main_page = "http://localhost:3018/library";
constexpr const char* tray_page = "http://localhost:3018/tray.html";

// Numbers are written as doubles, so 1000 becomes 1000.0, and the quotes in the room name are
// escaped. Fields never set appear as null or false instead of being left out, as canPlay shows in
// the full record.
TEST(NowPlayingJson, WritesEveryKeyInOrder) {
    NowPlaying full;
    full.roomId = "r1";
    full.roomName = "Room \"1\"";
    full.title = "T";
    full.publisher = "P";
    full.thumbnailUrl = "https://x/y.jpg";
    full.durationMs = 1000;
    full.positionMs = 12.5;
    full.positionAt = 1700000000000;
    full.volume = 0.1;
    full.isPlaying = true;
    full.canSkip = true;
    NowPlaying odd;
    // JSON has no form for NaN or the infinities, so these three come out as null. Negative zero
    // is finite and keeps its sign as -0.0.
    odd.durationMs = std::numeric_limits<double>::quiet_NaN();
    odd.positionMs = std::numeric_limits<double>::infinity();
    odd.positionAt = -std::numeric_limits<double>::infinity();
    odd.volume = -0.0;
    const std::pair<NowPlaying, const char*> cases[] = {
        {full,
         R"({"roomId":"r1","roomName":"Room \"1\"","title":"T","publisher":"P","thumbnailUrl":"https://x/y.jpg",)"
         R"("durationMs":1000.0,"positionMs":12.5,"positionAt":1700000000000.0,"volume":0.1,)"
         R"("isPlaying":true,"canPlay":false,"canSkip":true})"},
        {odd, R"({"roomId":null,"roomName":null,"title":null,"publisher":null,"thumbnailUrl":null,)"
              R"("durationMs":null,"positionMs":null,"positionAt":null,"volume":-0.0,)"
              R"("isPlaying":false,"canPlay":false,"canSkip":false})"},
    };
    for (const auto& [record, json] : cases)
        EXPECT_EQ(now_playing_json(record), json);
}

class NowPlayingCommand : public ShellFixture {
protected:
    // A missing answer is recorded as a failure and replaced by a text that no test expects, so
    // the caller's own comparison fails too instead of reading an empty optional.
    fw::fake::Answer call(const std::string& label, const std::string& url, const std::string& command,
                          const std::string& payload) {
        fw::fake::InvokeHarness invoke(*harness);
        auto answer = invoke.call_and_wait(label, url, command, payload);
        EXPECT_TRUE(answer.has_value()) << command << " " << payload;
        return answer.value_or(fw::fake::Answer{false, "<no answer>"});
    }
    // The state is pasted in as raw JSON, which lets a test send the object form, the array form
    // or extra keys. It must be valid JSON itself.
    fw::fake::Answer now_playing(const std::string& state) {
        return call("main", main_page, "now_playing", R"({"state":)" + state + "}");
    }
    // Building the payload with the JSON library escapes the command text, so odd characters
    // arrive at the command unchanged.
    fw::fake::Answer tray(const std::string& command) {
        return call("tray", tray_page, "tray_command", nlohmann::json{{"command", command}}.dump());
    }
    // Overwrites the backend's record without telling the app, so a later change back shows that
    // the app acted.
    void set_webview_visible(bool on) {
        auto main = window("main");
        std::lock_guard lock(harness->impl().mutex);
        main->webview_visible = on;
    }
    bool webview_visible() {
        auto main = window("main");
        std::lock_guard lock(harness->impl().mutex);
        return main->webview_visible;
    }
};

// In the object form, absent keys such as roomId become null and the unknown key "extra" is
// ignored. Whole numbers are accepted and stored as doubles.
TEST_F(NowPlayingCommand, AcceptsObjectAndArrayForms) {
    ASSERT_TRUE(start({"quib"}).has_value());
    EXPECT_EQ(now_playing(R"({"title":null,"durationMs":5,"positionMs":1,"positionAt":2,"volume":3,)"
                          R"("isPlaying":true,"canPlay":false,"canSkip":true,"extra":[1]})")
                  .text,
              "null");
    auto stored = now_playing_of(app(), "main");
    ASSERT_TRUE(stored);
    EXPECT_EQ(now_playing_json(*stored),
              R"({"roomId":null,"roomName":null,"title":null,"publisher":null,"thumbnailUrl":null,)"
              R"("durationMs":5.0,"positionMs":1.0,"positionAt":2.0,"volume":3.0,)"
              R"("isPlaying":true,"canPlay":false,"canSkip":true})");

    // The array form takes the twelve values in the order in which the JSON writer lists its keys:
    // 1, 2, 3, 4 become duration, position, position time and volume, and the flags that follow
    // are playing, can play and can skip.
    EXPECT_EQ(now_playing(R"(["r","n",null,"p",null,1,2,3,4,false,true,false])").text, "null");
    stored = now_playing_of(app(), "main");
    ASSERT_TRUE(stored);
    EXPECT_EQ(now_playing_json(*stored),
              R"({"roomId":"r","roomName":"n","title":null,"publisher":"p","thumbnailUrl":null,)"
              R"("durationMs":1.0,"positionMs":2.0,"positionAt":3.0,"volume":4.0,)"
              R"("isPlaying":false,"canPlay":true,"canSkip":false})");
}

// The webview's visibility serves as a probe for whether the background rule ran: for this report
// the rule would show the view, so a planted false survives only if it was not run.
TEST_F(NowPlayingCommand, OnlyAChangedReportIsStoredAndActedOn) {
    ASSERT_TRUE(start({"quib"}).has_value());
    // Volume 50 and the playing flag, with no audio set on the fake document, are what keep the
    // view visible after minimising. The 100 is positionAt, the value changed later.
    const std::string playing = R"(["r",null,null,null,null,1,0,100,50,true,true,true])";
    ASSERT_EQ(now_playing(playing).text, "null");
    // A minimised main window whose player plays but whose document is silent keeps its view shown.
    ASSERT_TRUE(fw::Window(window("main")).minimize().has_value());
    harness->emit("main", fw::WindowEventKind::minimized);
    harness->pump();
    ASSERT_TRUE(webview_visible());
    // Kept for the whole test: first to show that an equal report leaves the stored record in
    // place, then to show that a changed one does not alter it.
    auto first = now_playing_of(app(), "main");

    set_webview_visible(false);
    ASSERT_EQ(now_playing(playing).text, "null");
    // 0 and -0 are the same number.
    ASSERT_EQ(now_playing(R"(["r",null,null,null,null,1,-0.0,100,50,true,true,true])").text, "null");
    harness->pump();
    EXPECT_EQ(now_playing_of(app(), "main"), first) << "the same record stays";
    EXPECT_FALSE(webview_visible()) << "the background rule did not run";

    // Differs from the stored report in positionAt alone, 101 instead of 100. One changed field is
    // enough to replace the record and run the background rule, which shows the view again.
    ASSERT_EQ(now_playing(R"(["r",null,null,null,null,1,0,101,50,true,true,true])").text, "null");
    harness->pump();
    EXPECT_NE(now_playing_of(app(), "main"), first);
    EXPECT_EQ(now_playing_of(app(), "main")->positionAt, 101);
    EXPECT_TRUE(webview_visible());
    EXPECT_EQ(first->positionAt, 100) << "a reader's record is never changed in place";
}

// A level is an optional plus sign and decimal digits with a value from 0 to 100. It is sent on in
// its shortest form, so "+007" reaches the page as "volume:7". Leading zeros do not count, however
// many there are.
TEST_F(NowPlayingCommand, TrayVolumeLevels) {
    ASSERT_TRUE(start({"quib"}).has_value());
    const std::pair<const char*, const char*> valid[] = {
        {"volume:100", "volume:100"},
        {"volume:+007", "volume:7"},
        {"volume:0", "volume:0"},
        {"volume:000", "volume:0"},
        {"volume:0000000000000000000000100", "volume:100"},
    };
    std::vector<std::string> want;
    for (const auto& [text, sent] : valid) {
        EXPECT_EQ(tray(text).text, "null") << text;
        want.push_back(page_command_script(sent));
    }
    EXPECT_EQ(window("main")->evals, want);

    // Covers a value just above the range, a negative one, missing digits, a fraction, spaces, a
    // doubled sign, exponent and hexadecimal notation, a number too large for 64 bits and a
    // character outside ASCII. Each is answered with the error text and sends nothing.
    const char* invalid[] = {"volume:101",
                             "volume:-1",
                             "volume:",
                             "volume:+",
                             "volume:1.5",
                             "volume: 5",
                             "volume:5 ",
                             "volume:++5",
                             "volume:1e2",
                             "volume:0x10",
                             "volume:99999999999999999999",
                             "volume:\xef\xbc\x95"};
    for (const char* text : invalid)
        EXPECT_EQ(tray(text).text, "Invalid volume") << text;
    EXPECT_EQ(window("main")->evals, want) << "nothing more was sent";
}

TEST_F(NowPlayingCommand, TrayPlayerCommandsGoThroughTheRelay) {
    ASSERT_TRUE(start({"quib"}).has_value());
    ASSERT_TRUE(build_player_window(app(), "floating", "/r").has_value());
    // Puts the floating window in a room; without a room the relay would turn play-pause into
    // resume.
    report("floating", "r");
    for (const char* text : {"play-pause", "next", "mute", "volume:5"})
        EXPECT_EQ(tray(text).text, "null") << text;
    // Matching is exact and case-sensitive. "previous" and "resume" are commands that a page can
    // receive, but the tray may not send them, and "volume" without its colon is not a volume
    // command.
    for (const char* text : {"previous", "resume", "Open", "", "volume"})
        EXPECT_EQ(tray(text).text, "Unknown tray command") << text;
    EXPECT_THAT(window("floating")->evals,
                ElementsAre(page_command_script("play-pause"), page_command_script("next"),
                            page_command_script("mute"), page_command_script("volume:5")));
    EXPECT_THAT(window("main")->evals, IsEmpty());
}

// With no window to receive it, a volume change still gets the normal answer. It must neither open
// the main window nor wait in PendingCommands, where a window opened later could pick it up.
TEST_F(NowPlayingCommand, TrayVolumeWithoutAWindowIsDropped) {
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    EXPECT_EQ(tray("volume:5").text, "null");
    harness->pump();
    EXPECT_FALSE(window("main"));
    auto& pending = app().state<PendingCommands>();
    std::lock_guard lock(pending.mutex);
    EXPECT_THAT(pending.texts, IsEmpty());
}

TEST_F(NowPlayingCommand, TrayOpenBringsThePlayerForwardOrOpensTheMainWindow) {
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    EXPECT_EQ(tray("open").text, "null");
    // The command answers before the window is sure to exist, so the test waits for it.
    ASSERT_TRUE(wait_for_window("main"));

    auto main = fw::Window(window("main"));
    // Minimised and hidden are separate states, so the second "open" has to undo both and also
    // take the focus.
    ASSERT_TRUE(main.minimize().has_value());
    ASSERT_TRUE(main.hide().has_value());
    EXPECT_EQ(tray("open").text, "null");
    EXPECT_EQ(main.is_minimized(), false);
    EXPECT_EQ(main.is_visible(), true);
    EXPECT_EQ(main.is_focused(), true);
}

} // namespace
} // namespace quib
