// The command `desktop_update`.
#include "main/commands/bodies.hpp"
#include "updates/update_flow.hpp"

namespace quib::commands {

// The responder moves into the callback, so the call stays open after this function returns. It is
// answered when the flow calls back: null on success, otherwise the error's message.
void desktop_update_body(const Call& call, const Args& args, fw::Responder responder) {
    desktop_update_flow(call.app, call.window, args.get<UpdateAction>(0),
                        args.get<std::optional<fw::Channel>>(1),
                        [responder = std::move(responder)](const result<void>& done) {
                            if (done)
                                responder.resolve(nullptr);
                            else
                                responder.reject(done.error().message);
                        });
}

} // namespace quib::commands
