// The Cast commands: device lists for watching windows, and the one Cast session.
#include "cast/discovery.hpp"
#include "cast/session_control.hpp"
#include "common/runtime.hpp"
#include "main/commands/bodies.hpp"

namespace quib::commands {

// Discovery is started under the calling window's label, the same key that
// cast_stop_discovery_body passes to end it. The null answer only says that the start succeeded;
// the channel is handed on to discovery.
Answer cast_devices_body(const Call& call, const Args& args) {
    auto& cast = call.app.state<Cast>();
    if (auto started = cast::start_cast_discovery(cast, call.app.runtime().io(), call.window.label(),
                                                  args.get<fw::Channel>(0));
        !started)
        return tl::unexpected(started.error());
    return Json(nullptr);
}

// Stops by label, so a window can name only itself here, and the page gets null in any case.
Answer cast_stop_discovery_body(const Call& call, const Args&) {
    cast::stop_cast_discovery(call.app.state<Cast>(), call.window.label());
    return Json(nullptr);
}

// Takes no label, unlike discovery: the single session is stopped whichever window asks.
Answer cast_disconnect_body(const Call& call, const Args&) {
    cast::stop_cast_session(call.app.state<Cast>());
    return Json(nullptr);
}

// The responder moves into the callback because this body returns without an answer; the call
// stays open until the callback runs.
void cast_connect_body(const Call& call, const Args& args, fw::Responder responder) {
    cast::connect_cast(call.app.state<Cast>(), call.app.runtime().io(), args.get<std::string>(0),
                       args.get<fw::Channel>(1),
                       [responder = std::move(responder)](const result<nlohmann::ordered_json>& answer) {
                           if (answer)
                               responder.resolve(*answer);
                           else
                               responder.reject(answer.error().message);
                       });
}

// Success carries no data, so the page receives null and not a reply to its message.
void cast_send_body(const Call& call, const Args& args, fw::Responder responder) {
    cast::send_to_cast(call.app.state<Cast>(), args.get<std::string>(0),
                       [responder = std::move(responder)](const result<void>& queued) {
                           if (queued)
                               responder.resolve(nullptr);
                           else
                               responder.reject(queued.error().message);
                       });
}

} // namespace quib::commands
