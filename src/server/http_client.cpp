#include "server/http_client.hpp"

#include "server/client_core.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace quib::server {

namespace {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

constexpr long CONNECT_TIMEOUT_MS = 10'000;
constexpr long POOL_MAX_IDLE = 4;
// Reset handles kept for reuse; more than the pool's connections are seldom in flight at once.
constexpr std::size_t SPARE_EASIES = 8;

std::once_flag curl_global_once;
CURLcode curl_global_result = CURLE_OK;

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return low(x) == low(y);
           });
}

// Whether the environment may send requests through a proxy (no_proxy alone sends none there).
bool environment_names_a_proxy() {
    static constexpr std::array NAMES{"http_proxy",  "HTTP_PROXY", "https_proxy",
                                      "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    return std::any_of(NAMES.begin(), NAMES.end(), [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    });
}

} // namespace

// Every connection shares the one store, read once (libcurl would read its bundle again for each).
// A connection that reads ahead takes in all that waits in the socket at once, rather than each
// record's header and rest apart; what it holds beyond the record read is handed on by settle().
CURLcode ClientCore::use_trust_store(CURL*, void* ssl_ctx, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    auto* context = static_cast<SSL_CTX*>(ssl_ctx);
    {
        std::lock_guard lock(transfer.core->trust->mutex);
        if (X509_STORE* store = transfer.core->trust->store.current())
            SSL_CTX_set1_cert_store(context, store);
    }
    if (transfer.read_ahead)
        SSL_CTX_set_read_ahead(context, 1);
    return CURLE_OK;
}

result<void> ClientCore::open_multi() {
    multi = curl_multi_init();
    if (!multi)
        return fail("Unable to create the HTTP client");
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, POOL_MAX_IDLE);
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &ClientCore::on_socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, static_cast<void*>(this));
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &ClientCore::on_timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, static_cast<void*>(this));
    return {};
}

void ClientCore::add(const std::shared_ptr<Exchange>& exchange, const UpstreamRequest& request) {
    asio::dispatch(io, [self = shared_from_this(), exchange, request] {
        self->add_locked(exchange, request);
        self->settle();
        self->hand_news(false);
    });
}

void ClientCore::remove(std::shared_ptr<Exchange> exchange) {
    asio::dispatch(io, [self = shared_from_this(), exchange = std::move(exchange)] {
        self->remove_locked(exchange.get());
        self->settle();
        self->hand_news(false);
    });
}

// libcurl runs its time-outs and the sockets' news here; what it finished is handed out after,
// to the connections directly, as this runs on a socket's or a timer's news, never inside a
// connection's own call.
void ClientCore::act(curl_socket_t socket, int events) {
    if (!multi)
        return;
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    settle();
    hand_news(true);
}

// The connections hear of their exchanges' news once libcurl's work is done: directly when the core
// works on a socket's or a timer's news, otherwise (inside one of the connections' calls) as a task
// of its own. News that comes while the connections are being told is told in the same loop.
void ClientCore::hand_news(bool direct) {
    if (handing_news)
        return;
    if (!direct) {
        for (auto& exchange : std::exchange(woken, {}))
            asio::defer(io, [exchange = std::move(exchange)] { exchange->deliver_wake(); });
        return;
    }
    handing_news = true;
    while (!woken.empty())
        for (auto& exchange : std::exchange(woken, {}))
            exchange->deliver_wake();
    handing_news = false;
}

void ClientCore::settle() {
    if (!multi)
        return;
    // Bounds the work of one call; what is left runs as a task of its own.
    constexpr int MAX_ROUNDS = 64;
    for (int round = 0;; ++round) {
        while (timeout_due) {
            timeout_due = false;
            int running = 0;
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE)
                finish(message->easy_handle, message->data.result);
        if (!multi)
            return;
        const auto waiting = read_ahead_waiting();
        if (!waiting)
            return;
        if (round == MAX_ROUNDS) {
            asio::post(io, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->settle();
                    self->hand_news(true);
                }
            });
            return;
        }
        int running = 0;
        curl_multi_socket_action(multi, *waiting, CURL_CSELECT_IN, &running);
    }
}

// libcurl looks for more to read only in the socket and in the record that it is reading: records
// that the TLS layer read ahead wait unseen, as no socket event comes for bytes no longer in the
// socket. This finds a connection holding some, unless nothing came of handing them over last time
// (the rest of a record is still on its way; its bytes make the socket readable again).
std::optional<curl_socket_t> ClientCore::read_ahead_waiting() {
    for (auto& [exchange, transfer] : transfers) {
        {
            std::lock_guard lock(exchange->mutex_);
            if (exchange->recv_paused_)
                continue;
        }
        CURL* easy = transfer->easy.get();
        curl_tlssessioninfo* tls = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) != CURLE_OK || !tls ||
            tls->backend != CURLSSLBACKEND_OPENSSL || !tls->internals)
            continue;
        auto* ssl = static_cast<SSL*>(tls->internals);
        if (SSL_get_read_ahead(ssl) == 0 || SSL_has_pending(ssl) == 0)
            continue;
        curl_off_t body = 0;
        long head = 0;
        if (transfer->socket == CURL_SOCKET_BAD ||
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &head) != CURLE_OK)
            continue;
        const curl_off_t arrived = body + head;
        if (transfer->read_ahead_tried_at == arrived)
            continue;
        transfer->read_ahead_tried_at = arrived;
        return transfer->socket;
    }
    return std::nullopt;
}

int ClientCore::on_timer(CURLM*, long timeout_ms, void* user) {
    auto& core = *static_cast<ClientCore*>(user);
    if (timeout_ms < 0) {
        core.timeout_at.reset();
        return 0;
    }
    // No call into libcurl from inside its own call: a time-out due now runs as soon as it returns.
    if (timeout_ms == 0) {
        core.timeout_at.reset();
        core.timeout_due = true;
        return 0;
    }
    core.timeout_at = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (!core.timer_armed_at || *core.timer_armed_at > *core.timeout_at)
        core.arm_timer(*core.timeout_at);
    return 0;
}

void ClientCore::arm_timer(Clock::time_point at) {
    timer_armed_at = at;
    timer.expires_at(at);
    timer.async_wait([weak = weak_from_this(), at](error_code ec) {
        auto self = weak.lock();
        if (!self)
            return;
        // A wait replaced by an earlier one: the newer wait is the one armed.
        if (ec || self->timer_armed_at != at)
            return;
        self->timer_armed_at.reset();
        self->on_timer_end();
    });
}

void ClientCore::on_timer_end() {
    if (!timeout_at)
        return;
    if (*timeout_at > Clock::now())
        return arm_timer(*timeout_at);
    timeout_at.reset();
    act(CURL_SOCKET_TIMEOUT, 0);
}

int ClientCore::on_socket(CURL* easy, curl_socket_t socket, int what, void* user, void*) {
    auto& core = *static_cast<ClientCore*>(user);
    auto known = core.sockets.find(socket);
    // The connection that a transfer reads from (libcurl tells it only once the transfer is done).
    if (what != CURL_POLL_REMOVE && known != core.sockets.end() && known->second->owned) {
        void* p = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_PRIVATE, &p) == CURLE_OK && p)
            static_cast<Transfer*>(p)->socket = socket;
    }
    if (what == CURL_POLL_REMOVE) {
        if (known == core.sockets.end())
            return 0;
        // A connection back in the pool is not waited on; a wait still out finds nothing wanted and
        // ends, or serves the connection's next request.
        known->second->wanted = 0;
        if (!known->second->owned) {
            unwatch(*known->second);
            core.sockets.erase(known);
        }
        return 0;
    }
    std::shared_ptr<SocketWatch> watch;
    if (known != core.sockets.end()) {
        watch = known->second;
    } else {
        // A socket of libcurl's own (the name resolver's wake-up): watched through a descriptor of
        // ours for the same socket, as libcurl keeps and closes its own.
        const int own = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return -1;
        watch = std::make_shared<SocketWatch>(core.io);
        error_code ec;
        watch->descriptor.assign(own, ec);
        if (ec) {
            ::close(own);
            return -1;
        }
        watch->socket = socket;
        core.sockets.emplace(socket, watch);
    }
    watch->wanted = what & (CURL_POLL_IN | CURL_POLL_OUT);
    watch->idle_since.reset();
    core.watch(watch);
    return 0;
}

curl_socket_t ClientCore::open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& core = *static_cast<ClientCore*>(user);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    auto watch = std::make_shared<SocketWatch>(core.io);
    error_code ec;
    watch->descriptor.assign(fd, ec);
    if (ec) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    watch->socket = fd;
    watch->owned = true;
    core.sockets[fd] = std::move(watch);
    return fd;
}

int ClientCore::close_socket(void* user, curl_socket_t socket) {
    auto& core = *static_cast<ClientCore*>(user);
    auto known = core.sockets.find(socket);
    if (known == core.sockets.end())
        return ::close(socket);
    unwatch(*known->second);
    core.sockets.erase(known);
    return 0;
}

void ClientCore::watch(const std::shared_ptr<SocketWatch>& watch) {
    // Once waited on for writing, a descriptor stays registered for it, and every wait re-armed
    // after that finds it writable at once and wakes the worker for nothing: a connection that only
    // reads from now on (its requests are written straight away) is registered anew without it.
    if (watch->write_registered && !(watch->wanted & CURL_POLL_OUT) && !watch->reading && !watch->writing) {
        watch->write_registered = false;
        error_code ec;
        const int fd = watch->descriptor.release();
        watch->descriptor.assign(fd, ec);
        // Still libcurl's connection, closed by unwatch; the waits below fail at once, and so does
        // its transfer.
        if (ec)
            watch->unregistered = fd;
    }
    auto arm = [&](bool& pending, asio::posix::stream_descriptor::wait_type type, int event) {
        if (pending)
            return;
        pending = true;
        watch->descriptor.async_wait(type, [weak = weak_from_this(), watch, event](error_code ec) {
            if (auto self = weak.lock())
                self->on_ready(watch, event, ec);
        });
    };
    if (watch->wanted & CURL_POLL_IN)
        arm(watch->reading, asio::posix::stream_descriptor::wait_read, CURL_CSELECT_IN);
    if (watch->wanted & CURL_POLL_OUT) {
        watch->write_registered = true;
        arm(watch->writing, asio::posix::stream_descriptor::wait_write, CURL_CSELECT_OUT);
    }
}

void ClientCore::on_ready(const std::shared_ptr<SocketWatch>& watch, int event, error_code ec) {
    (event == CURL_CSELECT_IN ? watch->reading : watch->writing) = false;
    if (watch->removed || ec == asio::error::operation_aborted)
        return;
    // A socket that libcurl stopped waiting on (a paused transfer) is left alone until it asks again.
    const int wanted = event == CURL_CSELECT_IN ? CURL_POLL_IN : CURL_POLL_OUT;
    if (!(watch->wanted & wanted))
        return;
    act(watch->socket, ec ? CURL_CSELECT_ERR : event);
    if (!watch->removed)
        this->watch(watch);
}

// Idle pooled connections are closed on time, though libcurl itself looks at their age only when
// a request wants a connection: once no transfer is left for the idle time-out, the whole pool goes
// with the multi handle; beside transfers that go on (an event stream), each connection idle for
// that long is cut off (retire), and libcurl lets it go when it next looks at its pool.
void ClientCore::pool_may_idle() {
    if (transfers.empty())
        idle_since = Clock::now();
    if (auto due = next_idle_due(); due && (!idle_timer_armed_at || *idle_timer_armed_at > *due))
        arm_idle_timer(*due);
}

std::optional<Clock::time_point> ClientCore::next_idle_due() const {
    std::optional<Clock::time_point> due;
    auto consider = [&](Clock::time_point since) {
        if (const auto at = since + settings.pool_idle_timeout; !due || at < *due)
            due = at;
    };
    if (transfers.empty() && idle_since)
        consider(*idle_since);
    for (const auto& [_, watch] : sockets)
        if (watch->idle_since)
            consider(*watch->idle_since);
    return due;
}

void ClientCore::arm_idle_timer(Clock::time_point at) {
    idle_timer_armed_at = at;
    idle_timer.expires_at(at);
    idle_timer.async_wait([weak = weak_from_this(), at](error_code ec) {
        auto self = weak.lock();
        if (!self)
            return;
        // A wait replaced by an earlier one: the newer wait is the one armed.
        if (ec || self->idle_timer_armed_at != at)
            return;
        self->idle_timer_armed_at.reset();
        self->sweep_idle();
        if (auto due = self->next_idle_due())
            self->arm_idle_timer(*due);
    });
}

void ClientCore::sweep_idle() {
    if (!multi)
        return;
    const auto now = Clock::now();
    if (transfers.empty() && idle_since && *idle_since + settings.pool_idle_timeout <= now) {
        idle_since.reset();
        close_multi();
        if (!open_multi())
            multi = nullptr;
        return;
    }
    for (auto& [_, watch] : sockets)
        if (watch->idle_since && *watch->idle_since + settings.pool_idle_timeout <= now)
            retire(*watch);
}

// The connection to the service closes now, while the descriptor that libcurl knows stays valid: it
// becomes one end of a socket pair whose other end has stopped sending, so libcurl finds the
// connection ended when it next looks at the pool, and what it writes while closing goes nowhere.
void ClientCore::retire(SocketWatch& watch) {
    watch.idle_since.reset();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    ::shutdown(pair[1], SHUT_WR);
    if (::dup3(pair[0], watch.socket, O_CLOEXEC) < 0) {
        ::close(pair[1]);
        pair[1] = -1;
    }
    ::close(pair[0]);
    watch.stand_in = pair[1];
}

// Runs when the last owner lets go of the client, which is once the runtime has stopped: nothing
// runs on the core's thread any more.
void ClientCore::shut_down() {
    woken.clear();
    for (auto& [_, transfer] : transfers)
        curl_multi_remove_handle(multi, transfer->easy.get());
    transfers.clear();
    close_multi();
    spare_easies.clear();
    idle_since.reset();
    idle_timer_armed_at.reset();
    idle_timer.cancel();
}

// Closes every pooled connection with the multi handle.
void ClientCore::close_multi() {
    if (multi)
        curl_multi_cleanup(multi);
    multi = nullptr;
    // libcurl closed its connections through close_socket; what is left was never its own.
    for (auto& [_, watch] : sockets)
        unwatch(*watch);
    sockets.clear();
    timer.cancel();
    timer_armed_at.reset();
    timeout_at.reset();
    timeout_due = false;
}

CURL* ClientCore::take_easy() {
    if (spare_easies.empty())
        return curl_easy_init();
    CURL* easy = spare_easies.back().release();
    spare_easies.pop_back();
    return easy;
}

void ClientCore::recycle(Easy easy) {
    if (!easy || spare_easies.size() >= SPARE_EASIES)
        return;
    curl_easy_reset(easy.get());
    spare_easies.push_back(std::move(easy));
}

void ClientCore::unwatch(SocketWatch& watch) {
    watch.removed = true;
    error_code ignored;
    watch.descriptor.close(ignored);
    if (watch.unregistered >= 0)
        ::close(std::exchange(watch.unregistered, -1));
    if (watch.stand_in >= 0)
        ::close(std::exchange(watch.stand_in, -1));
}

void ClientCore::add_locked(const std::shared_ptr<Exchange>& exchange, const UpstreamRequest& request) {
    idle_since.reset();
    auto transfer = std::make_unique<Transfer>();
    transfer->core = this;
    transfer->easy.reset(take_easy());
    transfer->exchange = exchange;
    CURL* e = transfer->easy.get();
    bool ok = e != nullptr;

    bool has_expect = false;
    for (const auto& [name, value] : request.headers) {
        has_expect = has_expect || iequals_ascii(name, "expect");
        // "Name;" is libcurl's way of sending a header with an empty value; "Name:" would remove it.
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        curl_slist* grown = curl_slist_append(transfer->headers.get(), line.c_str());
        if (!grown)
            ok = false;
        else
            transfer->headers.release(), transfer->headers.reset(grown);
    }
    // libcurl would add "Expect: 100-continue" to larger uploads and hold the body back for a second.
    if (!has_expect) {
        curl_slist* grown = curl_slist_append(transfer->headers.get(), "Expect:");
        if (!grown)
            ok = false;
        else
            transfer->headers.release(), transfer->headers.reset(grown);
    }

    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK;
    };
    if (ok) {
        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_PRIVATE, static_cast<void*>(transfer.get()));
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS);
        set(CURLOPT_MAXAGE_CONN,
            std::max(
                1L,
                static_cast<long>(
                    std::chrono::duration_cast<std::chrono::seconds>(settings.pool_idle_timeout).count())));
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        set(CURLOPT_PATH_AS_IS, 1L);
        // A proxy's own "200 Connection established" head is not the service's answer.
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_OPENSOCKETFUNCTION, &ClientCore::open_socket);
        set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
        set(CURLOPT_CLOSESOCKETFUNCTION, &ClientCore::close_socket);
        set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
        set(CURLOPT_HEADERFUNCTION, &ExchangeCallbacks::header);
        set(CURLOPT_HEADERDATA, static_cast<void*>(exchange.get()));
        set(CURLOPT_WRITEFUNCTION, &ExchangeCallbacks::body);
        set(CURLOPT_WRITEDATA, static_cast<void*>(exchange.get()));
        if (request.head)
            set(CURLOPT_NOBODY, 1L);
        else if (request.method != "GET")
            set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.upload != UploadMode::none) {
            set(CURLOPT_UPLOAD, 1L);
            set(CURLOPT_READFUNCTION, &ExchangeCallbacks::upload);
            set(CURLOPT_READDATA, static_cast<void*>(exchange.get()));
            if (request.upload == UploadMode::sized)
                set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.content_length));
        }
        set(CURLOPT_HTTPHEADER, transfer->headers.get());
        transfer->read_ahead = !environment_proxy;
        if (desktop_proxy && request.url.starts_with(settings.service_origin) &&
            request.url.size() > settings.service_origin.size() &&
            request.url[settings.service_origin.size()] == '/')
            if (auto proxy = desktop_proxy->current()) {
                set(CURLOPT_PROXY, proxy->c_str());
                transfer->read_ahead = transfer->read_ahead && proxy->empty();
            }
        // libcurl reads no bundle of its own; the store comes in through the callback. libcurl's own
        // cache of stores would put the first connection's store back in place of the current one.
        for (auto option : {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH})
            set(option, static_cast<const char*>(nullptr));
        set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
        set(CURLOPT_SSL_CTX_FUNCTION, &ClientCore::use_trust_store);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(transfer.get()));
    }
    if (ok && multi && curl_multi_add_handle(multi, e) == CURLM_OK) {
        transfers.emplace(exchange.get(), std::move(transfer));
        return;
    }
    std::unique_lock lock(exchange->mutex_);
    exchange->finished_ = false;
    exchange->wake_locked(lock);
    lock.unlock();
    pool_may_idle();
}

void ClientCore::resume(std::shared_ptr<Exchange> exchange) {
    asio::dispatch(io, [self = shared_from_this(), exchange = std::move(exchange)] {
        self->resume_transfer(*exchange);
    });
}

void ClientCore::resume_transfer(Exchange& ex) {
    auto it = transfers.find(&ex);
    int mask = 0;
    {
        std::lock_guard exchange_lock(ex.mutex_);
        ex.resume_asked_ = false;
        if (it == transfers.end())
            return;
        if (ex.recv_paused_ && ex.body_.size() < Exchange::HIGH_WATER)
            ex.recv_paused_ = false;
        if (ex.send_paused_ && (!ex.upload_.empty() || ex.upload_end_))
            ex.send_paused_ = false;
        mask = (ex.recv_paused_ ? CURLPAUSE_RECV : 0) | (ex.send_paused_ ? CURLPAUSE_SEND : 0);
    }
    // Unpausing may deliver held-back bytes at once, through the callbacks that take the exchange's
    // lock.
    curl_easy_pause(it->second->easy.get(), mask);
    settle();
    hand_news(false);
}

void ClientCore::remove_locked(Exchange* ex) {
    auto it = transfers.find(ex);
    if (it == transfers.end())
        return;
    if (multi)
        curl_multi_remove_handle(multi, it->second->easy.get());
    recycle(std::move(it->second->easy));
    transfers.erase(it);
    pool_may_idle();
}

void ClientCore::finish(CURL* easy, CURLcode code) {
    void* p = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &p);
    auto* transfer = static_cast<Transfer*>(p);
    auto exchange = transfer->exchange;
    {
        std::unique_lock lock(exchange->mutex_);
        exchange->finished_ = code == CURLE_OK && exchange->head_arrived_;
        // libcurl refuses some heads itself (a NUL in a field, a broken status line): the service
        // was reached, but its answer cannot be passed on.
        exchange->malformed_ = code == CURLE_WEIRD_SERVER_REPLY && !exchange->head_arrived_;
        exchange->wake_locked(lock);
    }
    // The connection goes back to the pool (unless libcurl closes it, and with it its watch).
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        if (auto known = sockets.find(socket); known != sockets.end() && known->second->owned)
            known->second->idle_since = Clock::now();
    remove_locked(exchange.get());
}

result<std::shared_ptr<HttpClient>> HttpClient::create(asio::io_context& io, const ClientSettings& settings) {
    return create(std::vector<asio::io_context*>{&io}, settings);
}

result<std::shared_ptr<HttpClient>> HttpClient::create(const std::vector<asio::io_context*>& ios,
                                                       const ClientSettings& settings) {
    std::call_once(curl_global_once, [] { curl_global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (curl_global_result != CURLE_OK)
        return fail(curl_easy_strerror(curl_global_result));
    if (ios.empty())
        return fail("Unable to create the HTTP client");

    auto trust = std::make_shared<SharedTrust>(settings.system_ca_file, settings.extra_ca_file);
    std::shared_ptr<DesktopProxy> desktop_proxy;
    const bool environment_proxy = environment_names_a_proxy();
    if (!settings.service_origin.empty())
        desktop_proxy = DesktopProxy::for_url(settings.service_origin + "/");
    std::vector<std::shared_ptr<ClientCore>> cores;
    for (auto* io : ios) {
        auto core = std::make_shared<ClientCore>(*io, settings);
        core->trust = trust;
        core->desktop_proxy = desktop_proxy;
        core->environment_proxy = environment_proxy;
        if (auto opened = core->open_multi(); !opened) {
            for (auto& made : cores)
                made->shut_down();
            return propagate(opened);
        }
        cores.push_back(std::move(core));
    }
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(cores)));
}

HttpClient::HttpClient(std::vector<std::shared_ptr<ClientCore>> cores) : cores_(std::move(cores)) {}

// Transfers still open end here; their exchanges then only report that they never finished.
HttpClient::~HttpClient() {
    for (auto& core : cores_)
        core->shut_down();
}

std::shared_ptr<Exchange> HttpClient::start(const UpstreamRequest& request, std::function<void()> wake) {
    // The core of the caller's own thread, so that the exchange never leaves it.
    auto* core = &cores_.front();
    for (auto& one : cores_)
        if (one->io.get_executor().running_in_this_thread())
            core = &one;
    auto exchange = std::make_shared<Exchange>(*core, std::move(wake));
    (*core)->add(exchange, request);
    return exchange;
}

} // namespace quib::server
