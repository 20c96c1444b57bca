/*
 * Finds the desktop's proxy for one url and keeps the answer fresh without holding up callers. The
 * constructor does the first lookup itself, then a thread sleeps until current() notices that the
 * answer is old. The mutex guards the answer, its time and both flags, but is not held during a
 * lookup, which may block.
 */
#include "server/desktop_proxy.hpp"

#include <array>
#include <cstdlib>
#include <gio/gio.h>

namespace quib::server {

bool proxy_environment_set() {
    static constexpr std::array NAMES{"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                      "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    for (const char* name : NAMES)
        if (std::getenv(name) != nullptr)
            return true;
    return false;
}

std::optional<std::string> curl_proxy_for(std::string_view glib_proxy) {
    if (glib_proxy == "direct://")
        return std::string();
    // GLib's "socks" tries SOCKS 5 first.
    if (glib_proxy.starts_with("socks://"))
        return "socks5://" + std::string(glib_proxy.substr(8));
    for (std::string_view scheme :
         {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"})
        if (glib_proxy.starts_with(scheme) && glib_proxy.size() > scheme.size())
            return std::string(glib_proxy);
    return std::nullopt;
}

std::optional<std::string> lookup_desktop_proxy(const std::string& url) {
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
    if (!proxies) {
        // A failed lookup returns null and sets the error, which has to be freed here.
        g_clear_error(&error);
        return std::nullopt;
    }
    std::optional<std::string> chosen;
    // The first address that libcurl can use wins. It is copied out, so the list can be freed
    // afterwards.
    for (gchar** p = proxies; *p && !chosen; ++p)
        chosen = curl_proxy_for(*p);
    g_strfreev(proxies);
    return chosen;
}

std::unique_ptr<DesktopProxy> DesktopProxy::for_url(std::string url) {
    if (proxy_environment_set())
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<DesktopProxy>(new DesktopProxy(std::move(url)));
}

// The initialisers run in the order of the members' declaration; the thread is declared last, so
// it starts when everything it uses is ready.
DesktopProxy::DesktopProxy(std::string url)
    : url_(std::move(url)), proxy_(lookup_desktop_proxy(url_)), looked_up_(std::chrono::steady_clock::now()),
      refresher_([this] { refresh_loop(); }) {}

DesktopProxy::~DesktopProxy() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // If a lookup is running, this waits for it to finish.
    refresher_.join();
}

std::optional<std::string> DesktopProxy::current() {
    std::lock_guard lock(mutex_);
    // The flag stays set until the lookup ends, so requests arriving meanwhile start no second one
    // and get the old answer.
    if (!refresh_wanted_ && std::chrono::steady_clock::now() - looked_up_ >= REFRESH) {
        refresh_wanted_ = true;
        wake_.notify_all();
    }
    return proxy_;
}

void DesktopProxy::refresh_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || refresh_wanted_; });
        if (stopping_)
            return;
        lock.unlock();
        auto proxy = lookup_desktop_proxy(url_);
        lock.lock();
        // A failed lookup keeps the previous answer, yet the time below still moves on, so the
        // next try waits for REFRESH again.
        if (proxy)
            proxy_ = std::move(proxy);
        looked_up_ = std::chrono::steady_clock::now();
        refresh_wanted_ = false;
    }
}

} // namespace quib::server
