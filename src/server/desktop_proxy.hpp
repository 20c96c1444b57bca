#pragma once
// The proxy of the user's desktop settings (GLib's proxy resolver: GNOME's settings, libproxy, or
// whatever the desktop provides) for the requests that the proxy environment variables leave open.
// The environment comes first: when it names any proxy variable, libcurl reads it and decides.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quib::server {

// Whether any of the proxy environment variables that libcurl reads is set (even empty).
bool proxy_environment_set();

// libcurl's CURLOPT_PROXY value for one address of GLib's answer: "" for a direct connection, the
// address for an HTTP, HTTPS or SOCKS proxy, none for a kind libcurl cannot use.
std::optional<std::string> curl_proxy_for(std::string_view glib_proxy);

// Asks the desktop's resolver for the proxy of the url, and may block (settings, a PAC script):
// "" for a direct connection, none when the lookup fails.
std::optional<std::string> lookup_desktop_proxy(const std::string& url);

// The desktop's proxy for one url, looked up once at creation and then again in the background
// when a request finds the answer older than REFRESH, so no request waits for a lookup.
class DesktopProxy {
public:
    static constexpr std::chrono::seconds REFRESH{10};

    // None when the environment decides.
    static std::unique_ptr<DesktopProxy> for_url(std::string url);
    ~DesktopProxy();
    DesktopProxy(const DesktopProxy&) = delete;
    DesktopProxy& operator=(const DesktopProxy&) = delete;

    // The latest answer ("" for direct; none when no lookup succeeded: libcurl's own default).
    std::optional<std::string> current();

private:
    explicit DesktopProxy(std::string url);
    void refresh_loop();

    const std::string url_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::string> proxy_;
    std::chrono::steady_clock::time_point looked_up_;
    bool refresh_wanted_ = false;
    bool stopping_ = false;
    std::thread refresher_;
};

} // namespace quib::server
