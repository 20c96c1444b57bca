/*
 * Checks how a player command becomes a script that raises an event in a page, and which window
 * gets it. The relay prefers the floating window over the main one and looks at the receiving
 * window's last report to choose between play-pause and resume. Media keys end in the same relay,
 * so their tests read the same evals list.
 */
#include "main/page_events.hpp"
#include "main/player_windows.hpp"
#include "main/shared_state.hpp"
#include "support/shell_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quib {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ShellFixture;

// The text lands inside script source, so quotes, backslashes and newlines must be escaped or they
// would end or break the string. Characters outside ASCII pass through as UTF-8.
TEST(PageCommandScript, EncodesTheTextAsAJsonString) {
    EXPECT_EQ(page_command_script("play-pause"),
              "window.dispatchEvent(new CustomEvent('quib-command',{detail:\"play-pause\"}))");
    EXPECT_EQ(page_command_script("room:a\"b\\c\n"),
              "window.dispatchEvent(new CustomEvent('quib-command',{detail:\"room:a\\\"b\\\\c\\n\"}))");
    EXPECT_EQ(page_command_script("volume:7 \xc3\xa9"),
              "window.dispatchEvent(new CustomEvent('quib-command',{detail:\"volume:7 \xc3\xa9\"}))");
}

class Relay : public ShellFixture {};

// The first command meets no report and the second a report without a room; both become resume.
// Other commands, such as mute, are not rewritten.
TEST_F(Relay, PlayPauseBecomesResumeUnlessTheWindowIsInARoom) {
    ASSERT_TRUE(start({"quib"}).has_value());
    relay_player_command(app(), "play-pause");
    report("main", std::nullopt);
    relay_player_command(app(), "play-pause");
    report("main", "abc");
    relay_player_command(app(), "play-pause");
    relay_player_command(app(), "mute");
    EXPECT_THAT(window("main")->evals,
                ElementsAre(page_command_script("resume"), page_command_script("resume"),
                            page_command_script("play-pause"), page_command_script("mute")));
}

TEST_F(Relay, GoesToTheFloatingWindowWhenThereIsOne) {
    ASSERT_TRUE(start({"quib"}).has_value());
    ASSERT_TRUE(build_player_window(app(), "floating", "/abc").has_value());
    report("floating", "abc");
    relay_player_command(app(), "play-pause");
    EXPECT_THAT(window("floating")->evals, ElementsAre(page_command_script("play-pause")));
    EXPECT_THAT(window("main")->evals, IsEmpty());
}

TEST_F(Relay, MediaKeysMapToPlayerCommandsOnPressOnly) {
    ASSERT_TRUE(start({"quib"}).has_value());
    report("main", "abc");
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"MediaPlayPause", "play-pause"}, {"MediaTrackNext", "next"},  {"MediaTrackPrevious", "previous"},
        {"MediaFastForward", "next"},     {"MediaRewind", "previous"},
    };
    for (const auto& [key, command] : keys) {
        // The release comes first and must send nothing. If it counted, ten scripts would arrive
        // instead of five.
        harness->shortcut(key, false);
        harness->shortcut(key, true);
    }
    std::vector<std::string> want;
    for (const auto& [key, command] : keys)
        want.push_back(page_command_script(command));
    EXPECT_EQ(window("main")->evals, want);
}

// Applying twice must leave five keys, not ten, and must not fail because they are already
// registered. Turning the keys off removes them all.
TEST_F(Relay, ApplyingTheMediaKeysReplacesTheRegistration) {
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    EXPECT_TRUE(apply_media_keys(app(), true));
    EXPECT_TRUE(apply_media_keys(app(), true));
    EXPECT_EQ(harness->impl().shortcut_keys.size(), 5u);
    EXPECT_TRUE(apply_media_keys(app(), false));
    EXPECT_THAT(harness->impl().shortcut_keys, IsEmpty());
}

} // namespace
} // namespace quib
