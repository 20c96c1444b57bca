/*
 * Decides which windows may use which window actions, carries the actions out, and answers the
 * page. The command body decodes the action, checks it against the calling window's label, and
 * then performs it on that same window, so a page cannot act on another window here. Actions that
 * report a state answer a boolean, the others null.
 */
#include "main/commands/bodies.hpp"
#include "main/windows/window_commands.hpp"

namespace quib {
namespace windows {

using commands::WindowAction;

// The main window may do everything and unknown labels nothing. The switch has no default, and a
// value outside the enumeration falls through to the final refusal.
bool window_action_allowed(WindowAction action, std::string_view label) {
    if (label == "main")
        return true;
    if (label != "floating")
        return false;
    switch (action) {
    case WindowAction::drag:
    case WindowAction::toggle_maximize:
    case WindowAction::enter_cinema:
    case WindowAction::exit_cinema:
        return true;
    case WindowAction::minimize:
    case WindowAction::close:
    case WindowAction::is_maximized:
        return false;
    }
    return false;
}

// The outer result carries a failure of the window call; the inner optional tells whether a
// successful action has a value to report.
result<std::optional<bool>> perform_window_action(WindowAction action, const fw::Window& window) {
    using Out = result<std::optional<bool>>;
    const auto nothing = [](const result<void>& done) -> Out {
        if (!done)
            return tl::unexpected(done.error());
        return std::nullopt;
    };
    switch (action) {
    case WindowAction::drag:
        return nothing(window.start_dragging());
    case WindowAction::toggle_maximize: {
        auto maximized = window.is_maximized();
        if (!maximized)
            return tl::unexpected(maximized.error());
        return nothing(*maximized ? window.unmaximize() : window.maximize());
    }
    case WindowAction::enter_cinema: {
        auto fullscreen = window.is_fullscreen();
        if (!fullscreen)
            return tl::unexpected(fullscreen.error());
        // False means the window was fullscreen already and nothing changed; true means this call
        // made it so.
        if (*fullscreen)
            return false;
        if (auto on = window.set_fullscreen(true); !on)
            return tl::unexpected(on.error());
        return true;
    }
    case WindowAction::exit_cinema:
        return nothing(window.set_fullscreen(false));
    case WindowAction::minimize:
        return nothing(window.minimize());
    case WindowAction::close:
        return nothing(window.close());
    case WindowAction::is_maximized: {
        auto maximized = window.is_maximized();
        if (!maximized)
            return tl::unexpected(maximized.error());
        return *maximized;
    }
    }
    return fail("Unknown window action");
}

} // namespace windows

namespace commands {

Answer window_action_body(const Call& call, const Args& args) {
    const auto action = args.get<WindowAction>(0);
    if (!windows::window_action_allowed(action, call.window.label()))
        return fail("Action unavailable for this window");
    auto done = windows::perform_window_action(action, call.window);
    if (!done)
        return tl::unexpected(done.error());
    // The first dereference opens the result, the second the optional, so a false answer reaches
    // the page as false and not as null.
    return *done ? Json(**done) : Json(nullptr);
}

} // namespace commands
} // namespace quib
