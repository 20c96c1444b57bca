#include "framework/fake/invoke_harness.hpp"
#include "framework/window_builder.hpp"
#include "main/background.hpp"
#include "main/commands/bodies.hpp"
#include "main/commands/command_table.hpp"
#include "main/commands/window_commands.hpp"
#include "main/page_events.hpp"
#include "support/shell_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quib {
namespace {

using commands::WindowAction;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* library_page = "http://localhost:3018/library";
constexpr fw::Color start_background{0x12, 0x0B, 0x1E, 0xFF};

class WindowCommands : public testing::ShellFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(start({"quib"}).has_value());
        invoke.emplace(*harness);
    }

    // A call as the window's page makes it, from the page it shows (the library for a window that
    // the shell has not built).
    fw::fake::Answer call(const std::string& label, const std::string& command, const std::string& payload) {
        std::string page = library_page;
        if (auto w = window(label)) {
            std::lock_guard lock(harness->impl().mutex);
            page = w->url;
        }
        auto answer = invoke->call_and_wait(label, page, command, payload);
        EXPECT_TRUE(answer.has_value()) << command << " was never answered";
        return answer.value_or(fw::fake::Answer{false, "<no answer>"});
    }
    std::string answer(const std::string& label, const std::string& command, const std::string& payload) {
        auto a = call(label, command, payload);
        return (a.ok ? "" : "error: ") + a.text;
    }

    void open_floating(const std::string& room) {
        ASSERT_EQ(answer("main", "floating", R"({"action":"open","roomId":")" + room + R"("})"), "null");
        ASSERT_TRUE(window("floating"));
    }
    fw::Window build_tray() {
        auto tray = fw::WindowBuilder(app(), "tray", "http://localhost:3018/tray.html").build();
        EXPECT_TRUE(tray.has_value());
        return *tray;
    }
    std::vector<std::string> evals(const std::string& label) {
        auto w = window(label);
        std::lock_guard lock(harness->impl().mutex);
        return w->evals;
    }

    std::optional<fw::fake::InvokeHarness> invoke;
};

// ---- floating ------------------------------------------------------------------------------------

TEST_F(WindowCommands, OpenBuildsTheFloatingPlayerThenNavigatesItWithoutFocus) {
    open_floating("abc");
    auto floating = window("floating");
    EXPECT_EQ(floating->url, "http://localhost:3018/abc");
    EXPECT_EQ(floating->options.title, "Quib Player");
    EXPECT_TRUE(floating->visible);
    EXPECT_TRUE(floating->always_on_top);
    EXPECT_FALSE(floating->focused);

    floating->minimized = true;
    floating->visible = false;
    open_floating("def");
    EXPECT_EQ(window("floating"), floating) << "the same window is reused";
    EXPECT_THAT(floating->navigations, ElementsAre("http://localhost:3018/def"));
    EXPECT_FALSE(floating->minimized);
    EXPECT_TRUE(floating->visible);
    EXPECT_FALSE(floating->focused);
}

TEST_F(WindowCommands, OverlappingOpensShareOneWindow) {
    // Each call runs in a task of its own, so both may look for the window before either builds it.
    auto first = invoke->call("main", library_page, "floating", R"({"action":"open","roomId":"abc"})");
    auto second = invoke->call("main", library_page, "floating", R"({"action":"open","roomId":"def"})");
    ASSERT_TRUE(invoke->wait(*first));
    ASSERT_TRUE(invoke->wait(*second));
    EXPECT_EQ(first->answer()->text, "null");
    EXPECT_EQ(second->answer()->text, "null");
    ASSERT_TRUE(window("floating"));
    EXPECT_EQ(window("floating")->navigations.size(), 1u) << "the later call navigates the window";
}

TEST_F(WindowCommands, OpenKeepsTheRoomIdInOneSegment) {
    open_floating("a/b?c#d");
    EXPECT_EQ(window("floating")->url, "http://localhost:3018/a%2Fb%3Fc%23d");
}

TEST(FloatingAddress, EncodesEverythingThatWouldChangeThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "/abc"},
        {"", "/"},
        {"a/b", "/a%2Fb"},
        {"a?b#c", "/a%3Fb%23c"},
        {"50% off", "/50%25%20off"},
        {"%2F", "/%252F"},
        {"a\\b", "/a%5Cb"},
        {"\xc3\xa9t\xc3\xa9", "/%C3%A9t%C3%A9"},
        {"<\"`{}>", "/%3C%22%60%7B%7D%3E"},
        {"r-1_x.y~z!$&'()*+,;=:@", "/r-1_x.y~z!$&'()*+,;=:@"},
    };
    for (const auto& [id, path] : cases) {
        auto address = windows::floating_address(id);
        ASSERT_TRUE(address.has_value()) << id;
        EXPECT_EQ(address->path, path) << id;
        EXPECT_FALSE(address->query) << id;
        EXPECT_FALSE(address->fragment) << id;
        EXPECT_EQ(address->origin(), "http://localhost:3018") << id;
    }
}

TEST_F(WindowCommands, FloatingRefusals) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"action":"open"})", "error: Room required"},
        {R"({"action":"open","roomId":null})", "error: Room required"},
        {R"({"action":"OPEN","roomId":"abc"})", "error: Unknown floating action"},
        {R"({"action":"","roomId":"abc"})", "error: Unknown floating action"},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(answer("main", "floating", payload), expected) << payload;
    EXPECT_FALSE(window("floating"));
}

TEST_F(WindowCommands, CloseEndsTheFloatingPlayerAndTellsTheMainPage) {
    EXPECT_EQ(answer("main", "floating", R"({"action":"close"})"), "null") << "nothing to close";
    EXPECT_THAT(evals("main"), IsEmpty());

    open_floating("abc");
    EXPECT_EQ(answer("main", "floating", R"({"action":"close"})"), "null");
    ASSERT_TRUE(harness->pump_until([&] { return !window("floating"); }));
    EXPECT_THAT(evals("main"), ElementsAre(page_command_script("floating-closed")));
}

TEST_F(WindowCommands, ReturnRestoresTheMainWindowInTheRoom) {
    open_floating("abc");
    auto main = window("main");
    main->minimized = true;
    main->visible = false;
    main->focused = false;

    EXPECT_EQ(answer("floating", "floating", R"({"action":"return"})"), "null");
    ASSERT_TRUE(harness->pump_until([&] { return !window("floating"); }));
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
    EXPECT_THAT(evals("main"),
                ElementsAre(page_command_script("room:abc"), page_command_script("floating-closed")));
}

TEST_F(WindowCommands, ReturnWithoutAMainWindowOpensOneAtTheRoom) {
    open_floating("abc");
    harness->emit("main", fw::WindowEventKind::destroyed);
    ASSERT_FALSE(window("main"));

    EXPECT_EQ(answer("floating", "floating", R"({"action":"return"})"), "null");
    ASSERT_TRUE(harness->pump_until([&] { return !window("floating"); }));
    ASSERT_TRUE(window("main"));
    EXPECT_EQ(window("main")->url, "http://localhost:3018/abc");
    EXPECT_THAT(evals("main"), Not(Contains(page_command_script("room:abc"))));
}

TEST_F(WindowCommands, ReturnFromTheMainPageClosesTheFloatingPlayer) {
    open_floating("abc");
    EXPECT_EQ(answer("main", "floating", R"({"action":"return"})"), "null");
    ASSERT_TRUE(harness->pump_until([&] { return !window("floating"); }));
    EXPECT_THAT(evals("main"),
                ElementsAre(page_command_script("room:library"), page_command_script("floating-closed")));
}

// ---- window_action -------------------------------------------------------------------------------

// The body's error text, for calls that the command path cannot make.
std::string action_error(const fw::App& app, const fw::Window& window, WindowAction action) {
    auto answer = commands::window_action_body(commands::Call{app, window, "window_action"},
                                               commands::Args({commands::ArgValue(action)}));
    return answer ? "<answered " + answer->dump() + ">" : answer.error().message;
}

TEST_F(WindowCommands, CinemaIsTheFullscreenState) {
    open_floating("abc");
    for (const char* label : {"main", "floating"}) {
        auto w = window(label);
        EXPECT_EQ(answer(label, "window_action", R"({"action":"enter-cinema"})"), "true") << label;
        EXPECT_TRUE(w->fullscreen) << label;
        EXPECT_EQ(answer(label, "window_action", R"({"action":"enter-cinema"})"), "false") << label;
        EXPECT_EQ(answer(label, "window_action", R"({"action":"exit-cinema"})"), "null") << label;
        EXPECT_FALSE(w->fullscreen) << label;
        EXPECT_FALSE(w->maximized) << label;
    }
}

TEST_F(WindowCommands, ToggleMaximizeAndAskTheMainWindow) {
    auto main = window("main");
    EXPECT_EQ(answer("main", "window_action", R"({"action":"is-maximized"})"), "false");
    EXPECT_EQ(answer("main", "window_action", R"({"action":"toggle-maximize"})"), "null");
    EXPECT_TRUE(main->maximized);
    EXPECT_EQ(answer("main", "window_action", R"({"action":"is-maximized"})"), "true");
    EXPECT_EQ(answer("main", "window_action", R"({"action":"toggle-maximize"})"), "null");
    EXPECT_FALSE(main->maximized);
}

TEST_F(WindowCommands, DragMinimizeAndCloseReachTheWindow) {
    open_floating("abc");
    EXPECT_EQ(answer("floating", "window_action", R"({"action":"drag"})"), "null");
    EXPECT_EQ(window("floating")->drags, 1);
    EXPECT_EQ(window("main")->drags, 0);

    EXPECT_EQ(answer("main", "window_action", R"({"action":"minimize"})"), "null");
    EXPECT_TRUE(window("main")->minimized);
    EXPECT_EQ(answer("main", "window_action", R"({"action":"close"})"), "null");
    ASSERT_TRUE(harness->pump_until([&] { return harness->exit_code().has_value(); }));
    EXPECT_EQ(*harness->exit_code(), 0) << "closing the main window ends the program";
}

TEST_F(WindowCommands, FloatingWindowMayOnlyMoveMaximizeAndCinema) {
    open_floating("abc");
    for (const char* action : {"minimize", "close", "is-maximized"})
        EXPECT_EQ(answer("floating", "window_action", std::string(R"({"action":")") + action + "\"}"),
                  "error: Action unavailable for this window")
            << action;
    EXPECT_FALSE(window("floating")->minimized);
    EXPECT_TRUE(window("floating"));
}

TEST_F(WindowCommands, OtherWindowsGetNoWindowAction) {
    auto tray = build_tray();
    for (auto action : {WindowAction::drag, WindowAction::toggle_maximize, WindowAction::enter_cinema,
                        WindowAction::exit_cinema, WindowAction::minimize, WindowAction::close,
                        WindowAction::is_maximized}) {
        EXPECT_EQ(action_error(app(), tray, action), "Action unavailable for this window")
            << commands::window_action_name(action);
    }
    EXPECT_FALSE(window("tray")->fullscreen);
    EXPECT_EQ(window("tray")->drags, 0);
}

TEST_F(WindowCommands, FailedWindowOperationsAreTheAnswer) {
    struct Case {
        WindowAction action;
        bool queries_fail; // else the window is gone
        const char* error;
    };
    const Case cases[] = {
        {WindowAction::toggle_maximize, true, "window query failed"},
        {WindowAction::enter_cinema, true, "window query failed"},
        {WindowAction::is_maximized, true, "window query failed"},
        {WindowAction::minimize, false, "the window is closed"},
        {WindowAction::exit_cinema, false, "the window is closed"},
        {WindowAction::drag, false, "the window is closed"},
    };
    auto main = window("main");
    fw::Window handle(main);
    for (const auto& c : cases) {
        main->fail_queries = c.queries_fail;
        main->alive = c.queries_fail;
        EXPECT_EQ(action_error(app(), handle, c.action), c.error) << commands::window_action_name(c.action);
    }
    main->alive = true;
    main->fail_queries = false;
    EXPECT_FALSE(main->maximized);
    EXPECT_FALSE(main->fullscreen);
}

// ---- window_theme --------------------------------------------------------------------------------

TEST_F(WindowCommands, MainThemeColoursTheMainWindowAndTheTrayPanel) {
    build_tray();
    EXPECT_EQ(answer("main", "window_theme", R"({"dark":false})"), "null");
    EXPECT_EQ(window("main")->options.background_color, (fw::Color{246, 235, 255, 255}));
    EXPECT_EQ(window("main")->dark_theme, false);
    EXPECT_EQ(window("tray")->dark_theme, false);
    EXPECT_THAT(evals("tray"), ElementsAre("document.documentElement.classList.toggle('dark',false);"
                                           "document.documentElement.classList.toggle('theme-light',true);"));

    EXPECT_EQ(answer("main", "window_theme", R"({"dark":true})"), "null");
    EXPECT_EQ(window("main")->options.background_color, (fw::Color{18, 11, 30, 255}));
    EXPECT_EQ(window("main")->dark_theme, true);
    EXPECT_EQ(window("tray")->dark_theme, true);
    EXPECT_EQ(evals("tray").back(), "document.documentElement.classList.toggle('dark',true);"
                                    "document.documentElement.classList.toggle('theme-light',false);");
}

TEST_F(WindowCommands, FloatingThemeChangesOnlyTheFloatingWindow) {
    build_tray();
    open_floating("abc");
    EXPECT_EQ(answer("floating", "window_theme", R"({"dark":false})"), "null");
    EXPECT_EQ(window("floating")->dark_theme, false);
    EXPECT_EQ(window("main")->dark_theme, std::nullopt);
    EXPECT_EQ(window("main")->options.background_color, start_background);
    EXPECT_EQ(window("tray")->dark_theme, std::nullopt);
    EXPECT_THAT(evals("tray"), IsEmpty());
}

TEST_F(WindowCommands, ThemeOfAGoneWindowFails) {
    auto main = window("main");
    main->alive = false;
    auto answer = commands::window_theme_body(commands::Call{app(), fw::Window(main), "window_theme"},
                                              commands::Args({commands::ArgValue(true)}));
    main->alive = true;
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "the window is closed");
}

// ---- all three -----------------------------------------------------------------------------------

TEST_F(WindowCommands, PagesOffTheLocalOriginAreRefusedBeforeAnythingHappens) {
    build_tray();
    const std::pair<const char*, const char*> calls[] = {
        {"floating", R"({"action":"open","roomId":"abc"})"},
        {"window_action", R"({"action":"minimize"})"},
        {"window_theme", R"({"dark":false})"},
    };
    auto main = window("main");
    for (const auto& [command, payload] : calls) {
        {
            std::lock_guard lock(harness->impl().mutex);
            main->url = "http://localhost:3019/library";
        }
        // The permission table lets no such page by; the handler's own guard is checked here.
        std::optional<std::string> refusal;
        std::mutex m;
        fw::Responder responder([&](bool ok, std::string text) {
            std::lock_guard lock(m);
            refusal = (ok ? "" : "error: ") + text;
        });
        ASSERT_TRUE(invoke_handler(fw::InvokeCall{command, payload, fw::Window(main), main->url, responder,
                                                  std::make_shared<const fw::App>(app())}));
        ASSERT_TRUE(harness->pump_until([&] {
            std::lock_guard lock(m);
            return refusal.has_value();
        }));
        EXPECT_EQ(*refusal, "error: Untrusted desktop origin") << command;
    }
    EXPECT_FALSE(window("floating"));
    EXPECT_FALSE(main->minimized);
    EXPECT_EQ(main->dark_theme, std::nullopt);
    EXPECT_THAT(evals("tray"), IsEmpty());
}

} // namespace
} // namespace quib
