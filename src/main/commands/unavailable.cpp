// Bodies of the commands whose subsystems are not part of the program: they answer "not available"
// after their arguments were decoded, their guards ran and the window checks that belong to the
// body passed.
#include "main/commands/bodies.hpp"

#include <cmath>

namespace quib::commands {
namespace {

Answer unavailable() {
    return fail(std::string(not_available));
}

} // namespace

Answer install_title_bar_body(const Call& call, const Args&) {
    if (call.window.label() != "main")
        return fail("Title bar requires the main window");
    return unavailable();
}

Answer popup_app_menu_body(const Call& call, const Args& args) {
    if (call.window.label() != "main" || !std::isfinite(args.get<double>(0)) ||
        !std::isfinite(args.get<double>(1)))
        return fail("Expected a position in the main window");
    return unavailable();
}

Answer tray_state_body(const Call&, const Args&) {
    return unavailable();
}
Answer tray_resize_body(const Call&, const Args&) {
    return unavailable();
}
Answer cast_disconnect_body(const Call&, const Args&) {
    return unavailable();
}
Answer cast_connect_body(const Call&, const Args&) {
    return unavailable();
}
Answer cast_send_body(const Call&, const Args&) {
    return unavailable();
}

} // namespace quib::commands
