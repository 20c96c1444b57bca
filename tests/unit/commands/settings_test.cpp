#include "framework/fake/invoke_harness.hpp"
#include "main/commands/command_table.hpp"
#include "main/settings.hpp"
#include "support/shell_fixture.hpp"

#include <filesystem>

namespace quib {
namespace {

class SettingsCommands : public testing::ShellFixture {
protected:
    // The handler's answer to a call from the main window's page (the shell builds no table of its
    // own here, so the call goes to the handler directly).
    std::string call(const std::string& command, const std::string& payload) {
        fw::fake::InvokeHarness invoke(*harness);
        auto window = invoke.window("main");
        {
            std::lock_guard lock(harness->impl().mutex);
            window->url = "http://localhost:3018/library";
        }
        std::string answer;
        fw::Responder responder([&](bool ok, std::string text) { answer = (ok ? "" : "error: ") + text; });
        EXPECT_TRUE(invoke_handler(fw::InvokeCall{command, payload, fw::Window(window),
                                                  "http://localhost:3018/library", responder,
                                                  std::make_shared<const fw::App>(app())}));
        return answer;
    }
};

TEST_F(SettingsCommands, ReadAndUpdate) {
    ASSERT_TRUE(start({"quib"}).has_value());
    EXPECT_EQ(call("settings", "{}"),
              R"({"defaultPlayer":false,"openAtLogin":false,"mediaKeysTrusted":true,"trayIcon":true})");

    const std::string changed =
        R"({"defaultPlayer":true,"openAtLogin":true,"mediaKeysTrusted":true,"trayIcon":false})";
    EXPECT_EQ(
        call("update_settings", R"({"patch":{"trayIcon":false,"openAtLogin":true,"defaultPlayer":true}})"),
        changed);
    EXPECT_EQ(read_file(home.data_dir() / "desktop.json").value_or(""), changed);
    EXPECT_TRUE(harness->impl().autostart_enabled);
    EXPECT_EQ(harness->impl().shortcut_keys.size(), 5u);

    // Keys that are not booleans, and mediaKeysTrusted, change nothing.
    EXPECT_EQ(call("update_settings", R"({"patch":{"defaultPlayer":1,"mediaKeysTrusted":false,"x":true}})"),
              changed);
    EXPECT_EQ(call("settings", "{}"), changed);
}

// desktop.json made a directory: the write fails, its text is the answer, and the shared record
// keeps the values it had.
TEST_F(SettingsCommands, AFailedWriteChangesNothing) {
    ASSERT_TRUE(start({"quib"}).has_value());
    const std::string before = call("settings", "{}");
    std::filesystem::create_directories(home.data_dir() / "desktop.json" / "occupied");

    const std::string answer = call("update_settings", R"({"patch":{"trayIcon":false}})");
    EXPECT_TRUE(answer.starts_with("error: cannot replace ")) << answer;
    EXPECT_EQ(call("settings", "{}"), before);
    EXPECT_TRUE(app().state<SettingsState>().value.trayIcon);
}

} // namespace
} // namespace quib
