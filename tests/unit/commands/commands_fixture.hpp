#pragma once
// An application on the in-memory backend with the program's permission table and command
// handler, and nothing else of the shell: enough to call commands as pages do.
#include "cast/cast_state.hpp"
#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "framework/fake/invoke_harness.hpp"
#include "main/commands/command_table.hpp"
#include "main/commands/permissions.hpp"
#include "main/settings.hpp"
#include "tray/tray_state.hpp"
#include "updates/updates_state.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace quib::testing {

inline constexpr const char* local_page = "http://localhost:3018/library";

class CommandsFixture : public ::testing::Test {
protected:
    CommandsFixture() : runtime_(std::move(*Runtime::create())) {
        fw::AppBuilder builder(*runtime_, timers, {"quib"});
        // Browsing for Cast devices never reaches the network here.
        auto cast = std::make_shared<Cast>();
        cast->make_browser = []() -> result<std::unique_ptr<mdns::Browser>> { return fail("No mDNS here"); };
        builder.plugin_opener()
            .plugin_updater({})
            .invoke_handler(invoke_handler)
            .manage(std::make_shared<SettingsState>())
            .manage(new_updates_state())
            .manage(cast)
            .manage(std::make_shared<Tray>(TrayShell{}));
        fw::AppConfig config;
        config.product_name = "Quib";
        config.app_id = "test.quib.desktop";
        config.permissions = command_permissions();
        auto app = builder.build(std::move(config));
        EXPECT_TRUE(app.has_value());
        harness.emplace(*app);
        invoke.emplace(*harness);
    }

    // The answer of a call through the invoke channel, permission check included.
    fw::fake::Answer call(const std::string& label, const std::string& url, const std::string& command,
                          const std::string& payload = "{}") {
        auto answer = invoke->call_and_wait(label, url, command, payload);
        EXPECT_TRUE(answer.has_value()) << command << " was never answered";
        return answer.value_or(fw::fake::Answer{false, "<no answer>"});
    }

    // The answer of a call handed to the command handler directly, as if the table had let it by.
    fw::fake::Answer call_handler(const std::string& label, const std::string& url,
                                  const std::string& command, const std::string& payload = "{}") {
        auto window = invoke->window(label);
        {
            std::lock_guard lock(harness->impl().mutex);
            window->url = url;
        }
        auto answer = std::make_shared<std::optional<fw::fake::Answer>>();
        auto lock = std::make_shared<std::mutex>();
        fw::Responder responder([answer, lock](bool ok, std::string text) {
            std::lock_guard guard(*lock);
            *answer = fw::fake::Answer{ok, std::move(text)};
        });
        fw::InvokeCall c{command, payload,   fw::Window(window),
                         url,     responder, std::make_shared<const fw::App>(harness->app())};
        EXPECT_TRUE(invoke_handler(std::move(c)));
        harness->pump_until([&] {
            std::lock_guard guard(*lock);
            return answer->has_value();
        });
        std::lock_guard guard(*lock);
        EXPECT_TRUE(answer->has_value()) << command << " was never answered";
        return answer->value_or(fw::fake::Answer{false, "<no answer>"});
    }

    std::vector<std::string> opened_urls() {
        std::lock_guard lock(harness->impl().mutex);
        return harness->impl().opened_urls;
    }

    ManualTimers timers;
    std::optional<fw::fake::Harness> harness;
    std::optional<fw::fake::InvokeHarness> invoke;

private:
    std::unique_ptr<Runtime> runtime_;
};

} // namespace quib::testing
