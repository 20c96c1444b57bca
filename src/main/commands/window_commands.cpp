// The window commands: the floating player, the window actions and the window theme.
#include "main/commands/window_commands.hpp"

#include "main/commands/bodies.hpp"
#include "main/constants.hpp"
#include "main/page_events.hpp"
#include "main/player_windows.hpp"

namespace quib {
namespace windows {

namespace {

// Everything but the characters that a path segment carries as themselves; "%" and "/" are
// encoded too, so the id is never read as an escape or as a segment boundary.
bool kept_in_segment(unsigned char c) {
    // Control characters, space, DEL and the bytes of non-ASCII characters.
    if (c >= 0x80 || c <= 0x20 || c == 0x7F)
        return false;
    switch (c) {
    case '"':
    case '#':
    case '%':
    case '/':
    case '<':
    case '>':
    case '?':
    case '`':
    case '{':
    case '}':
    case '\\': // a segment boundary in http addresses, like "/"
        return false;
    default:
        return true;
    }
}

// Works byte by byte: "a b/é" in UTF-8 becomes "a%20b%2F%C3%A9". The loop variable is unsigned so
// that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
std::string encode_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (kept_in_segment(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Looks for the window and builds it in one step on the event-loop thread, so that two calls (or
// the main window's own opening) never race to build the same label.
[[nodiscard]] result<std::optional<fw::Window>> build_if_missing(const fw::App& app, const std::string& label,
                                                                 const std::string& route) {
    // Three outcomes: nullopt when the window already existed, a window when this call built it,
    // an error when building failed. The closure writes here by reference, so run_on_main must not
    // return before it has run.
    result<std::optional<fw::Window>> out = std::nullopt;
    app.run_on_main([&] {
        if (app.get_window(label))
            return;
        auto built = build_player_window(app, label, route);
        if (built)
            out = std::optional<fw::Window>(*built);
        else
            out = propagate(built);
    });
    return out;
}

// A window built here opens at the room's path and just needs showing; an existing one is sent to
// the full address instead.
[[nodiscard]] result<void> open_floating(const fw::App& app, const std::optional<std::string>& room_id) {
    if (!room_id)
        return fail("Room required");
    auto address = floating_address(*room_id);
    if (!address)
        return propagate(address);
    auto built = build_if_missing(app, "floating", address->path);
    if (!built)
        return propagate(built);
    if (*built) {
        (void)(*built)->show();
        return {};
    }
    // Looked up again because the window may have closed since the check on the event loop.
    auto floating = app.get_window("floating");
    if (!floating)
        return fail("the window is closed");
    if (auto navigated = floating->navigate(address->serialize()); !navigated)
        return navigated;
    // Brought up but not focused: the user stays where they were.
    (void)floating->unminimize();
    (void)floating->show();
    return {};
}

// With no floating window there is nothing to close, and that counts as success.
[[nodiscard]] result<void> close_floating(const fw::App& app) {
    if (auto floating = app.get_window("floating"))
        return floating->close();
    return {};
}

// The room comes from the caller's current address, not from an argument. The main window is built
// or raised first, so a failure on the way returns before the floating window is closed.
[[nodiscard]] result<void> return_to_main(const fw::App& app, const fw::Window& caller) {
    auto url = caller.url();
    if (!url)
        return propagate(url);
    auto parsed = fw::parse_url(*url);
    if (!parsed)
        return propagate(parsed);
    const std::string& path = parsed->path;

    auto built = build_if_missing(app, "main", path);
    if (!built)
        return propagate(built);
    if (!*built) {
        auto main = app.get_window("main");
        if (!main)
            return fail("the window is closed");
        (void)main->unminimize();
        if (auto shown = main->show(); !shown)
            return shown;
        if (auto focused = main->set_focus(); !focused)
            return focused;
        // A new main page opens at the route itself; an existing one is told where to go.
        const auto first = path.find_first_not_of('/');
        // Leading slashes are dropped: "/abc" sends "room:abc", and "/" alone sends "room:".
        dispatch_page_command(*main, "room:" + (first == std::string::npos ? "" : path.substr(first)));
    }

    // The floating window goes away whichever window asked; when the main window called, it is
    // looked up by label. A failed close does not fail the command.
    if (caller.label() == "floating")
        (void)caller.close();
    else
        (void)close_floating(app);
    return {};
}

} // namespace

[[nodiscard]] result<fw::Url> floating_address(std::string_view room_id) {
    return fw::parse_url(std::string(LOCAL_ORIGIN) + "/" + encode_segment(room_id));
}

using commands::WindowAction;

// The main window may do everything, the floating one just the actions listed as true, and other
// labels nothing.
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

// The inner optional is the answer for the page: enter_cinema and is_maximized give a boolean, the
// other actions give nullopt, which the command turns into null.
[[nodiscard]] result<std::optional<bool>> perform_window_action(WindowAction action,
                                                                const fw::Window& window) {
    using Out = result<std::optional<bool>>;
    const auto nothing = [](const result<void>& done) -> Out {
        if (!done)
            return propagate(done);
        return std::nullopt;
    };
    switch (action) {
    case WindowAction::drag:
        return nothing(window.start_dragging());
    case WindowAction::toggle_maximize: {
        auto maximized = window.is_maximized();
        if (!maximized)
            return propagate(maximized);
        return nothing(*maximized ? window.unmaximize() : window.maximize());
    }
    case WindowAction::enter_cinema: {
        auto fullscreen = window.is_fullscreen();
        if (!fullscreen)
            return propagate(fullscreen);
        // False means that the window was already fullscreen, true that this call switched it, so
        // the caller can tell whether the change was its own.
        if (*fullscreen)
            return false;
        if (auto on = window.set_fullscreen(true); !on)
            return propagate(on);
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
            return propagate(maximized);
        return *maximized;
    }
    }
    return fail("Unknown window action");
}

// The second argument of toggle sets the class instead of flipping it, so running the script twice
// is harmless. For dark it turns "dark" on and "theme-light" off.
std::string tray_theme_script(bool dark) {
    const std::string on = dark ? "true" : "false";
    const std::string off = dark ? "false" : "true";
    return "document.documentElement.classList.toggle('dark'," + on +
           ");document.documentElement.classList.toggle('theme-light'," + off + ");";
}

} // namespace windows

namespace commands {

// The room id matters to "open" alone; the other actions ignore it.
Answer floating_body(const Call& call, const Args& args) {
    const auto& action = args.get<std::string>(0);
    const auto& room_id = args.get<std::optional<std::string>>(1);
    result<void> done;
    if (action == "open")
        done = windows::open_floating(call.app, room_id);
    else if (action == "close")
        done = windows::close_floating(call.app);
    else if (action == "return")
        done = windows::return_to_main(call.app, call.window);
    else
        return fail("Unknown floating action");
    if (!done)
        return propagate(done);
    return Json(nullptr);
}

Answer window_action_body(const Call& call, const Args& args) {
    const auto action = args.get<WindowAction>(0);
    if (!windows::window_action_allowed(action, call.window.label()))
        return fail("Action unavailable for this window");
    auto done = windows::perform_window_action(action, call.window);
    if (!done)
        return propagate(done);
    // Tests whether there is a value, not the value itself, so a false result reaches the page as
    // false and not as null.
    return *done ? Json(**done) : Json(nullptr);
}

Answer window_theme_body(const Call& call, const Args& args) {
    const bool dark = args.get<bool>(0);
    if (call.window.label() == "main") {
        (void)call.window.set_background_color(dark ? windows::dark_background : windows::light_background);
        // The tray panel has no page of its own that knows the theme: it follows the main page.
        if (auto tray = call.app.get_window("tray")) {
            (void)tray->set_theme(dark);
            (void)tray->eval(windows::tray_theme_script(dark));
        }
    }
    // Applies to the calling window whatever its label, and its failure is the one that rejects
    // the call; the results of the background and tray steps above are ignored.
    if (auto themed = call.window.set_theme(dark); !themed)
        return propagate(themed);
    return Json(nullptr);
}

} // namespace commands
} // namespace quib
