// The one web context that every view shares (one cookie jar, one storage), and WebDriver automation
// for the program started with "--automation".
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/navigation_gate.hpp"
#include "framework/gtk/navigation_gate_wire.hpp"
#include "framework/gtk/window_parts.hpp"

#include <chrono>
#include <cstdio>
#include <glib.h>

#if __has_include("quib/build_config.hpp")
#include "quib/build_config.hpp"
#define QUIB_HAS_BUILD_CONFIG 1
#endif

namespace quib::fw::gtk {
namespace {

constexpr auto automation_window_wait = std::chrono::seconds(20);

// The web-process extension (web_process/), which asks the navigation gate before a top-level
// document request leaves. It lies beside the program in the build tree and under the library
// directory in an installed tree (QUIB_INSTALLED_WEB_EXTENSIONS, relative to the program's folder).
std::optional<std::filesystem::path> web_extensions_directory(const App& app) {
    const auto folder = own_executable(app.config()).parent_path();
    if (folder.empty())
        return std::nullopt;
    std::error_code ec;
    for (const auto& candidate : {folder / "web-extensions", folder / QUIB_INSTALLED_WEB_EXTENSIONS})
        if (std::filesystem::is_directory(candidate, ec))
            return candidate;
    return std::nullopt;
}

// Without the extension (a test program of the backend has none beside it), top-level addresses are
// still decided, at the response. The gate's directory is mounted into WebKit's web-process sandbox,
// where there is one; connecting to a socket needs no write access to the mount.
[[nodiscard]] result<void> load_navigation_gate(const App& app, WebKitWebContext* context) {
    auto directory = web_extensions_directory(app);
    if (!directory)
        return {};
    auto gate = start_navigation_gate(app.impl());
    if (!gate)
        return propagate(gate);
    webkit_web_context_add_path_to_sandbox(context, navigation_gate_directory(**gate).c_str(), TRUE);
    webkit_web_context_set_web_extensions_directory(context, directory->c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context,
        g_variant_new(std::string(navigation_gate::init_data_type).c_str(),
                      navigation_gate_socket(**gate).c_str(), navigation_gate_secret(**gate).c_str()));
    return {};
}

void set_application_info(WebKitAutomationSession* session, const App& app) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    const std::string& name = app.config().product_name;
    webkit_application_info_set_name(info, name.empty() ? "Quib" : name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
#ifdef QUIB_HAS_BUILD_CONFIG
    std::string version(quib::build::version);
    std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro);
#endif
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
}

WebKitWebView* main_view(App::Impl& impl) {
    std::lock_guard lock(impl.mutex);
    auto it = impl.windows.find("main");
    if (it == impl.windows.end() || !it->second->alive.load())
        return nullptr;
    return it->second->view;
}

// WebDriver asks for a browsing context: it gets the program's own main window, never a new one, so
// that what the test drives is what the user sees. The main window is normally built by set-up; when
// set-up has not run yet, or the program runs without a window ("--background"), the main window is
// brought up the way a second launch brings it up, and the loop runs until it exists (bounded).
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    const App& app = *static_cast<App*>(data);
    auto& impl = *app.impl();
    bool asked = false;
    const auto deadline = std::chrono::steady_clock::now() + automation_window_wait;
    while (!main_view(impl) && std::chrono::steady_clock::now() < deadline) {
        if (impl.setup_done && !asked) {
            asked = true;
            if (auto& handler = app.shared()->on_second_instance)
                handler(app, {app.args().empty() ? std::string() : app.args().front()}, std::string());
        }
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(10000);
    }
    return main_view(impl);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const App& app = *static_cast<App*>(data);
    set_application_info(session, app);
    g_signal_connect_data(
        session, "create-web-view", G_CALLBACK(on_create_web_view), new App(app),
        [](gpointer p, GClosure*) { delete static_cast<App*>(p); }, GConnectFlags(0));
}

} // namespace

[[nodiscard]] result<WebKitWebContext*> web_context(const App& app) {
    auto& impl = *app.impl();
    if (impl.web_context)
        return impl.web_context;

    auto data = app.app_data_dir();
    if (!data)
        return propagate(data);
    const auto data_dir = *data / "webview";
    const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / app.config().app_id / "webview";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    // Cookies are kept only in memory unless they are given a file; the service's session must
    // survive a restart like the rest of the site data.
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 (data_dir / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    if (impl.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect_data(
            context, "automation-started", G_CALLBACK(on_automation_started), new App(app),
            [](gpointer p, GClosure*) { delete static_cast<App*>(p); }, GConnectFlags(0));
    }
    impl.website_policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    if (auto gate = load_navigation_gate(app, context); !gate) {
        g_object_unref(context);
        return propagate(gate);
    }
    impl.web_context = context;
    return context;
}

} // namespace quib::fw::gtk
