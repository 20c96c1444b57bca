#pragma once
// The GTK backend's records. Only files of src/framework/gtk include this header.
//
// Threads: every GTK and WebKit object below is touched on the main thread only. What other threads
// may read is marked: the window map (behind App::Impl::mutex), a window's `alive` flag and its
// listeners (behind their own lock). Everything else is main-thread state.
#include "framework/app.hpp"
#include "framework/menu.hpp"
#include "framework/shared/single_instance.hpp"
#include "framework/shared/window_state.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <webkit2/webkit2.h>

namespace quib::fw {
namespace gtk {
struct NavigationGate;
}

struct Window::Impl {
    std::weak_ptr<App::Impl> app;
    WindowOptions options;

    std::atomic<bool> alive{true};
    std::mutex listeners_mutex;
    std::vector<WindowEventListener> listeners;

    // Main thread only from here on. The widgets are owned by GTK (the toplevel holds the view).
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkCssProvider* css = nullptr;
    double scale = 1.0;

    // Page loads. `committed_url` is the address of the document on screen: WebKit's own uri already
    // moves to a provisional address that may still be refused or fail.
    std::string committed_url = "about:blank";
    bool provisional = false;
    bool committed_in_load = false;
    std::string refused_url;

    // X11 applies these asynchronously; a request is remembered until the window-state event
    // confirms it, so that a query right after the request tells what was asked.
    bool maximized = false, fullscreen = false, minimized = false;
    std::optional<bool> want_maximized, want_fullscreen, want_minimized;
    std::optional<PhysicalSize> want_size;
    std::optional<PhysicalPosition> want_position;
    bool shadow = true;

    // Last geometry the window system reported, physical pixels.
    std::optional<PhysicalSize> reported_size;
    std::optional<PhysicalPosition> reported_position;

    // What the window-state store records for this window; kept current from window events because
    // the geometry can no longer be asked once the window is being destroyed.
    WindowStateRecord state;

    // The web view's media and engine, main thread. WebKitGTK sets no memory target on a running
    // view, so the level is only recorded.
    std::vector<AudioListener> audio_listeners;
    bool audio_signal_connected = false;
    std::optional<MemoryLevel> memory_level;

    // The window's menu (its shortcuts are attached to this window), main thread.
    std::shared_ptr<WindowMenu::Impl> menu;
    bool menu_bar_hidden = false;
};

struct TrayIcon::Impl {
    std::weak_ptr<App::Impl> app;
    TrayIconOptions options;
    // Main thread only. The icon is put up once the loop is idle (see add_tray_icon); until then it
    // is null and the methods keep what they are given for it.
    GtkStatusIcon* icon = nullptr;
    bool visible = true;

    // Releases the icon on the main thread, which takes it out of the notification area.
    ~Impl();
};

struct App::Impl {
    std::weak_ptr<detail::AppShared> shared;
    std::thread::id main_thread;
    GMainLoop* loop = nullptr;

    // Guards `windows` (read from any thread).
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<Window::Impl>, std::less<>> windows;

    // Main thread only.
    RunEventHandler on_run_event;
    enum class Loop { not_started, running, ended };
    std::atomic<Loop> loop_state{Loop::not_started};
    // Work posted to the loop and not yet run; what is left when the loop ends is dropped unrun, so
    // that nothing waits for it.
    std::mutex posted_mutex;
    std::set<std::function<void()>*> posted;
    int exit_code = 0;
    bool setup_done = false;

    bool automation = false;
    WebKitWebContext* web_context = nullptr;
    WebKitWebsitePolicies* website_policies = nullptr;
    // Answers the web processes' questions on top-level document requests (navigation_gate.cpp).
    std::shared_ptr<gtk::NavigationGate> navigation_gate;

    std::optional<WindowStateStore> window_state;
    std::unique_ptr<SingleInstance> single_instance;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<UrlOpener> opener;

    // The registered tray icons, behind `mutex`.
    std::map<std::string, std::shared_ptr<TrayIcon::Impl>, std::less<>> tray_icons;
};

namespace gtk {

// Hands work to the main loop from any thread, as an idle source (never inline).
void post_idle(std::function<void()> fn);

// The application handle of a backend record; empty when the application is gone.
std::optional<App> app_of(const std::shared_ptr<App::Impl>& impl);

// The program's own path: AppConfig's `executable`, or the running program's.
std::filesystem::path own_executable(const AppConfig& config);

// The shared web context (one for all views: one cookie jar, one storage), made on first use.
[[nodiscard]] result<WebKitWebContext*> web_context(const App& app);

// The record of a GDK monitor, physical pixels; none for no monitor.
std::optional<Monitor> monitor_of(GdkMonitor* monitor);

// Window events (window_events.cpp), main thread.
void emit_window_event(const std::shared_ptr<Window::Impl>& window, const WindowEvent& event);
// Records every live window's state and writes the store (window_restore.cpp); main thread.
void save_window_state(App::Impl& app);

// Sets the icon of every window that has none of its own, from straight (not premultiplied) RGBA
// pixels, row after row; main thread. The hook for an application icon carried by AppConfig.
void set_default_icon(const std::uint8_t* rgba, int width, int height);

// Adds the entries' widgets to the menu shell; the id of the item the user activates goes into
// `chosen`, which must outlive the menu. Main thread.
void fill_menu(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
               std::optional<std::string>* chosen);

// Removes what installers started by earlier runs left in the user's runtime directory, unless they
// still run (gtk/plugin_updater.cpp).
void remove_finished_installers();

// Ends the process at once with the code; nothing is unwound (gtk/app.cpp).
[[noreturn]] void end_process(int code);

// The exit path (gtk/app.cpp), main thread: the run-event handler sees the request; unless it prevents
// it, the loop ends with the code (0 when there is none).
void deliver_exit_request(const App& app, std::optional<int> code);

} // namespace gtk
} // namespace quib::fw
