#include "main/commands/bodies.hpp"
#include "main/windows/window_commands.hpp"

namespace quib {
namespace windows {

std::string tray_theme_script(bool dark) {
    const std::string on = dark ? "true" : "false";
    const std::string off = dark ? "false" : "true";
    return "document.documentElement.classList.toggle('dark'," + on +
           ");document.documentElement.classList.toggle('theme-light'," + off + ");";
}

} // namespace windows

namespace commands {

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
    if (auto themed = call.window.set_theme(dark); !themed)
        return tl::unexpected(themed.error());
    return Json(nullptr);
}

} // namespace commands
} // namespace quib
