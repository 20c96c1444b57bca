#pragma once
// Windows with one web view each. A Window is a cheap handle; it stays valid after its window is
// gone (operations then fail). Every operation may be called from any thread: the backend carries
// it to the event-loop thread and waits for the result (inline when already there).
#include "common/result.hpp"
#include "framework/types.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quib::fw {

class App;
class Window;

// Asked before a top-level navigation of the page; false keeps the page where it is.
using NavigationHandler = std::function<bool(const std::string& url)>;
// Told of a page's request for a new window; the framework never opens one.
using NewWindowHandler = std::function<void(const std::string& url)>;
using PageLoadHandler =
    std::function<void(const Window& window, const std::string& url, PageLoadPhase phase)>;
using WindowEventListener = std::function<void(const WindowEvent& event)>;

class Window {
public:
    struct Impl;
    explicit Window(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    const std::string& label() const;
    bool exists() const;

    // The web view's committed page address.
    [[nodiscard]] result<std::string> url() const;
    [[nodiscard]] result<void> navigate(const std::string& url) const;
    // Hands a script to the page; never waits for it to run.
    [[nodiscard]] result<void> eval(const std::string& script) const;

    [[nodiscard]] result<bool> is_visible() const;
    [[nodiscard]] result<void> show() const;
    [[nodiscard]] result<void> hide() const;
    [[nodiscard]] result<void> set_focus() const;
    [[nodiscard]] result<bool> is_focused() const;

    [[nodiscard]] result<bool> is_minimized() const;
    [[nodiscard]] result<void> minimize() const;
    [[nodiscard]] result<void> unminimize() const;
    [[nodiscard]] result<bool> is_maximized() const;
    [[nodiscard]] result<void> maximize() const;
    [[nodiscard]] result<void> unmaximize() const;
    [[nodiscard]] result<bool> is_fullscreen() const;
    [[nodiscard]] result<void> set_fullscreen(bool on) const;
    [[nodiscard]] result<bool> is_decorated() const;
    [[nodiscard]] result<void> set_decorations(bool on) const;
    [[nodiscard]] result<void> set_always_on_top(bool on) const;
    [[nodiscard]] result<void> set_title(const std::string& title) const;

    [[nodiscard]] result<PhysicalSize> inner_size() const;
    [[nodiscard]] result<PhysicalSize> outer_size() const;
    [[nodiscard]] result<PhysicalPosition> outer_position() const;
    [[nodiscard]] result<void> set_inner_size(PhysicalSize size) const;
    [[nodiscard]] result<void> set_outer_position(PhysicalPosition position) const;
    [[nodiscard]] result<double> scale_factor() const;
    [[nodiscard]] result<std::optional<Monitor>> current_monitor() const;

    // Asks the window to close: a close_requested event goes out first and may prevent it.
    [[nodiscard]] result<void> close() const;
    // Destroys the window without asking: at once on the event-loop thread, so that a step running
    // there decides and destroys in one go; handed to that thread from elsewhere.
    [[nodiscard]] result<void> destroy() const;

    // Adds a listener for this window's events (besides the application's window-event handler).
    void listen(WindowEventListener listener) const;

    // The web view's media and engine, for a window that keeps playing in the background.
    enum class MemoryLevel { normal, low };
    using AudioListener = std::function<void()>;
    // Whether the page's document plays audio now.
    [[nodiscard]] result<bool> is_playing_audio() const;
    // Calls the listener on the event-loop thread each time the document starts or stops playing audio,
    // for the web view's life.
    [[nodiscard]] result<void> listen_audio(AudioListener listener) const;
    // Whether the web view counts as shown to its engine, whatever the window itself shows.
    [[nodiscard]] result<void> set_webview_visible(bool visible) const;
    // How much memory the web view's engine should aim to keep.
    [[nodiscard]] result<void> set_memory_level(MemoryLevel level) const;

    const std::shared_ptr<Impl>& impl() const { return impl_; }

    // Starts the system's move of the window under the pointer button that is held down; does
    // nothing once no button is held (the press that asked for it is over).
    [[nodiscard]] result<void> start_dragging() const;
    // The window's and its web view's background colour.
    [[nodiscard]] result<void> set_background_color(Color color) const;
    // The dark or light variant of the window's frame, as far as the platform themes one window.
    [[nodiscard]] result<void> set_theme(bool dark) const;

private:
    std::shared_ptr<Impl> impl_;
};

// Options of a window being built; the backend realises each as close as the platform allows.
struct WindowOptions {
    std::string label;
    std::string url;
    std::string title;
    std::string user_agent;
    std::vector<std::string> initialization_scripts; // main frame, document start, every load
    std::optional<Color> background_color;
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    PageLoadHandler on_page_load;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalPosition> position;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool maximizable = true;
    bool minimizable = true;
    bool resizable = true;
    bool focused = true;
    bool skip_taskbar = false;
    // The window and its web view draw nothing where the page draws nothing (with a clear
    // background colour).
    bool transparent = false;
    // The web view's own menu (back, reload, …) on a right click that the page leaves alone.
    bool default_context_menu = true;
};

} // namespace quib::fw
