// The commands `install_title_bar` and `popup_app_menu`.
#include "framework/menu.hpp"
#include "main/app_menu.hpp"
#include "main/commands/bodies.hpp"

#include <cmath>

namespace quib::commands {

Answer install_title_bar_body(const Call& call, const Args&) {
    if (call.window.label() != "main")
        return fail("Title bar requires the main window");
    if (auto installed = install_app_menu(call.app, call.window); !installed)
        return tl::unexpected(installed.error());
    if (auto undecorated = call.window.set_decorations(false); !undecorated)
        return tl::unexpected(undecorated.error());
    if (auto shown = call.window.show(); !shown)
        return tl::unexpected(shown.error());
    return Json(nullptr);
}

// Runs on the event-loop thread, which keeps serving events in the menu's own loop while the menu
// is open; the answer goes out once it has closed, and a chosen entry is acted on after that.
Answer popup_app_menu_body(const Call& call, const Args& args) {
    const double x = args.get<double>(0), y = args.get<double>(1);
    if (call.window.label() != "main" || !std::isfinite(x) || !std::isfinite(y))
        return fail("Expected a position in the main window");
    if (!fw::window_menu(call.window))
        return fail("Application menu unavailable");
    if (auto shown = fw::popup_window_menu(call.window, fw::LogicalPosition{x, y}); !shown)
        return tl::unexpected(shown.error());
    return Json(nullptr);
}

} // namespace quib::commands
