#include "main/settings.hpp"
#include "main/shared_state.hpp"
#include "support/shell_fixture.hpp"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace quib {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ShellFixture;
using ::testing::StartsWith;

class StartUp : public ShellFixture {};

TEST_F(StartUp, OpensTheMainWindowHiddenAtTheLibrary) {
    ASSERT_TRUE(start({"quib"}).has_value());
    auto main = window("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->url, "http://localhost:3018/library");
    EXPECT_EQ(main->options.title, "Quib");
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(main->options.user_agent, std::string("Mozilla/5.0 (X11; Linux ") + system.machine +
                                            ") AppleWebKit/537.36 (KHTML, like Gecko) "
                                            "Chrome/130.0.0.0 Safari/537.36 QuibDesktop/0.1.28");
    EXPECT_FALSE(main->visible);
    EXPECT_FALSE(main->decorated);
    EXPECT_EQ(main->options.inner_size, (fw::LogicalSize{1360, 880}));
    EXPECT_EQ(main->options.min_inner_size, (fw::LogicalSize{900, 600}));
    EXPECT_EQ(main->options.background_color, (fw::Color{0x12, 0x0B, 0x1E, 0xFF}));
    EXPECT_EQ(app().windows().size(), 1u);
}

TEST_F(StartUp, RouteArgumentChoosesThePage) {
    ASSERT_TRUE(start({"quib", "--route=/room/abc"}).has_value());
    EXPECT_EQ(window("main")->url, "http://localhost:3018/room/abc");
}

// The route does not open a window when --background is given, but the shared states must exist
// all the same, since tray commands and media keys can arrive before any window does.
TEST_F(StartUp, BackgroundOpensNoWindowButRegistersEverything) {
    ASSERT_TRUE(start({"quib", "--route=/room/abc", "--background"}).has_value());
    EXPECT_TRUE(app().windows().empty());
    EXPECT_TRUE(app().try_state<SettingsState>());
    EXPECT_TRUE(app().try_state<PendingCommands>());
    EXPECT_TRUE(app().try_state<NowPlayingStates>());
}

TEST_F(StartUp, FallbackShowsTheMainWindowWithDecorationsAfterTwoSeconds) {
    ASSERT_TRUE(start({"quib"}).has_value());
    // One millisecond short of the limit, so the next single millisecond proves that the delay is
    // exactly 2000.
    timers.advance(std::chrono::milliseconds(1999));
    harness->pump();
    EXPECT_FALSE(window("main")->visible);
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(harness->pump_until([&] { return window("main")->visible; }));
    EXPECT_TRUE(window("main")->decorated);
}

TEST_F(StartUp, FallbackLeavesAWindowThatItsPageShowedAlone) {
    ASSERT_TRUE(start({"quib"}).has_value());
    // Stands in for the page showing its own window before the timer fires. The fallback must then
    // leave the decorations off as well.
    ASSERT_TRUE(fw::Window(window("main")).show().has_value());
    timers.advance(std::chrono::seconds(3));
    harness->pump();
    EXPECT_FALSE(window("main")->decorated);
}

TEST_F(StartUp, HeldPortFailsSetUpWithThePortInTheText) {
    // Takes a real port on the loopback address. The port field stays zero, so the system picks a
    // free one, and getsockname then reads which it was. The socket must be listening before the
    // app starts.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    // Goes in as the size of the buffer and comes back as the size of the address.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);

    // Built by hand instead of through start(), because the held port has to be passed in the
    // options before the app is registered.
    fw::AppBuilder builder(app_runtime(), timers, {"quib"});
    SetupOptions options;
    options.port = static_cast<std::uint16_t>(port);
    register_app(builder, options);
    auto app = builder.build(quib::testing::test_app_config());
    fw::fake::Harness h(*app);
    auto r = h.start(on_run_event);
    ::close(fd);
    ASSERT_FALSE(r.has_value());
    EXPECT_THAT(r.error().message,
                StartsWith("Cannot start Quib: port " + std::to_string(port) + " is in use ("));
    EXPECT_THAT(r.error().message, HasSubstr("in use"));
    EXPECT_TRUE(app->windows().empty());
}

// With both variables gone there is nothing to derive the data directory from, and set-up has to
// fail with a message that names HOME rather than carry on.
TEST_F(StartUp, UnresolvableDataDirectoryFailsSetUp) {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    auto r = start({"quib"});
    ASSERT_FALSE(r.has_value());
    EXPECT_THAT(r.error().message, HasSubstr("HOME"));
}

// Holds the text of the settings file, or nothing for no file, and the two values expected after
// the start. Their defaults are false for the default player and true for the tray icon.
struct StoredSettingsCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::optional<std::string> file;
    bool default_player;
    bool tray_icon;
};

class StoredSettings : public ShellFixture, public ::testing::WithParamInterface<StoredSettingsCase> {};

TEST_P(StoredSettings, DecideTheFirstRecordAndTheMediaKeys) {
    const auto& c = GetParam();
    if (c.file)
        store_settings(*c.file);
    ASSERT_TRUE(start({"quib", "--background"}).has_value());
    auto& s = app().state<SettingsState>();
    EXPECT_EQ(s.value.defaultPlayer, c.default_player);
    EXPECT_EQ(s.value.trayIcon, c.tray_icon);
    // These two hold for every row, including the last one, whose file sets openAtLogin to true:
    // the stored value does not decide the first record.
    EXPECT_TRUE(s.value.mediaKeysTrusted);
    EXPECT_FALSE(s.value.openAtLogin);
    // The media keys are registered at start exactly when the stored default player setting is on,
    // and in this order.
    if (c.default_player)
        EXPECT_THAT(harness->impl().shortcut_keys,
                    ElementsAre("MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious", "MediaFastForward",
                                "MediaRewind"));
    else
        EXPECT_TRUE(harness->impl().shortcut_keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoredSettings,
    ::testing::Values(
        StoredSettingsCase{"NoFile", std::nullopt, false, true},
        StoredSettingsCase{"LoneBrace", "{", false, true},
        StoredSettingsCase{"UnknownKeySkipped", R"({"trayIcon":false,"other":[1,{"a":2}]})", false, false},
        StoredSettingsCase{"WrongType", R"({"defaultPlayer":"yes"})", false, true},
        // A field of the wrong type fails the whole file, so the other field is not taken either.
        StoredSettingsCase{"WrongTypeBesideAField", R"({"trayIcon":"no","defaultPlayer":true})", false, true},
        StoredSettingsCase{"ByteOrderMark", "\xEF\xBB\xBF{\"defaultPlayer\":true}", false, true},
        StoredSettingsCase{"DuplicateFieldAfterDuplicateUnknownKey",
                           R"({"x":1,"x":2,"defaultPlayer":true,"defaultPlayer":true})", false, true},
        StoredSettingsCase{"TrailingComma", R"({"defaultPlayer":true,})", false, true},
        StoredSettingsCase{"SecondValue", R"({"defaultPlayer":true} {})", false, true},
        // The JSON reader stops at a NUL byte as if the text ended there.
        StoredSettingsCase{"NulThenGarbage", std::string(R"({"trayIcon":false})") + '\0' + "garbage", false,
                           true},
        StoredSettingsCase{"TrailingNul", std::string(R"({"defaultPlayer":true})") + '\0', false, true},
        StoredSettingsCase{"DuplicateField", R"({"defaultPlayer":true,"defaultPlayer":true})", false, true},
        StoredSettingsCase{"ArrayForm", "[true]", true, true},
        StoredSettingsCase{"ArrayTooLong", "[true,true,true,true,true]", false, true},
        StoredSettingsCase{"SurroundingSpace", R"( {"defaultPlayer":true,"openAtLogin":true} )", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quib
