/*
 * Receives the page's command calls and carries each one from its name to its answer.
 * invoke_handler looks the name up in a static table and runs the command either at once or as a
 * runtime task, as its row says. run_command then parses the payload, decodes the arguments in row
 * order, checks the guard and calls the body, and each failed step rejects the call and ends it.
 * Bodies find their arguments by position, so a row and its body must agree on order and types.
 */
#include "main/commands/command_table.hpp"

#include "common/runtime.hpp"
#include "framework/url.hpp"
#include "main/commands/bodies.hpp"
#include "main/constants.hpp"
#include "main/navigation.hpp"

namespace quib {
namespace commands {
namespace {

using K = ArgKind;
using G = Guard;
using R = Runs;

// Every value other than origin gets the tray check, so a new kind of guard needs its own branch
// here.
[[nodiscard]] result<void> guard(Guard g, const fw::Window& window) {
    return g == Guard::origin ? require_local_origin(window) : require_tray_panel(window);
}

} // namespace

// Built on first use and never changed afterwards, so pointers to its rows stay valid for tasks
// that outlive the call to invoke_handler. The body's type in a row also decides how it answers:
// by its return value or through a responder.
const std::vector<CommandSpec>& command_table() {
    static const std::vector<CommandSpec> table = {
        {"settings", {}, G::origin, R::event_loop, settings_body},
        {"update_settings", {{"patch", K::json_object}}, G::origin, R::event_loop, update_settings_body},
        {"now_playing", {{"state", K::now_playing}}, G::origin, R::event_loop, now_playing_body},
        {"open_external", {{"url", K::text}}, G::origin, R::event_loop, open_external_body},
        {"accessibility", {}, G::origin, R::event_loop, accessibility_body},
        {"window_idle", {{"idle", K::boolean}}, G::origin, R::event_loop, window_idle_body},
        {"install_title_bar", {}, G::origin, R::event_loop, install_title_bar_body},
        {"popup_app_menu",
         {{"x", K::number}, {"y", K::number}},
         G::origin,
         R::event_loop,
         popup_app_menu_body},
        {"tray_state", {{"onState", K::channel}}, G::tray, R::event_loop, tray_state_body},
        {"tray_command", {{"command", K::text}}, G::tray, R::event_loop, tray_command_body},
        {"tray_resize", {{"height", K::number}}, G::tray, R::event_loop, tray_resize_body},
        {"cast_devices", {{"onDevices", K::channel}}, G::origin, R::event_loop, cast_devices_body},
        {"cast_stop_discovery", {}, G::origin, R::event_loop, cast_stop_discovery_body},
        {"cast_disconnect", {}, G::origin, R::event_loop, cast_disconnect_body},
        {"floating", {{"action", K::text}, {"roomId", K::optional_text}}, G::origin, R::task, floating_body},
        {"window_action", {{"action", K::window_action}}, G::origin, R::task, window_action_body},
        {"window_theme", {{"dark", K::boolean}}, G::origin, R::task, window_theme_body},
        {"popup_menu",
         {{"items", K::menu_items}, {"at", K::menu_position}},
         G::origin,
         R::task,
         popup_menu_body},
        {"desktop_update",
         {{"action", K::update_action}, {"onState", K::optional_channel}},
         G::origin,
         R::task,
         desktop_update_body},
        {"cast_connect",
         {{"deviceId", K::text}, {"onEvent", K::channel}},
         G::origin,
         R::task,
         cast_connect_body},
        {"cast_send", {{"message", K::text}}, G::origin, R::task, cast_send_body},
    };
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : command_table())
        if (spec.name == name)
            return &spec;
    return nullptr;
}

// Asks for the window's URL at the time of the check, so a window that has navigated elsewhere is
// judged by its present page. A URL that cannot be parsed is refused like a foreign origin, while
// a failure to get the URL keeps its own error.
[[nodiscard]] result<void> require_local_origin(const fw::Window& window) {
    auto url = window.url();
    if (!url)
        return propagate(url);
    auto parsed = fw::parse_url(*url);
    if (!parsed || parsed->origin() != LOCAL_ORIGIN)
        return fail("Untrusted desktop origin");
    return {};
}

// Both the label and the page must match, so the tray window is refused while it shows another
// page. A URL that cannot be obtained ends in the same refusal.
[[nodiscard]] result<void> require_tray_panel(const fw::Window& window) {
    if (window.label() == "tray")
        if (auto url = window.url(); url && is_tray_page(*url))
            return {};
    return fail("Tray controls are only available to the tray");
}

void run_command(const CommandSpec& spec, const fw::App& app, const fw::InvokeCall& call) {
    const auto& responder = call.responder;
    try {
        auto payload = parse_payload(call.payload_json);
        if (!payload) {
            responder.reject(payload.error().message);
            return;
        }
        const Node root{payload->value, "", *payload};
        std::vector<ArgValue> values;
        // Stops at the first argument that fails. Calling "floating" without its action rejects
        // with "invalid args `action` for command `floating`: command floating missing required
        // key action".
        for (const auto& arg : spec.args) {
            auto value = decode_arg(arg, spec.name, root, call.window);
            if (!value) {
                responder.reject(invalid_args(arg.key, spec.name, value.error().message));
                return;
            }
            values.push_back(std::move(*value));
        }
        // Comes after decoding, so a call with both a bad argument and the wrong window is
        // rejected for the argument. For a task the check happens when the task runs, not when the
        // call arrived.
        if (auto passed = guard(spec.guard, call.window); !passed) {
            responder.reject(passed.error().message);
            return;
        }
        const Args args(std::move(values));
        const Call body_call{app, call.window, spec.name};
        // A deferred body gets its own copy of the responder and may answer after this function
        // has returned, so nothing is resolved here.
        if (const auto* deferred = std::get_if<DeferredBody>(&spec.body)) {
            (*deferred)(body_call, args, responder);
            return;
        }
        auto answer = std::get<Body>(spec.body)(body_call, args);
        if (answer)
            responder.resolve(*answer);
        else
            responder.reject(answer.error().message);
    } catch (...) {
        // A body that throws fails its own call and nothing else.
        responder.reject("Command " + std::string(spec.name) + " failed");
    }
}

} // namespace commands

// False means the call was neither taken nor answered, because the name is unknown or the call has
// no app. True means only that the command was run or queued, even if it is then rejected.
bool invoke_handler(fw::InvokeCall&& call) {
    const auto* spec = commands::find_command(call.command);
    if (!spec || !call.app)
        return false;
    // Copied out first, because the call itself is moved into the task below while the app is
    // still needed to run it.
    const fw::App app = *call.app;
    if (spec->runs == commands::Runs::event_loop) {
        commands::run_command(*spec, app, call);
        return true;
    }
    // The task owns the call and an app handle. It keeps only a pointer to the row, which the
    // static table allows.
    app.runtime().spawn([spec, app, call = std::move(call)] { commands::run_command(*spec, app, call); });
    return true;
}

} // namespace quib
