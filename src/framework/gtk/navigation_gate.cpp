// The program's end of the navigation gate: the web process asks, before a main frame's document
// request leaves, whether the window may show the address, and cancels the request on "refuse".
// WebKitGTK's own decisions come too late for this (the navigation action does not say which frame
// navigates, the response arrives after the request was sent), so without the gate a form posted to
// another site would reach it from inside the program.
//
// The gate is a Unix socket in the abstract namespace, served on the main loop: the answer comes
// from the window's navigation handler, which runs on the main thread only. Only processes of this
// user may ask.
#include "framework/gtk/navigation_gate_wire.hpp"
#include "framework/gtk/window_parts.hpp"

#include <cerrno>
#include <cstring>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quib::fw::gtk {

struct NavigationGate {
    struct Peer {
        NavigationGate* gate = nullptr;
        int fd = -1;
        guint source = 0;
        std::string pending;
    };

    std::weak_ptr<App::Impl> app;
    std::string name;
    int listener = -1;
    guint source = 0;
    std::vector<std::unique_ptr<Peer>> peers;

    ~NavigationGate() {
        for (auto& peer : peers)
            close_peer(*peer);
        if (source)
            g_source_remove(source);
        if (listener >= 0)
            ::close(listener);
    }

    static void close_peer(Peer& peer) {
        if (peer.source)
            g_source_remove(peer.source);
        if (peer.fd >= 0)
            ::close(peer.fd);
        peer.source = 0;
        peer.fd = -1;
    }

    void drop(Peer* peer) {
        close_peer(*peer);
        std::erase_if(peers, [peer](const auto& p) { return p.get() == peer; });
    }
};

namespace {

sockaddr_un abstract_address(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace: no file to create or remove.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

std::shared_ptr<Window::Impl> window_of_page(const App::Impl& app, std::uint64_t page) {
    std::lock_guard lock(app.mutex);
    for (const auto& [label, w] : app.windows)
        if (w->view && webkit_web_view_get_page_id(w->view) == page)
            return w;
    return nullptr;
}

// One question: "<page id> <address>". A page the program has no window for (a view of the
// automation session's own) is not the program's to refuse.
std::string_view answer(const App::Impl& app, std::string_view question) {
    const auto space = question.find(' ');
    if (space == std::string_view::npos || space == 0)
        return navigation_gate::allow;
    std::uint64_t page = 0;
    for (char c : question.substr(0, space)) {
        if (c < '0' || c > '9')
            return navigation_gate::allow;
        page = page * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const auto w = window_of_page(app, page);
    if (!w)
        return navigation_gate::allow;
    const std::string address(question.substr(space + 1));
    return navigation_allowed(w, address.c_str()) ? navigation_gate::allow : navigation_gate::refuse;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

gboolean on_question(gint fd, GIOCondition, gpointer data) {
    auto* peer = static_cast<NavigationGate::Peer*>(data);
    NavigationGate& gate = *peer->gate;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return G_SOURCE_CONTINUE;
    auto app = gate.app.lock();
    if (n <= 0 || !app) {
        peer->source = 0; // removed by returning G_SOURCE_REMOVE
        gate.drop(peer);
        return G_SOURCE_REMOVE;
    }
    peer->pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = peer->pending.find('\n')) != std::string::npos) {
        const std::string question = peer->pending.substr(0, end);
        peer->pending.erase(0, end + 1);
        const std::string reply = std::string(answer(*app, question)) + "\n";
        if (!write_all(fd, reply)) {
            peer->source = 0;
            gate.drop(peer);
            return G_SOURCE_REMOVE;
        }
    }
    if (peer->pending.size() > navigation_gate::max_line) {
        peer->source = 0;
        gate.drop(peer);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean on_connection(gint listener, GIOCondition, gpointer data) {
    auto& gate = *static_cast<NavigationGate*>(data);
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return G_SOURCE_CONTINUE;
    if (!same_user(fd)) {
        ::close(fd);
        return G_SOURCE_CONTINUE;
    }
    auto peer = std::make_unique<NavigationGate::Peer>();
    peer->gate = &gate;
    peer->fd = fd;
    peer->source = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_question, peer.get());
    gate.peers.push_back(std::move(peer));
    return G_SOURCE_CONTINUE;
}

} // namespace

[[nodiscard]] result<std::string> start_navigation_gate(const std::shared_ptr<App::Impl>& app) {
    auto gate = std::make_shared<NavigationGate>();
    gate->app = app;
    gchar* random = g_uuid_string_random();
    gate->name = "quib-navigation-" + std::to_string(::getpid()) + "-" + random;
    g_free(random);

    gate->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (gate->listener < 0)
        return fail(std::string("navigation gate: ") + std::strerror(errno));
    socklen_t length = 0;
    const sockaddr_un address = abstract_address(gate->name, length);
    if (::bind(gate->listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(gate->listener, 16) != 0)
        return fail(std::string("navigation gate: ") + std::strerror(errno));
    gate->source = g_unix_fd_add(gate->listener, G_IO_IN, on_connection, gate.get());
    app->navigation_gate = gate;
    return gate->name;
}

} // namespace quib::fw::gtk
