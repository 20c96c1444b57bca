// Bodies of the commands whose subsystems are not part of the program: they answer "not available"
// after their arguments were decoded, their guards ran and the window checks that belong to the
// body passed.
#include "main/commands/bodies.hpp"

namespace quib::commands {
namespace {

Answer unavailable() {
    return fail(std::string(not_available));
}

} // namespace

Answer tray_state_body(const Call&, const Args&) {
    return unavailable();
}
Answer tray_resize_body(const Call&, const Args&) {
    return unavailable();
}

} // namespace quib::commands
