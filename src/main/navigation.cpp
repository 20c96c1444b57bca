#include "main/navigation.hpp"

#include "framework/url.hpp"
#include "main/commands/bodies.hpp"
#include "main/constants.hpp"

#include <algorithm>
#include <array>

namespace quib {
namespace {

constexpr std::array<std::string_view, 11> trusted_media_hosts = {
    "youtube.com",    "youtube-nocookie.com", "youtu.be",        "googlevideo.com",
    "google.com",     "gstatic.com",          "doubleclick.net", "googlesyndication.com",
    "soundcloud.com", "sndcdn.com",           "recaptcha.net",
};

// The address of the accessibility page of macOS's privacy settings, which the command hands over
// unchanged on every system.
constexpr std::string_view accessibility_settings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

bool is_web(const fw::Url& url) {
    return url.scheme == "http" || url.scheme == "https";
}

// The window waits for the navigation and new-window handlers' answers, and handing an address to
// the system starts a program: that comes after the answer, on the event loop, any failure ignored.
void open_after_answer(const fw::App& app, const fw::Url& url) {
    app.post([app, text = url.serialize()] { (void)app.opener().open_url(text); });
}

} // namespace

bool is_trusted_media_host(std::string_view host) {
    // Hosts reach this in their ASCII form (the address parser refuses others).
    std::string name(host);
    // Lowers A to Z by hand, so the result does not depend on the process's locale.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::any_of(trusted_media_hosts.begin(), trusted_media_hosts.end(), [&](std::string_view trusted) {
        if (name == trusted)
            return true;
        return name.size() > trusted.size() && name.ends_with(trusted) &&
               name[name.size() - trusted.size() - 1] == '.';
    });
}

bool is_tray_page(std::string_view url) {
    auto parsed = fw::parse_url(url);
    return parsed && parsed->origin() == LOCAL_ORIGIN && parsed->path == "/tray.html";
}

bool navigation_allowed(const fw::App& app, const std::string& url) {
    auto parsed = fw::parse_url(url);
    if (parsed && parsed->origin() == LOCAL_ORIGIN)
        return true;
    if (url == "about:blank")
        return true;
    if (!parsed)
        return false;
    if (parsed->scheme == "https" && parsed->host && is_trusted_media_host(*parsed->host))
        return true;
    if (is_web(*parsed))
        open_after_answer(app, *parsed);
    return false;
}

bool on_navigation(const fw::App& app, const std::string& url) {
    return navigation_allowed(app, url);
}

void on_new_window(const fw::App& app, const std::string& url) {
    // Even the program's own pages: a page never gets a second program window by asking.
    if (auto parsed = fw::parse_url(url); parsed && is_web(*parsed))
        open_after_answer(app, *parsed);
}

[[nodiscard]] result<void> open_external(const fw::App& app, const fw::Window& window,
                                         const std::string& url) {
    // Comes before parsing, so a window that does not pass gets this failure whatever address it
    // sent.
    if (auto trusted = commands::require_local_origin(window); !trusted)
        return trusted;
    auto parsed = fw::parse_url(url);
    if (!parsed)
        return fail("Invalid URL");
    if (parsed->scheme != "http" && parsed->scheme != "https" && parsed->scheme != "mailto")
        return fail("Only web and mail links can be opened");
    // The scheme test above lets the program's own origin through when it is a web address, so it
    // needs this refusal of its own.
    if (parsed->origin() == LOCAL_ORIGIN)
        return fail("Quib links open in Quib");
    return app.opener().open_url(parsed->serialize());
}

[[nodiscard]] result<void> open_https_link(const fw::App& app, const fw::Window& window,
                                           const std::string& url) {
    if (auto trusted = commands::require_local_origin(window); !trusted)
        return trusted;
    auto parsed = fw::parse_url(url);
    if (!parsed)
        return fail("Invalid URL");
    if (parsed->scheme != "https")
        return fail("Only HTTPS links can be opened");
    // The parsed form, as open_external does: what the system gets is what was checked.
    return app.opener().open_url(parsed->serialize());
}

[[nodiscard]] result<void> open_accessibility_settings(const fw::App& app, const fw::Window& window) {
    if (auto trusted = commands::require_local_origin(window); !trusted)
        return trusted;
    // The address is a constant, so there is nothing to parse or check beyond the calling window.
    return app.opener().open_url(std::string(accessibility_settings));
}

namespace commands {

Answer open_external_body(const Call& call, const Args& args) {
    if (auto opened = open_external(call.app, call.window, args.get<std::string>(0)); !opened)
        return propagate(opened);
    return Json(nullptr);
}

Answer accessibility_body(const Call& call, const Args&) {
    if (auto opened = open_accessibility_settings(call.app, call.window); !opened)
        return propagate(opened);
    return Json(nullptr);
}

} // namespace commands
} // namespace quib
