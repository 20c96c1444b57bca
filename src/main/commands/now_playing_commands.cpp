// The commands `now_playing` and `window_idle`.
#include "main/background.hpp"
#include "main/commands/bodies.hpp"
#include "main/now_playing.hpp"

namespace quib::commands {

// Refuses the tray by its label before anything is reported; other labels pass here, so limiting
// them is left to the checks made before the body.
Answer now_playing_body(const Call& call, const Args& args) {
    if (call.window.label() == "tray")
        return fail("The tray does not play");
    report_now_playing(call.app, call.window, args.get<NowPlaying>(0));
    return Json(nullptr);
}

Answer window_idle_body(const Call& call, const Args& args) {
    if (call.window.label() != "main")
        return fail("Expected the main window");
    // True asks for the low memory level and false restores the normal one.
    set_idle_memory_target(call.window, args.get<bool>(0) ? MemoryLevel::low : MemoryLevel::normal);
    return Json(nullptr);
}

} // namespace quib::commands
