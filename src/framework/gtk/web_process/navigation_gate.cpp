// The web-process extension: loaded by every web process of the program, it asks the program's
// navigation gate (../navigation_gate.cpp) about each document request of a main frame before the
// request leaves, and sends the request nowhere when the program refuses the address. Requests of
// embedded frames and subresources are never asked about: frames of other origins must keep loading.
//
// WebKit tells the extension nothing about which frame a request is for; but a main frame's
// provisional load moves the page's address (notify::uri) before its document request is sent, and
// a redirect of that request comes back with the response to the request before it. Both are
// followed per page.
//
// This runs on the web process's main thread, which waits for the answer: the program answers on
// its main loop, and a gate that is gone or slow lets the request go (the program then decides at the
// response, as it does without the extension).
#include "framework/gtk/navigation_gate_wire.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

namespace {

namespace wire = quib::fw::gtk::navigation_gate;

struct Gate {
    std::string name;
    int fd = -1;

    void disconnect() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool connect() {
        if (fd >= 0)
            return true;
        if (name.empty() || name.size() + 1 > sizeof(sockaddr_un::sun_path))
            return false;
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            disconnect();
            return false;
        }
        return true;
    }

    // The program's answer, or none when it cannot be had in time.
    std::optional<bool> ask(guint64 page, const char* uri) {
        const std::string question = std::to_string(page) + " " + uri + "\n";
        if (question.size() > wire::max_line || !connect())
            return std::nullopt;
        for (std::string_view rest = question; !rest.empty();) {
            const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                disconnect();
                return std::nullopt;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        std::string reply;
        const gint64 deadline = g_get_monotonic_time() + gint64{wire::answer_timeout_ms} * 1000;
        while (reply.find('\n') == std::string::npos) {
            const gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
            pollfd readable{fd, POLLIN, 0};
            const int ready = left_ms > 0 ? ::poll(&readable, 1, static_cast<int>(left_ms)) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            char buffer[64];
            const ssize_t n = ready > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
            // A late answer must not be read as the next question's: the connection goes.
            if (n <= 0 || reply.size() > 64) {
                disconnect();
                return std::nullopt;
            }
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        return reply.substr(0, reply.find('\n')) != wire::refuse;
    }
};

Gate gate;

// What the page's main frame is loading: the address its provisional load moved to, not yet
// requested, and the address of its document request in flight.
struct MainFrameLoad {
    std::string announced;
    std::string requested;
};

MainFrameLoad& load_of(WebKitWebPage* page) {
    auto* load = static_cast<MainFrameLoad*>(g_object_get_data(G_OBJECT(page), "quib-main-frame-load"));
    if (!load) {
        load = new MainFrameLoad;
        g_object_set_data_full(G_OBJECT(page), "quib-main-frame-load", load,
                               [](gpointer p) { delete static_cast<MainFrameLoad*>(p); });
    }
    return *load;
}

void on_uri_changed(WebKitWebPage* page, GParamSpec*, gpointer) {
    const char* uri = webkit_web_page_get_uri(page);
    load_of(page).announced = uri ? uri : "";
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                         gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri)
        return FALSE;
    MainFrameLoad& load = load_of(page);
    bool main_document = false;
    if (redirected) {
        const char* from = webkit_uri_response_get_uri(redirected);
        main_document = from && !load.requested.empty() && load.requested == from;
    } else {
        main_document = !load.announced.empty() && load.announced == uri;
    }
    if (!main_document)
        return FALSE;
    load.announced.clear();
    load.requested = uri;
    if (const auto allowed = gate.ask(webkit_web_page_get_id(page), uri); allowed && !*allowed)
        webkit_uri_request_set_uri(request, std::string(wire::refused_address).c_str());
    return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING))
        gate.name = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
