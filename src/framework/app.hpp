#pragma once
// The application: its builder, the event loop, the shared-state registry, the windows, monitors
// and the plugins. App is a cheap handle shared by every part of the program.
#include "common/result.hpp"
#include "framework/invoke.hpp"
#include "framework/types.hpp"
#include "framework/updater.hpp"
#include "framework/window.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace quib {
class Runtime;
class Timers;
} // namespace quib

namespace quib::fw {

class App;
namespace detail {
struct AppShared;
}

using SecondInstanceHandler =
    std::function<void(const App& app, const std::vector<std::string>& args, const std::string& cwd)>;
using SetupHandler = std::function<result<void>(const App& app)>;
using WindowEventHandler = std::function<void(const Window& window, const WindowEvent& event)>;
using RunEventHandler = std::function<void(const App& app, const RunEvent& event)>;
using MenuEventHandler = std::function<void(const App& app, const std::string& id)>;
using ShortcutHandler = std::function<void(const App& app, const std::string& key, bool pressed)>;

// Window-state flags: which recorded properties are restored and saved.
namespace window_state_flags {
inline constexpr std::uint32_t size = 0x01;
inline constexpr std::uint32_t position = 0x02;
inline constexpr std::uint32_t maximized = 0x04;
inline constexpr std::uint32_t visible = 0x08;
inline constexpr std::uint32_t decorations = 0x10;
inline constexpr std::uint32_t fullscreen = 0x20;
} // namespace window_state_flags

struct WindowStateOptions {
    std::vector<std::string> denylist;
    std::uint32_t flags = 0x3f;
};

struct AutostartOptions {
    std::vector<std::string> args;
};

// What the framework needs to know of the application when it is built.
struct AppConfig {
    std::string product_name;
    std::string app_id; // names the per-user directories, the single-instance socket, the autostart entry
    std::filesystem::path executable;    // empty: the running program's own path
    CommandPermissions permissions = {}; // empty: every command call is refused
    // The default window icon as RGBA pixels, row by row; empty for the system's default.
    std::vector<std::uint8_t> icon_rgba;
    std::uint32_t icon_width = 0;
    std::uint32_t icon_height = 0;
};

// The start-at-login plugin.
class Autostart {
public:
    virtual ~Autostart() = default;
    [[nodiscard]] virtual result<void> enable() = 0;
    [[nodiscard]] virtual result<void> disable() = 0;
    [[nodiscard]] virtual result<bool> is_enabled() const = 0;
};

// The global-shortcut plugin: keys named as in UI Events ("MediaPlayPause", ...).
class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    [[nodiscard]] virtual result<void> register_key(const std::string& key) = 0;
    [[nodiscard]] virtual result<void> unregister_all() = 0;
};

// The URL-opener plugin: hands an address to the system's default handler, never through a shell.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    [[nodiscard]] virtual result<void> open_url(const std::string& url) = 0;
};

class App {
public:
    struct Impl;
    App(std::shared_ptr<detail::AppShared> shared, std::shared_ptr<Impl> impl)
        : shared_(std::move(shared)), impl_(std::move(impl)) {}

    // Shared state.
    template <class T>
    bool manage(std::shared_ptr<T> record) const {
        return put_state(typeid(T), std::static_pointer_cast<void>(std::move(record)));
    }
    template <class T>
    std::shared_ptr<T> try_state() const {
        return std::static_pointer_cast<T>(get_state(typeid(T)));
    }
    // The record of type T; it must be registered.
    template <class T>
    T& state() const {
        auto p = try_state<T>();
        if (!p)
            missing_state();
        return *p;
    }

    // Windows.
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Monitors, in physical pixels.
    [[nodiscard]] result<std::optional<Monitor>> primary_monitor() const;
    [[nodiscard]] result<std::vector<Monitor>> monitors() const;
    // The monitor that holds the point (physical pixels); none when no monitor does.
    [[nodiscard]] result<std::optional<Monitor>> monitor_from_point(double x, double y) const;

    // Threads.
    bool on_main_thread() const;
    // Hands work to the event-loop thread; returns at once.
    void post(std::function<void()> fn) const;
    // Runs fn on the event-loop thread and waits for it; runs inline when already there.
    void run_on_main(const std::function<void()>& fn) const;
    Runtime& runtime() const;
    Timers& timers() const;

    // Asks the event loop to end with the code (the run-event handler sees the request first).
    void request_exit(int code) const;

    // Plugins.
    Autostart& autostart() const;
    GlobalShortcuts& shortcuts() const;
    UrlOpener& opener() const;
    // A new updater whose every request has the time limit; fails when the updater plugin is not
    // registered or its settings are unusable.
    [[nodiscard]] result<std::shared_ptr<Updater>>
    build_updater(std::chrono::milliseconds request_limit) const;

    // The process's command-line arguments, the program path first.
    const std::vector<std::string>& args() const;
    const AppConfig& config() const;
    // Per-user directories joined with the application id.
    [[nodiscard]] result<std::filesystem::path> app_data_dir() const;
    [[nodiscard]] result<std::filesystem::path> app_config_dir() const;

    const std::shared_ptr<Impl>& impl() const { return impl_; }
    const std::shared_ptr<detail::AppShared>& shared() const { return shared_; }

private:
    bool put_state(std::type_index type, std::shared_ptr<void> record) const;
    std::shared_ptr<void> get_state(std::type_index type) const;
    [[noreturn]] static void missing_state();

    std::shared_ptr<detail::AppShared> shared_;
    std::shared_ptr<Impl> impl_;
};

class AppBuilder {
public:
    AppBuilder(Runtime& runtime, Timers& timers, std::vector<std::string> args);
    ~AppBuilder();
    AppBuilder(AppBuilder&&) noexcept;

    AppBuilder& plugin_single_instance(SecondInstanceHandler handler);
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> record) {
        return manage_state(typeid(T), std::static_pointer_cast<void>(std::move(record)));
    }
    AppBuilder& on_menu_event(MenuEventHandler handler);
    AppBuilder& plugin_opener();
    AppBuilder& plugin_updater(UpdaterOptions options);
    AppBuilder& plugin_window_state(WindowStateOptions options);
    AppBuilder& plugin_autostart(AutostartOptions options);
    AppBuilder& plugin_global_shortcut(ShortcutHandler handler);
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& setup(SetupHandler handler);
    AppBuilder& on_window_event(WindowEventHandler handler);

    // Builds the application. A second launch never gets here on the real backend: the
    // single-instance plugin hands its arguments over and ends the process with 0.
    [[nodiscard]] result<App> build(AppConfig config);

    const std::shared_ptr<detail::AppShared>& shared() const { return shared_; }

private:
    AppBuilder& manage_state(std::type_index type, std::shared_ptr<void> record);
    std::shared_ptr<detail::AppShared> shared_;
};

// Runs the event loop on the calling (main) thread and ends the process with the loop's exit code.
// The loop calls the set-up handler once when it is ready; a set-up failure ends the process with
// "Failed to setup app: " and the error.
[[noreturn]] void run(const App& app, RunEventHandler on_run_event);

} // namespace quib::fw
