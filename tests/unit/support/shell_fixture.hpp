/*
 * Gives a test a complete shell with its own home directory, runtime, hand-driven timers and fake
 * window backend. A test fills `monitors` first if it needs particular screens, then start()
 * builds the application and creates the harness. app(), window() and wait_for_window() go through
 * that harness, so they are valid only after start(). On teardown the runtime stops while the
 * event loop is still being pumped.
 */
#pragma once
// Starts the shell on the in-memory backend, as the program does, inside its own temporary home.
#include "common/files.hpp"
#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "framework/fake/fake.hpp"
#include "main/commands/permissions.hpp"
#include "main/shared_state.hpp"
#include "main/startup.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quib::testing {

inline fw::AppConfig test_app_config() {
    fw::AppConfig config;
    config.product_name = "Quib";
    config.app_id = "test.quib.desktop";
    config.permissions = command_permissions();
    return config;
}

class TempHome {
public:
    TempHome() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "quib-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // The last component has to equal the app_id in test_app_config(), and its parent the
    // XDG_DATA_HOME set by the constructor.
    std::filesystem::path data_dir() const { return root_ / "data" / "test.quib.desktop"; }

private:
    std::filesystem::path root_;
};

class ShellFixture : public ::testing::Test {
protected:
    ShellFixture() : runtime_(std::move(*Runtime::create())) {}

    // Blocking tasks may still wait for the event loop: keep pumping until the runtime has stopped.
    ~ShellFixture() override {
        // The reset runs on a second thread so that this one can keep turning the loop, in slices
        // of at most 50 ms, until the flag is set. If start() was not called there is no loop to
        // pump and this thread just yields.
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            runtime_.reset();
            stopped = true;
        });
        while (!stopped) {
            if (harness)
                harness->pump_until([&] { return stopped.load(); }, std::chrono::milliseconds(50));
            else
                std::this_thread::yield();
        }
        stopper.join();
    }

    // Builds and sets up the application with these arguments (the program path first).
    result<void> start(std::vector<std::string> args) {
        fw::AppBuilder builder(*runtime_, timers, std::move(args));
        SetupOptions options;
        options.port = 0;
        register_app(builder, options);
        auto app = builder.build(test_app_config());
        EXPECT_TRUE(app.has_value());
        harness.emplace(*app);
        if (monitors)
            harness->set_monitors(*monitors);
        return harness->start(on_run_event);
    }

    void store_settings(const std::string& bytes) {
        ASSERT_TRUE(write_file_atomic(home.data_dir() / "desktop.json", bytes).has_value());
    }

    fw::App& app() { return harness->app(); }
    Runtime& app_runtime() { return *runtime_; }
    std::shared_ptr<fw::Window::Impl> window(const std::string& label) { return harness->window(label); }
    bool wait_for_window(const std::string& label) {
        return harness->pump_until([&] { return harness->window(label) != nullptr; });
    }

    // Records what a window's page plays, as its now-playing report would.
    void report(const std::string& label, std::optional<std::string> room) {
        auto& states = app().state<NowPlayingStates>();
        std::lock_guard lock(states.mutex);
        // A fresh record replaces whatever the label had; fields other than roomId keep their
        // defaults.
        auto np = std::make_shared<NowPlaying>();
        np->roomId = std::move(room);
        states.by_label[label] = np;
    }

    // Declared first so that the environment variables are set before the constructor creates the
    // runtime, and so that the directory is removed after the harness is gone.
    TempHome home;
    ManualTimers timers;
    std::optional<std::vector<fw::Monitor>> monitors;
    std::optional<fw::fake::Harness> harness;

private:
    std::unique_ptr<Runtime> runtime_;
};

} // namespace quib::testing
