#include "commands_fixture.hpp"
#include "main/commands/command_table.hpp"
#include "main/navigation.hpp"

namespace quib {
namespace {

using testing::CommandsFixture;
using testing::local_page;

struct DecodeCase {
    const char* label;
    const char* command;
    const char* payload;
    const char* answer;
};

TEST_F(CommandsFixture, ArgumentDecodingTexts) {
    const DecodeCase cases[] = {
        {"main", "update_settings", "{}",
         "invalid args `patch` for command `update_settings`: command update_settings missing required key "
         "patch"},
        {"main", "update_settings", R"({"patch":[]})",
         "invalid args `patch` for command `update_settings`: invalid type: sequence, expected a map"},
        {"main", "update_settings", R"({"patch":{},"patch":{}})",
         "invalid args `patch` for command `update_settings`: duplicate field `patch`"},
        {"main", "popup_app_menu", R"({"x":1})",
         "invalid args `y` for command `popup_app_menu`: command popup_app_menu missing required key y"},
        {"main", "popup_app_menu", "{}",
         "invalid args `x` for command `popup_app_menu`: command popup_app_menu missing required key x"},
        {"main", "popup_app_menu", R"({"x":"1","y":2})",
         "invalid args `x` for command `popup_app_menu`: invalid type: string \"1\", expected f64"},
        {"main", "cast_devices", R"({"onDevices":"foo"})",
         "invalid args `onDevices` for command `cast_devices`: invalid channel value `foo`, expected a "
         "string in the "
         "`__CHANNEL__:ID` format"},
        {"main", "cast_devices", R"({"onDevices":7})",
         "invalid args `onDevices` for command `cast_devices`: invalid type: integer `7`, expected a string"},
        {"main", "window_idle", R"({"idle":"x"})",
         "invalid args `idle` for command `window_idle`: invalid type: string \"x\", expected a boolean"},
        {"main", "window_idle", R"({"idle":null})",
         "invalid args `idle` for command `window_idle`: invalid type: null, expected a boolean"},
        {"main", "window_idle", R"({"idle":1.5})",
         "invalid args `idle` for command `window_idle`: invalid type: floating point `1.5`, expected a "
         "boolean"},
        {"main", "open_external", R"({"url":{}})",
         "invalid args `url` for command `open_external`: invalid type: map, expected a string"},
        {"main", "open_external", R"({"url":true})",
         "invalid args `url` for command `open_external`: invalid type: boolean `true`, expected a string"},
        {"main", "now_playing",
         R"({"state":{"durationMs":1,"positionMs":2,"positionAt":3,"isPlaying":true,"canPlay":true,"canSkip":true}})",
         "invalid args `state` for command `now_playing`: missing field `volume`"},
        {"main", "now_playing", R"({"state":{"title":1}})",
         "invalid args `state` for command `now_playing`: invalid type: integer `1`, expected a string"},
        {"main", "now_playing", R"({"state":{"title":"a","title":"b"}})",
         "invalid args `state` for command `now_playing`: duplicate field `title`"},
        {"main", "now_playing", R"({"state":{"durationMs":null}})",
         "invalid args `state` for command `now_playing`: invalid type: null, expected f64"},
        {"main", "now_playing", R"({"state":[null,null,null,null,null,1,2,3,4,true,false]})",
         "invalid args `state` for command `now_playing`: invalid length 11, expected struct NowPlaying with "
         "12 "
         "elements"},
        {"main", "now_playing", R"({"state":[null,null,null,null,null,1,2,3,4,true,false,true,0]})",
         "invalid args `state` for command `now_playing`: invalid length 13, expected fewer elements in "
         "array"},
        {"main", "now_playing", R"({"state":"x"})",
         "invalid args `state` for command `now_playing`: invalid type: string \"x\", expected struct "
         "NowPlaying"},
        {"main", "popup_menu", R"({"items":[{"type":"bogus"}]})",
         "invalid args `items` for command `popup_menu`: unknown variant `bogus`, expected one of `normal`, "
         "`separator`, `checkbox`, `radio`, `share`"},
        {"main", "popup_menu", R"({"items":[[null,null,null]]})",
         "invalid args `items` for command `popup_menu`: invalid length 3, expected struct Item with 7 "
         "elements"},
        {"main", "popup_menu", R"({"items":[{"submenu":[{"id":5}]}]})",
         "invalid args `items` for command `popup_menu`: invalid type: integer `5`, expected a string"},
        {"main", "popup_menu", R"({"items":[],"at":{"x":1}})",
         "invalid args `at` for command `popup_menu`: missing field `y`"},
        {"main", "window_action", R"({"action":"fly"})",
         "invalid args `action` for command `window_action`: unknown variant `fly`, expected one of `drag`, "
         "`toggle-maximize`, `enter-cinema`, `exit-cinema`, `minimize`, `close`, `is-maximized`"},
        {"main", "desktop_update", R"({"action":"connect","onState":"__CHANNEL__:x"})",
         "invalid args `onState` for command `desktop_update`: invalid channel value `__CHANNEL__:x`, "
         "expected a "
         "string in the `__CHANNEL__:ID` format"},
        {"main", "floating", R"({"roomId":"a"})",
         "invalid args `action` for command `floating`: command floating missing required key action"},
        {"main", "cast_connect", R"({"deviceId":"d"})",
         "invalid args `onEvent` for command `cast_connect`: command cast_connect missing required key "
         "onEvent"},
        {"main", "settings", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"tray", "tray_resize", R"({"height":"tall"})",
         "invalid args `height` for command `tray_resize`: invalid type: string \"tall\", expected f64"},
    };
    for (const auto& c : cases) {
        auto answer =
            call(c.label, c.label == std::string("tray") ? "http://localhost:3018/tray.html" : local_page,
                 c.command, c.payload);
        EXPECT_FALSE(answer.ok) << c.command << " " << c.payload;
        EXPECT_EQ(answer.text, c.answer) << c.command << " " << c.payload;
    }
}

TEST_F(CommandsFixture, ArgumentsAreDecodedBeforeTheGuard) {
    // A page that the guard would refuse still hears about its malformed argument first.
    auto answer = call_handler("main", "http://127.0.0.1:3018/", "update_settings", "{}");
    EXPECT_EQ(answer.text, "invalid args `patch` for command `update_settings`: command update_settings "
                           "missing required key patch");
    EXPECT_EQ(call_handler("main", "http://127.0.0.1:3018/", "update_settings", R"({"patch":{}})").text,
              "Untrusted desktop origin");
}

struct GuardCase {
    const char* label;
    const char* url;
    const char* command;
    const char* payload;
    const char* answer;
};

TEST_F(CommandsFixture, GuardsRefuseWhatTheTableWouldHave) {
    const GuardCase cases[] = {
        {"main", "http://127.0.0.1:3018/", "settings", "{}", "Untrusted desktop origin"},
        {"main", "https://localhost:3018/", "accessibility", "{}", "Untrusted desktop origin"},
        {"main", "http://localhost:3019/", "open_external", R"({"url":"ftp://x"})",
         "Untrusted desktop origin"},
        {"main", "about:blank", "cast_disconnect", "{}", "Untrusted desktop origin"},
        {"floating", "http://localhost:3018@evil.example/", "window_theme", R"({"dark":true})",
         "Untrusted desktop origin"},
        {"main", local_page, "tray_resize", R"({"height":10})",
         "Tray controls are only available to the tray"},
        {"tray", "http://localhost:3018/library", "tray_command", R"({"command":"open"})",
         "Tray controls are only available to the tray"},
        {"tray", "http://127.0.0.1:3018/tray.html", "tray_state", R"({"onState":"__CHANNEL__:1"})",
         "Tray controls are only available to the tray"},
        {"tray", "http://localhost:3018/tray.html", "now_playing",
         R"({"state":[null,null,null,null,null,0,0,0,0,false,false,false]})", "The tray does not play"},
        {"floating", local_page, "window_idle", R"({"idle":true})", "Expected the main window"},
        {"floating", local_page, "install_title_bar", "{}", "Title bar requires the main window"},
        {"floating", local_page, "popup_app_menu", R"({"x":1,"y":2})",
         "Expected a position in the main window"},
        {"tray", "http://localhost:3018/tray.html", "popup_menu", R"({"items":[]})",
         "Context menus require a player window"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call_handler(c.label, c.url, c.command, c.payload).text, c.answer)
            << c.command << " " << c.url;
    // The tray page passes the tray guard; query and fragment do not matter.
    EXPECT_EQ(
        call_handler("tray", "http://localhost:3018/tray.html?x#y", "tray_resize", R"({"height":10})").text,
        "null");
}

TEST_F(CommandsFixture, UnknownNamesAreDeclined) {
    auto window = invoke->window("main");
    fw::InvokeCall c{"plugin:opener|open_url", "{}",
                     fw::Window(window),       local_page,
                     fw::Responder(),          std::make_shared<const fw::App>(harness->app())};
    EXPECT_FALSE(invoke_handler(std::move(c)));
}

TEST_F(CommandsFixture, TaskCommandAnswersItsMissingArgumentFromItsTask) {
    auto pending = invoke->call("main", local_page, "floating", "{}");
    // The handler took the call and returned before the task decoded anything.
    EXPECT_TRUE(invoke->wait(*pending));
    EXPECT_EQ(pending->answer()->text,
              "invalid args `action` for command `floating`: command floating missing required key action");
    EXPECT_EQ(pending->answer_count(), 1);
}

TEST_F(CommandsFixture, EveryCommandIsAnsweredExactlyOnce) {
    for (const auto& spec : commands::command_table()) {
        const bool tray = spec.guard == commands::Guard::tray;
        const std::string label = tray ? "tray" : (spec.name == "desktop_update" ? "main" : "main");
        auto pending = invoke->call(label, tray ? "http://localhost:3018/tray.html" : local_page,
                                    std::string(spec.name), "{}");
        ASSERT_TRUE(invoke->wait(*pending)) << spec.name;
        // Give a second answer every chance to arrive.
        harness->pump();
        EXPECT_EQ(pending->answer_count(), 1) << spec.name;
    }
}

TEST_F(CommandsFixture, DroppedChannelSendsTheEndMarker) {
    auto answer = call("main", local_page, "cast_devices", R"({"onDevices":"__CHANNEL__:42"})");
    EXPECT_EQ(answer.text, "No mDNS here");
    auto values = invoke->callback_values("main", 42);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].dump(), R"({"index":0,"end":true})");
}

TEST_F(CommandsFixture, ChannelNumbersItsMessagesAndEndsWithTheirCount) {
    auto window = fw::Window(invoke->window("main"));
    {
        auto channel = fw::Channel::from_value(window, "__CHANNEL__:7");
        ASSERT_TRUE(channel.has_value());
        auto copy = *channel;
        ASSERT_TRUE(channel->send("a").has_value());
        ASSERT_TRUE(copy.send(nlohmann::ordered_json::array({1, "x"})).has_value());
        ASSERT_TRUE(channel->send(nullptr).has_value());
        EXPECT_TRUE(invoke->callback_values("main", 7).size() == 3u) << "no end while a copy lives";
    }
    auto values = invoke->callback_values("main", 7);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].dump(), R"({"index":0,"message":"a"})");
    EXPECT_EQ(values[1].dump(), R"({"index":1,"message":[1,"x"]})");
    EXPECT_EQ(values[2].dump(), R"({"index":2,"message":null})");
    EXPECT_EQ(values[3].dump(), R"({"index":3,"end":true})");
}

TEST_F(CommandsFixture, SendToAClosedWindowFails) {
    auto record = invoke->window("gone");
    record->alive = false;
    fw::Channel channel(fw::Window(record), 1);
    EXPECT_FALSE(channel.send(1).has_value());
}

struct OpenCase {
    const char* url;
    const char* answer; // nullptr: null answer
    const char* opened;
};

TEST_F(CommandsFixture, OpenExternal) {
    const OpenCase cases[] = {
        {"https://example.com/a?b#c", nullptr, "https://example.com/a?b#c"},
        {"HTTPS://Example.COM", nullptr, "https://example.com/"},
        {"http://127.0.0.1:3018/", nullptr, "http://127.0.0.1:3018/"},
        {"mailto:someone@example.com", nullptr, "mailto:someone@example.com"},
        {"http://localhost:3018/library", "Quib links open in Quib", nullptr},
        {"http://LOCALHOST:3018", "Quib links open in Quib", nullptr},
        {"ftp://files.example.com/x", "Only web and mail links can be opened", nullptr},
        {"javascript:alert(1)", "Only web and mail links can be opened", nullptr},
        {"file:///etc/passwd", "Only web and mail links can be opened", nullptr},
        {"not a url", "Invalid URL", nullptr},
        {"", "Invalid URL", nullptr},
    };
    for (const auto& c : cases) {
        const auto before = opened_urls().size();
        auto answer = call("main", local_page, "open_external", nlohmann::json({{"url", c.url}}).dump());
        if (c.answer) {
            EXPECT_FALSE(answer.ok) << c.url;
            EXPECT_EQ(answer.text, c.answer) << c.url;
        } else {
            EXPECT_TRUE(answer.ok) << c.url << ": " << answer.text;
            EXPECT_EQ(answer.text, "null");
        }
        auto opened = opened_urls();
        if (c.opened) {
            ASSERT_EQ(opened.size(), before + 1) << c.url;
            EXPECT_EQ(opened.back(), c.opened);
        } else {
            EXPECT_EQ(opened.size(), before) << c.url;
        }
    }
}

TEST_F(CommandsFixture, AccessibilityHandsOverTheSettingsAddress) {
    EXPECT_EQ(call("floating", local_page, "accessibility").text, "null");
    ASSERT_EQ(opened_urls().size(), 1u);
    EXPECT_EQ(opened_urls()[0].size(), 77u);
}

TEST_F(CommandsFixture, OpenHttpsLinkHandsOverTheParsedForm) {
    auto record = invoke->window("main");
    auto window = fw::Window(record);
    {
        std::lock_guard lock(harness->impl().mutex);
        record->url = local_page;
    }
    EXPECT_TRUE(open_https_link(harness->app(), window, "HTTPS://Example.COM/a b").has_value());
    EXPECT_EQ(opened_urls(), std::vector<std::string>{"https://example.com/a%20b"});
    EXPECT_EQ(open_https_link(harness->app(), window, "http://example.com/").error().message,
              "Only HTTPS links can be opened");
    EXPECT_EQ(open_https_link(harness->app(), window, "nope").error().message, "Invalid URL");
    {
        std::lock_guard lock(harness->impl().mutex);
        record->url = "https://www.youtube.com/";
    }
    EXPECT_EQ(open_https_link(harness->app(), window, "nope").error().message, "Untrusted desktop origin");
    EXPECT_EQ(opened_urls().size(), 1u);
}

struct NavigationCase {
    const char* url;
    bool allowed;
    const char* opened; // what the system's browser gets, if anything
};

TEST_F(CommandsFixture, NavigationPolicy) {
    const NavigationCase cases[] = {
        {"http://localhost:3018/room/abc", true, nullptr},
        {"http://127.0.0.1:3018/room/abc", false, "http://127.0.0.1:3018/room/abc"},
        {"https://localhost:3018/room/abc", false, "https://localhost:3018/room/abc"},
        {"about:blank", true, nullptr},
        {"about:blank#x", false, nullptr},
        {"about:srcdoc", false, nullptr},
        {"https://www.youtube.com/embed/x", true, nullptr},
        {"https://YouTube.com/", true, nullptr},
        {"https://i.sndcdn.com/a.jpg", true, nullptr},
        {"http://www.youtube.com/embed/x", false, "http://www.youtube.com/embed/x"},
        {"https://notyoutube.com/", false, "https://notyoutube.com/"},
        {"https://youtube.com.evil.example/", false, "https://youtube.com.evil.example/"},
        {"https://example.com/", false, "https://example.com/"},
        {"mailto:a@example.com", false, nullptr},
        {"data:text/html,x", false, nullptr},
        {"blob:http://localhost:3018/x", false, nullptr},
        {"quib://x", false, nullptr},
    };
    for (const auto& c : cases) {
        const auto before = opened_urls().size();
        EXPECT_EQ(on_navigation(harness->app(), c.url), c.allowed) << c.url;
        // The web view waits for the answer: the address is handed over only after it.
        EXPECT_EQ(opened_urls().size(), before) << c.url;
        harness->pump();
        auto opened = opened_urls();
        if (c.opened) {
            ASSERT_EQ(opened.size(), before + 1) << c.url;
            EXPECT_EQ(opened.back(), c.opened);
        } else {
            EXPECT_EQ(opened.size(), before) << c.url;
        }
    }
}

TEST_F(CommandsFixture, NewWindowRequestsOpenWebAddressesOutside) {
    on_new_window(harness->app(), "http://localhost:3018/room/x");
    on_new_window(harness->app(), "https://example.com/");
    on_new_window(harness->app(), "blob:http://localhost:3018/x");
    on_new_window(harness->app(), "mailto:a@example.com");
    EXPECT_TRUE(opened_urls().empty());
    harness->pump();
    EXPECT_EQ(opened_urls(),
              (std::vector<std::string>{"http://localhost:3018/room/x", "https://example.com/"}));
}

TEST(TrustedMediaHosts, SubdomainsButNotLookalikes) {
    EXPECT_TRUE(is_trusted_media_host("youtube.com"));
    EXPECT_TRUE(is_trusted_media_host("m.YOUTUBE.com"));
    EXPECT_TRUE(is_trusted_media_host("www.recaptcha.net"));
    EXPECT_FALSE(is_trusted_media_host("xyoutube.com"));
    EXPECT_FALSE(is_trusted_media_host(".youtube.com.x"));
    EXPECT_FALSE(is_trusted_media_host(""));
}

} // namespace
} // namespace quib
