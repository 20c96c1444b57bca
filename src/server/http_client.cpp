#include "server/http_client.hpp"

#include "server/desktop_proxy.hpp"

#include <algorithm>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace quib::server {

namespace {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

constexpr long CONNECT_TIMEOUT_MS = 10'000;
constexpr long POOL_MAX_IDLE = 4;
// Reset handles kept for reuse; more than the pool's connections are seldom in flight at once.
constexpr std::size_t SPARE_EASIES = 8;

using Clock = std::chrono::steady_clock;

std::once_flag curl_global_once;
CURLcode curl_global_result = CURLE_OK;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return low(x) == low(y);
           });
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

struct Transfer {
    Easy easy;
    Slist headers;
    std::shared_ptr<Exchange> exchange;
};

// A socket that libcurl wants watched. The client opens and closes the connections' sockets for
// libcurl, so each one is registered with the reactor once for its whole life, however many requests
// reuse it from the pool. Only touched under the client's lock.
struct SocketWatch {
    explicit SocketWatch(asio::io_context& io) : descriptor(io) {}
    asio::posix::stream_descriptor descriptor;
    curl_socket_t socket = CURL_SOCKET_BAD;
    // Opened by the client for a connection (the descriptor is the socket), or libcurl's own socket
    // watched through a duplicate for as long as libcurl wants it watched.
    bool owned = false;
    int wanted = 0; // CURL_POLL_IN, CURL_POLL_OUT or both; none while the connection idles in the pool
    bool reading = false;
    bool writing = false;
    bool removed = false;
};

struct ClientCore : std::enable_shared_from_this<ClientCore> {
    ClientCore(asio::io_context& io, ClientSettings settings)
        : io(io), settings(std::move(settings)), timer(io), idle_timer(io) {}

    asio::io_context& io;
    const ClientSettings settings;
    std::unique_ptr<DesktopProxy> desktop_proxy;

    // Held for every call into libcurl; libcurl calls back into the exchanges under it.
    std::mutex mutex;
    CURLM* multi = nullptr;
    // libcurl's time-out. A wait is re-armed only when the time-out moves earlier: a later or
    // dropped one is looked at when the wait ends, so most changes cost no cancelled wait.
    asio::steady_timer timer;
    std::optional<Clock::time_point> timeout_at;
    std::optional<Clock::time_point> timer_armed_at;
    // libcurl asked for its time-out to run at once: done as soon as the current call returns.
    bool timeout_due = false;
    std::unordered_map<Exchange*, std::unique_ptr<Transfer>> transfers;
    std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets;
    // Handles of finished transfers, reset, for the next requests: a new handle costs more than
    // the request itself on a pooled connection.
    std::vector<Easy> spare_easies;
    // Runs out when the pool has had no transfer for the idle time-out; armed the same lazy way.
    asio::steady_timer idle_timer;
    std::optional<Clock::time_point> idle_since;
    bool idle_timer_armed = false;

    result<void> open_multi();
    void add(const std::shared_ptr<Exchange>& exchange, const UpstreamRequest& request);
    void resume(Exchange& exchange);
    void remove(Exchange* exchange);
    void shut_down();

private:
    // The calls below run under the lock.
    void add_locked(const std::shared_ptr<Exchange>& exchange, const UpstreamRequest& request);
    void remove_locked(Exchange* exchange);
    void act(curl_socket_t socket, int events);
    void settle();
    void finish(CURL* easy, CURLcode code);
    void watch(const std::shared_ptr<SocketWatch>& watch);
    void on_ready(const std::shared_ptr<SocketWatch>& watch, int event, error_code ec);
    void arm_timer(Clock::time_point at);
    void on_timer_end();
    void pool_may_idle();
    void arm_idle_timer(Clock::time_point at);
    void close_multi();
    CURL* take_easy();
    void recycle(Easy easy);
    static void unwatch(SocketWatch& watch);
    static int on_socket(CURL*, curl_socket_t socket, int what, void* core, void* watch);
    static int on_timer(CURLM*, long timeout_ms, void* core);
    static curl_socket_t open_socket(void* core, curlsocktype purpose, curl_sockaddr* address);
    static int close_socket(void* core, curl_socket_t socket);
};

struct ExchangeCallbacks {
    static std::size_t header(char* data, std::size_t size, std::size_t count, void* user) {
        auto& ex = *static_cast<Exchange*>(user);
        const std::size_t length = size * count;
        std::unique_lock lock(ex.mutex_);
        if (ex.cancelled_)
            return 0;
        if (ex.head_arrived_)
            return length; // trailers of a chunked body
        std::string_view line(data, length);
        const bool bare_line_feed = line.ends_with('\n') && !line.ends_with("\r\n");
        if (line.starts_with("HTTP/")) {
            // Every status line starts a new head: 1xx heads (103 Early Hints) are dropped whole.
            ex.building_ = {};
            ex.in_head_ = true;
            auto space = line.find(' ');
            if (space != std::string_view::npos && line.size() >= space + 4) {
                unsigned status = 0;
                for (char c : line.substr(space + 1, 3))
                    status = c >= '0' && c <= '9' ? status * 10 + static_cast<unsigned>(c - '0') : 0;
                ex.building_.status = status;
            }
            ex.building_.bare_line_feed = bare_line_feed;
            return length;
        }
        ex.building_.bare_line_feed = ex.building_.bare_line_feed || bare_line_feed;
        auto content = trim_ows(line);
        if (content.empty()) {
            if (ex.in_head_ && ex.building_.status >= 200) {
                ex.head_ = std::move(ex.building_);
                ex.head_arrived_ = true;
                ex.wake_locked(lock);
            }
            ex.in_head_ = false;
            return length;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !ex.building_.headers.empty()) {
            ex.building_.headers.back().second.append(" ").append(content);
            return length;
        }
        auto colon = content.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return length;
        ex.building_.headers.emplace_back(std::string(content.substr(0, colon)),
                                          std::string(trim_ows(content.substr(colon + 1))));
        return length;
    }

    static std::size_t body(char* data, std::size_t size, std::size_t count, void* user) {
        auto& ex = *static_cast<Exchange*>(user);
        const std::size_t length = size * count;
        std::unique_lock lock(ex.mutex_);
        if (ex.cancelled_)
            return 0;
        if (ex.body_.size() >= Exchange::HIGH_WATER) {
            ex.recv_paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        ex.body_.append(data, length);
        ex.wake_locked(lock);
        return length;
    }

    static std::size_t upload(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto& ex = *static_cast<Exchange*>(user);
        const std::size_t room = size * count;
        std::unique_lock lock(ex.mutex_);
        if (ex.cancelled_)
            return CURL_READFUNC_ABORT;
        if (ex.upload_.empty()) {
            if (ex.upload_end_)
                return 0;
            ex.send_paused_ = true;
            return CURL_READFUNC_PAUSE;
        }
        const std::size_t n = std::min(room, ex.upload_.size());
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes, not a string
        std::memcpy(buffer, ex.upload_.data(), n);
        ex.upload_.erase(0, n);
        if (ex.upload_waiting_ && ex.upload_.size() < Exchange::HIGH_WATER) {
            ex.upload_waiting_ = false;
            ex.wake_locked(lock);
        }
        return n;
    }

    // The certificates of the extra CA file join the store that libcurl filled from the system's
    // bundle (CURLOPT_CAINFO would replace that bundle). The file is read for each new connection,
    // so a CA that the stand-in service makes afresh is picked up without a restart.
    static CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
        const auto& path = static_cast<ClientCore*>(user)->settings.extra_ca_file;
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
        if (BIO* bio = BIO_new_file(path.c_str(), "r")) {
            while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(store, cert);
                X509_free(cert);
            }
            BIO_free(bio);
        }
        // The end of the file and an already present certificate both leave an error queued.
        ERR_clear_error();
        return CURLE_OK;
    }
};

Exchange::Exchange(std::shared_ptr<ClientCore> core, std::function<void()> wake)
    : core_(std::move(core)), wake_(std::move(wake)) {}

void Exchange::wake_locked(std::unique_lock<std::mutex>&) {
    // One wake at a time: the connection reads everything that is new when it gets to it.
    if (wake_posted_ || !wake_)
        return;
    wake_posted_ = true;
    wake_();
}

bool Exchange::take_resume_locked() {
    if (resume_asked_)
        return false;
    resume_asked_ = true;
    return true;
}

void Exchange::acknowledge_wake() {
    std::lock_guard lock(mutex_);
    wake_posted_ = false;
}

std::optional<UpstreamHead> Exchange::take_head() {
    std::lock_guard lock(mutex_);
    return std::exchange(head_, std::nullopt);
}

bool Exchange::take_body(std::string& out) {
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        if (body_.empty())
            return false;
        out.swap(body_);
        body_.clear();
        resume = recv_paused_ && take_resume_locked();
    }
    if (resume)
        core_->resume(*this);
    return true;
}

std::optional<bool> Exchange::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool Exchange::malformed() {
    std::lock_guard lock(mutex_);
    return malformed_;
}

bool Exchange::push_upload(std::string_view data) {
    bool resume = false;
    bool room = false;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return false;
        upload_.append(data);
        resume = send_paused_ && take_resume_locked();
        room = upload_.size() < HIGH_WATER;
        upload_waiting_ = !room;
    }
    if (resume)
        core_->resume(*this);
    return room;
}

void Exchange::end_upload() {
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        upload_end_ = true;
        resume = send_paused_ && take_resume_locked();
    }
    if (resume)
        core_->resume(*this);
}

bool Exchange::upload_has_room() {
    std::lock_guard lock(mutex_);
    return upload_.size() < HIGH_WATER;
}

void Exchange::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        wake_ = nullptr;
        if (finished_)
            return;
    }
    core_->remove(this);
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
    std::lock_guard lock(mutex);
    add_locked(exchange, request);
    settle();
}

void ClientCore::remove(Exchange* exchange) {
    std::lock_guard lock(mutex);
    remove_locked(exchange);
    settle();
}

// libcurl runs its time-outs and the sockets' news here; what it finished is handed out after.
void ClientCore::act(curl_socket_t socket, int events) {
    if (!multi)
        return;
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    settle();
}

void ClientCore::settle() {
    if (!multi)
        return;
    while (timeout_due) {
        timeout_due = false;
        int running = 0;
        curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE)
            finish(message->easy_handle, message->data.result);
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
        std::lock_guard lock(self->mutex);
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

int ClientCore::on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
    auto& core = *static_cast<ClientCore*>(user);
    auto known = core.sockets.find(socket);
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
    if (watch->wanted & CURL_POLL_OUT)
        arm(watch->writing, asio::posix::stream_descriptor::wait_write, CURL_CSELECT_OUT);
}

void ClientCore::on_ready(const std::shared_ptr<SocketWatch>& watch, int event, error_code ec) {
    std::lock_guard lock(mutex);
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

// Idle pooled connections are closed on time: libcurl itself looks at their age only when a
// request wants a connection, so once no transfer is left for the idle time-out, the pool goes.
// (While an event stream runs, a connection left idle beside it goes at the next request.)
void ClientCore::pool_may_idle() {
    if (!transfers.empty())
        return;
    idle_since = Clock::now();
    if (!idle_timer_armed)
        arm_idle_timer(*idle_since + settings.pool_idle_timeout);
}

void ClientCore::arm_idle_timer(Clock::time_point at) {
    idle_timer_armed = true;
    idle_timer.expires_at(at);
    idle_timer.async_wait([weak = weak_from_this()](error_code ec) {
        auto self = weak.lock();
        if (!self)
            return;
        std::lock_guard lock(self->mutex);
        self->idle_timer_armed = false;
        if (ec || !self->idle_since || !self->transfers.empty() || !self->multi)
            return;
        // Idle again since the wait began: the time-out counts from the last transfer.
        if (const auto due = *self->idle_since + self->settings.pool_idle_timeout; due > Clock::now())
            return self->arm_idle_timer(due);
        self->idle_since.reset();
        self->close_multi();
        if (!self->open_multi())
            self->multi = nullptr;
    });
}

void ClientCore::shut_down() {
    std::lock_guard lock(mutex);
    for (auto& [_, transfer] : transfers)
        curl_multi_remove_handle(multi, transfer->easy.get());
    transfers.clear();
    close_multi();
    spare_easies.clear();
    idle_since.reset();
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
}

void ClientCore::add_locked(const std::shared_ptr<Exchange>& exchange, const UpstreamRequest& request) {
    idle_since.reset();
    auto transfer = std::make_unique<Transfer>();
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
        if (desktop_proxy && request.url.starts_with(settings.service_origin + "/"))
            if (auto proxy = desktop_proxy->current())
                set(CURLOPT_PROXY, proxy->c_str());
        if (!settings.extra_ca_file.empty()) {
            set(CURLOPT_SSL_CTX_FUNCTION, &ExchangeCallbacks::add_extra_ca);
            set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
        }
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

void ClientCore::resume(Exchange& ex) {
    std::lock_guard lock(mutex);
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
    remove_locked(exchange.get());
}

result<std::shared_ptr<HttpClient>> HttpClient::create(asio::io_context& io, ClientSettings settings) {
    std::call_once(curl_global_once, [] { curl_global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (curl_global_result != CURLE_OK)
        return fail(curl_easy_strerror(curl_global_result));

    auto core = std::make_shared<ClientCore>(io, std::move(settings));
    if (!core->settings.service_origin.empty())
        core->desktop_proxy = DesktopProxy::for_url(core->settings.service_origin + "/");
    if (auto opened = core->open_multi(); !opened)
        return propagate(opened);
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(core)));
}

HttpClient::HttpClient(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}

// Transfers still open end here; their exchanges then only report that they never finished.
HttpClient::~HttpClient() {
    core_->shut_down();
}

std::shared_ptr<Exchange> HttpClient::start(const UpstreamRequest& request, std::function<void()> wake) {
    auto exchange = std::make_shared<Exchange>(core_, std::move(wake));
    core_->add(exchange, request);
    return exchange;
}

} // namespace quib::server
