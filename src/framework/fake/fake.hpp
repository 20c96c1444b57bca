#pragma once
// The in-memory backend's records and its test controls. Only tests include this header: they
// build the application as the program does, then start it, pump the event-loop queue, inject
// window events, second launches and page loads, and read what the program did.
#include "framework/app.hpp"
#include "framework/menu.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quib::fw {

struct Window::Impl {
    std::weak_ptr<App::Impl> app;
    WindowOptions options;
    std::string url;
    bool alive = true;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool decorated = false;
    bool always_on_top = false;
    PhysicalSize inner;
    PhysicalPosition position;
    std::uint32_t frame_height = 0; // outer height minus inner height while decorated
    double scale = 1.0;
    std::optional<Monitor> monitor;
    bool fail_queries = false; // every geometry query fails
    std::vector<std::string> evals;
    std::vector<std::string> navigations;
    std::vector<WindowEventListener> listeners;
    std::optional<bool> dark_theme; // none until set_theme
    int drags = 0;                  // start_dragging calls
    // The web view's media and engine.
    bool playing_audio = false;
    bool media_unsupported = false;        // the audio question and the audio listener fail
    bool memory_level_unsupported = false; // set_memory_level fails
    bool webview_visible = true;
    std::optional<Window::MemoryLevel> memory_level; // none until the program sets one
    std::vector<Window::AudioListener> audio_listeners;
    // The window's menu and what its role entries asked of the web view.
    std::shared_ptr<WindowMenu::Impl> menu;
    bool menu_bar_hidden = false;
    std::vector<MenuRole> editing_commands;
};

// The updater of the in-memory backend: checks and installs wait here until a test finishes them.
struct FakeUpdaterRecord {
    struct Install {
        Update update;
        DownloadEvents events;
        Updater::InstallDone done;
    };
    std::mutex mutex;
    bool build_fails = false;
    std::vector<std::chrono::milliseconds> build_limits;
    std::deque<Updater::CheckDone> checks;
    std::deque<Install> installs;
    int restarts = 0;
    // The failure callback of the last restart; the test calls it when the restart should fail.
    Updater::RestartFailed restart_failed;
};

struct TrayIcon::Impl {
    std::weak_ptr<App::Impl> app;
    TrayIconOptions options;           // the tooltip field holds the current tooltip
    std::vector<std::string> tooltips; // every tooltip set after creation, in order
    bool visible = true;
    bool embedded = true;
    std::optional<TrayRect> rect;
};

struct App::Impl {
    std::weak_ptr<detail::AppShared> shared;
    std::thread::id main_thread;
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    std::map<std::string, std::shared_ptr<Window::Impl>, std::less<>> windows;
    std::vector<Monitor> monitors;
    bool monitors_fail = false;
    std::map<std::string, std::shared_ptr<TrayIcon::Impl>, std::less<>> tray_icons;
    std::vector<std::weak_ptr<TrayIcon::Impl>> tray_icons_made;
    std::vector<int> exit_requests;
    std::optional<int> exit_code; // set when an exit went through
    RunEventHandler on_run_event;

    struct FakeAutostart;
    struct FakeShortcuts;
    struct FakeOpener;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<UrlOpener> opener;
    // Plugin records that tests read.
    bool autostart_enabled = false;
    bool autostart_query_fails = false;
    std::vector<std::string> shortcut_keys;
    std::vector<std::string> opened_urls;
    std::shared_ptr<FakeUpdaterRecord> updater = std::make_shared<FakeUpdaterRecord>();
};

namespace fake {

class Harness {
public:
    explicit Harness(App app) : app_(std::move(app)) {}
    App& app() { return app_; }
    App::Impl& impl() { return *app_.impl(); }

    void set_monitors(std::vector<Monitor> monitors);
    // Calls the set-up handler as the event loop would; the run-event handler is kept for exits.
    [[nodiscard]] result<void> start(RunEventHandler on_run_event);
    // Runs the work handed to the event-loop thread so far; returns how many items ran.
    std::size_t pump();
    // Pumps until the condition holds or the time-out passes; true when it held.
    bool pump_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // Window events as the user or the system would cause them.
    void user_close(const std::string& label);
    void emit(const std::string& label, WindowEventKind kind);
    void page_load(const std::string& label, const std::string& url);
    void second_launch(const std::vector<std::string>& args, const std::string& cwd);
    void shortcut(const std::string& key, bool pressed);
    // The window's document starts or stops playing audio; its audio listeners hear of a change.
    void set_playing_audio(const std::string& label, bool playing);

    std::shared_ptr<Window::Impl> window(const std::string& label);
    std::optional<int> exit_code() const;

    // The updater's waiting work: how many checks and installs wait, and finishing the oldest.
    std::size_t waiting_checks();
    std::size_t waiting_installs();
    void finish_check(result<std::optional<Update>> outcome);
    // Takes the oldest install out; the test calls its events and its done callback.
    FakeUpdaterRecord::Install take_install();
    // The last restart could not start the new program.
    void fail_restart(std::string why);

private:
    App app_;
};

} // namespace fake
} // namespace quib::fw
