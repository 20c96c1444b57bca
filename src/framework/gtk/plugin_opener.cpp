#include "framework/gtk/plugin_opener.hpp"

#include <gio/gio.h>

namespace quib::fw::gtk {

result<void> GioUrlOpener::open_url(const std::string& url) {
    if (url.empty())
        return fail("no address to open");
    GError* error = nullptr;
    // GIO starts the handler and returns; it never goes through a shell and never waits for it.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string message = error && error->message ? error->message : "cannot open " + url;
        g_clear_error(&error);
        return fail(std::move(message));
    }
    return {};
}

} // namespace quib::fw::gtk
