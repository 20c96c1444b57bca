#include "main/hooks.hpp"

namespace quib {

void stop_cast_discovery(const fw::App&, const std::string&) {}
void forget_update_page(const fw::App&) {}
void sync_app_menu(const fw::App&) {}
void sync_tray(const fw::App&) {}
void on_tray_panel_blur(const fw::App&) {}
void on_tray_panel_destroyed(const fw::App&) {}
result<void> set_tray_enabled(const fw::App&, bool) { return {}; }
void on_menu_event(const fw::App&, const std::string&) {}
bool invoke_handler(fw::InvokeCall&&) { return false; }
void set_idle_memory_target(const fw::Window&, MemoryLevel) {}
void watch_document_audio(const fw::App&, const fw::Window&) {}
void track_main_minimized(const fw::App&, const fw::Window&) {}

const std::string& page_bridge_script() {
    static const std::string script;
    return script;
}

bool on_navigation(const fw::App&, const std::string& url) {
    return url.rfind("http://localhost:3018/", 0) == 0 || url == "about:blank";
}

void on_new_window(const fw::App&, const std::string&) {}

} // namespace quib
