// The Cast commands: device lists for watching windows, and the one Cast session.
#include "cast/discovery.hpp"
#include "common/runtime.hpp"
#include "main/commands/bodies.hpp"

namespace quib::commands {

Answer cast_devices_body(const Call& call, const Args& args) {
    auto& cast = call.app.state<Cast>();
    if (auto started = cast::start_cast_discovery(cast, call.app.runtime().io(), call.window.label(),
                                                  args.get<fw::Channel>(0));
        !started)
        return tl::unexpected(started.error());
    return Json(nullptr);
}

Answer cast_stop_discovery_body(const Call& call, const Args&) {
    cast::stop_cast_discovery(call.app.state<Cast>(), call.window.label());
    return Json(nullptr);
}

} // namespace quib::commands
