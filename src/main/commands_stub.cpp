// Page commands, the page bridge and the navigation policy (to be replaced by their modules).
#include "main/hooks.hpp"

namespace quib {

bool invoke_handler(fw::InvokeCall&&) { return false; }

const std::string& page_bridge_script() {
    static const std::string script;
    return script;
}

bool on_navigation(const fw::App&, const std::string& url) {
    return url.rfind("http://localhost:3018/", 0) == 0 || url == "about:blank";
}

void on_new_window(const fw::App&, const std::string&) {}

} // namespace quib
