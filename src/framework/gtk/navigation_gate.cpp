// The program's end of the navigation gate: the web process asks, before a main frame's document
// request leaves, whether the window may show the address, and cancels the request on "refuse".
// WebKitGTK's own decisions come too late for this (the navigation action does not say which frame
// navigates, the response arrives after the request was sent), so without the gate a form posted to
// another site would reach it from inside the program.
//
// The gate is a Unix socket file in a directory of its own that only this user may enter, served on
// the main loop: the answer comes from the window's navigation handler, which runs on the main thread
// only. A file, not a name in the abstract namespace: WebKit's web-process sandbox has a network
// namespace of its own, and the directory is mounted into it. A peer is answered only when it runs as
// this user and its first line is this run's secret, which the program hands to its own web
// processes alone; the peer's process is not looked at, as a sandboxed web process is a child of the
// sandbox, not of the program.
#include "framework/gtk/navigation_gate.hpp"

#include "framework/gtk/navigation_gate_wire.hpp"
#include "framework/gtk/window_parts.hpp"
#include "framework/shared/single_instance.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <glib-unix.h>
#include <list>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quib::fw::gtk {

namespace wire = navigation_gate;

struct NavigationGate {
    struct Peer {
        NavigationGate* gate = nullptr;
        int fd = -1;
        guint source = 0;
        guint deadline = 0;
        bool proven = false;
        std::string pending;

        ~Peer() {
            if (source)
                g_source_remove(source);
            if (deadline)
                g_source_remove(deadline);
            if (fd >= 0)
                ::close(fd);
        }
    };

    NavigationAnswer answer;
    NavigationGateLimits limits;
    std::filesystem::path directory;
    std::filesystem::path socket;
    std::string secret;
    int listener = -1;
    guint source = 0;
    guint resume = 0;
    // In order of arrival, so the oldest unproven peer is the first one found.
    std::list<Peer> peers;

    ~NavigationGate() {
        peers.clear();
        if (source)
            g_source_remove(source);
        if (resume)
            g_source_remove(resume);
        if (listener >= 0)
            ::close(listener);
        if (!socket.empty())
            ::unlink(socket.c_str());
        if (!directory.empty())
            ::rmdir(directory.c_str());
    }

    void drop(Peer* peer) {
        peers.remove_if([peer](const Peer& p) { return &p == peer; });
    }

    std::size_t count(bool proven) const {
        std::size_t n = 0;
        for (const auto& p : peers)
            n += p.proven == proven;
        return n;
    }
};

namespace {

constexpr std::string_view directory_prefix = "quib-gate-";

std::string errno_text(const std::string& what) {
    return "navigation gate: " + what + ": " + std::strerror(errno);
}

[[nodiscard]] result<std::string> random_secret() {
    unsigned char bytes[32];
    for (std::size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno_text("no random bytes"));
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xf]);
    }
    return text;
}

// Compares in time that does not depend on where the texts differ.
bool same_secret(std::string_view shown, std::string_view secret) {
    if (shown.size() != secret.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        diff |= static_cast<unsigned char>(shown[i] ^ secret[i]);
    return diff == 0;
}

// The program ends without tidying up, so the directories of earlier runs are removed here: each
// names the process that made it, and goes once that process is gone.
void remove_ended_runs(const std::filesystem::path& parent) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(directory_prefix))
            continue;
        const std::string_view rest = std::string_view(name).substr(directory_prefix.size());
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (parsed != std::errc() || pid <= 0 || end == rest.data() + rest.size() || *end != '-')
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        ::unlink((entry.path() / "socket").c_str());
        ::rmdir(entry.path().c_str());
    }
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// One question: "<page id> <address>". A question without a page is not the program's to refuse.
std::string_view reply_to(const NavigationGate& gate, std::string_view question) {
    const auto space = question.find(' ');
    std::uint64_t page = 0;
    if (space == std::string_view::npos || space == 0)
        return wire::allow;
    const auto [end, parsed] = std::from_chars(question.data(), question.data() + space, page);
    if (parsed != std::errc() || end != question.data() + space)
        return wire::allow;
    return gate.answer(page, std::string(question.substr(space + 1))) ? wire::allow : wire::refuse;
}

// Answers are a few bytes to a peer that waits for them: one that cannot take them is gone.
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

// Reads what the peer sent and answers every whole line; false when the peer is to be dropped.
bool take(NavigationGate::Peer& peer) {
    NavigationGate& gate = *peer.gate;
    char buffer[4096];
    ssize_t n;
    do
        n = ::recv(peer.fd, buffer, sizeof buffer, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return true;
    if (n <= 0)
        return false;
    peer.pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = peer.pending.find('\n')) != std::string::npos) {
        const std::string line = peer.pending.substr(0, end);
        peer.pending.erase(0, end + 1);
        if (!peer.proven) {
            if (!same_secret(line, gate.secret) || gate.count(true) >= gate.limits.max_peers)
                return false;
            peer.proven = true;
            if (peer.deadline)
                g_source_remove(peer.deadline);
            peer.deadline = 0;
            continue;
        }
        if (!write_all(peer.fd, std::string(reply_to(gate, line)) + "\n"))
            return false;
    }
    const std::size_t limit = peer.proven ? wire::max_line : gate.secret.size();
    return peer.pending.size() <= limit;
}

gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* peer = static_cast<NavigationGate::Peer*>(data);
    if (take(*peer))
        return G_SOURCE_CONTINUE;
    peer->source = 0; // removed by returning G_SOURCE_REMOVE
    peer->gate->drop(peer);
    return G_SOURCE_REMOVE;
}

gboolean on_handshake_timeout(gpointer data) {
    auto* peer = static_cast<NavigationGate::Peer*>(data);
    peer->deadline = 0;
    peer->gate->drop(peer);
    return G_SOURCE_REMOVE;
}

void admit(NavigationGate& gate, int fd) {
    if (!same_user(fd)) {
        ::close(fd);
        return;
    }
    NavigationGate::Peer& peer = gate.peers.emplace_back();
    peer.gate = &gate;
    peer.fd = fd;
    // The program's web processes send the secret with the connection, so they are proven here
    // and never count among the connections that wait.
    if (!take(peer)) {
        gate.drop(&peer);
        return;
    }
    if (!peer.proven) {
        if (gate.count(false) > gate.limits.max_unproven) {
            auto oldest =
                std::find_if(gate.peers.begin(), gate.peers.end(), [](const auto& p) { return !p.proven; });
            const bool newest = &*oldest == &peer;
            gate.drop(&*oldest);
            if (newest)
                return;
        }
        peer.deadline = g_timeout_add(gate.limits.handshake_timeout_ms, on_handshake_timeout, &peer);
    }
    peer.source = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, &peer);
}

gboolean on_connection(gint, GIOCondition, gpointer data);

gboolean on_rested(gpointer data) {
    auto& gate = *static_cast<NavigationGate*>(data);
    gate.resume = 0;
    gate.source = g_unix_fd_add(gate.listener, G_IO_IN, on_connection, &gate);
    return G_SOURCE_REMOVE;
}

// The listener takes at most a batch of connections per turn and then rests, so a flood of them gets
// one batch per rest and the loop goes on with its other work. The program's web processes connect
// seldom: a rest delays an answer to them by a moment at most.
gboolean on_connection(gint listener, GIOCondition, gpointer data) {
    auto& gate = *static_cast<NavigationGate*>(data);
    std::size_t taken = 0;
    bool out_of_descriptors = false;
    for (std::size_t tries = 0; tries < gate.limits.accept_batch; ++tries) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            admit(gate, fd);
            ++taken;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // The connection stays queued and the listener readable: rest instead of trying at once.
        out_of_descriptors = errno == EMFILE || errno == ENFILE;
        break;
    }
    if (taken == 0 && !out_of_descriptors)
        return G_SOURCE_CONTINUE;
    gate.source = 0; // removed by returning G_SOURCE_REMOVE
    gate.resume = g_timeout_add(gate.limits.accept_pause_ms, on_rested, &gate);
    return G_SOURCE_REMOVE;
}

std::shared_ptr<Window::Impl> window_of_page(const App::Impl& app, std::uint64_t page) {
    std::lock_guard lock(app.mutex);
    for (const auto& [label, w] : app.windows)
        if (w->view && webkit_web_view_get_page_id(w->view) == page)
            return w;
    return nullptr;
}

} // namespace

[[nodiscard]] result<std::shared_ptr<NavigationGate>>
open_navigation_gate(const std::filesystem::path& parent, NavigationAnswer answer,
                     NavigationGateLimits limits) {
    remove_ended_runs(parent);
    auto gate = std::make_shared<NavigationGate>();
    gate->answer = std::move(answer);
    gate->limits = limits;
    auto secret = random_secret();
    if (!secret)
        return propagate(secret);
    gate->secret = std::move(*secret);

    std::string directory =
        (parent / (std::string(directory_prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(directory.data())) // mode 0700
        return fail(errno_text("cannot create a directory in " + parent.string()));
    gate->directory = directory;
    const std::filesystem::path socket = gate->directory / "socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.native().size() >= sizeof address.sun_path)
        return fail("navigation gate: socket path too long: " + socket.string());
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);

    gate->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (gate->listener < 0)
        return fail(errno_text("cannot create a socket"));
    if (::bind(gate->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(errno_text("cannot bind " + socket.string()));
    gate->socket = socket;
    if (::chmod(socket.c_str(), 0600) != 0 || ::listen(gate->listener, 16) != 0)
        return fail(errno_text("cannot listen on " + socket.string()));
    gate->source = g_unix_fd_add(gate->listener, G_IO_IN, on_connection, gate.get());
    return gate;
}

const std::filesystem::path& navigation_gate_directory(const NavigationGate& gate) {
    return gate.directory;
}

const std::filesystem::path& navigation_gate_socket(const NavigationGate& gate) {
    return gate.socket;
}

const std::string& navigation_gate_secret(const NavigationGate& gate) {
    return gate.secret;
}

std::size_t navigation_gate_peers(const NavigationGate& gate) {
    return gate.peers.size();
}

[[nodiscard]] result<std::shared_ptr<NavigationGate>>
start_navigation_gate(const std::shared_ptr<App::Impl>& app) {
    auto parent = single_instance::socket_directory();
    if (!parent)
        return propagate(parent);
    std::weak_ptr<App::Impl> weak = app;
    // A page the program has no window for (a view of the automation session's own) is not the
    // program's to refuse.
    auto gate = open_navigation_gate(*parent, [weak](std::uint64_t page, const std::string& address) {
        auto app = weak.lock();
        const auto w = app ? window_of_page(*app, page) : nullptr;
        return !w || navigation_allowed(w, address.c_str());
    });
    if (!gate)
        return propagate(gate);
    app->navigation_gate = *gate;
    return *gate;
}

} // namespace quib::fw::gtk
