#include "server/http_client.hpp"

#include "server/desktop_proxy.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quib::server {

namespace {

constexpr long CONNECT_TIMEOUT_MS = 10'000;
constexpr long POOL_IDLE_TIMEOUT_S = 30;
constexpr long POOL_MAX_IDLE = 4;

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

struct Command {
    enum Kind { add, resume, cancel } kind;
    std::shared_ptr<Exchange> exchange;
    std::optional<UpstreamRequest> request;
};

struct ClientCore {
    ClientSettings settings;
    std::unique_ptr<DesktopProxy> desktop_proxy;
    std::mutex mutex;
    CURLM* multi = nullptr; // cleared under the mutex when the thread ends
    bool stopping = false;
    std::vector<Command> commands;
    std::thread thread;
    // Owned by the client's thread alone.
    std::unordered_map<Exchange*, std::unique_ptr<Transfer>> transfers;

    void post(Command command) {
        std::lock_guard lock(mutex);
        if (!multi || stopping)
            return;
        commands.push_back(std::move(command));
        curl_multi_wakeup(multi);
    }

    void run();
    void apply(Command& command);
    void add(std::shared_ptr<Exchange> exchange, const UpstreamRequest& request);
    void resume(Exchange& exchange);
    void remove(Exchange* exchange);
    void finish(CURL* easy, CURLcode code);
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

void Exchange::ask_resume_locked() {
    if (resume_asked_)
        return;
    resume_asked_ = true;
    core_->post(Command{Command::resume, shared_from_this(), std::nullopt});
}

void Exchange::acknowledge_wake() {
    std::lock_guard lock(mutex_);
    wake_posted_ = false;
}

std::optional<UpstreamHead> Exchange::take_head() {
    std::lock_guard lock(mutex_);
    return std::exchange(head_, std::nullopt);
}

bool Exchange::head_arrived() {
    std::lock_guard lock(mutex_);
    return head_arrived_;
}

bool Exchange::take_body(std::string& out) {
    std::lock_guard lock(mutex_);
    if (body_.empty())
        return false;
    out.swap(body_);
    body_.clear();
    if (recv_paused_)
        ask_resume_locked();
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
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return false;
    upload_.append(data);
    if (send_paused_)
        ask_resume_locked();
    if (upload_.size() < HIGH_WATER)
        return true;
    upload_waiting_ = true;
    return false;
}

void Exchange::end_upload() {
    std::lock_guard lock(mutex_);
    upload_end_ = true;
    if (send_paused_)
        ask_resume_locked();
}

bool Exchange::upload_has_room() {
    std::lock_guard lock(mutex_);
    return upload_.size() < HIGH_WATER;
}

void Exchange::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return;
    cancelled_ = true;
    wake_ = nullptr;
    if (!finished_)
        core_->post(Command{Command::cancel, shared_from_this(), std::nullopt});
}

void ClientCore::run() {
    for (;;) {
        std::vector<Command> batch;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                break;
            batch.swap(commands);
        }
        for (auto& command : batch)
            apply(command);
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE)
                finish(message->easy_handle, message->data.result);
        curl_multi_poll(multi, nullptr, 0, 60'000, nullptr);
    }
    CURLM* ending = nullptr;
    {
        std::lock_guard lock(mutex);
        ending = std::exchange(multi, nullptr);
        commands.clear();
    }
    for (auto& [_, transfer] : transfers)
        curl_multi_remove_handle(ending, transfer->easy.get());
    transfers.clear();
    curl_multi_cleanup(ending);
}

void ClientCore::apply(Command& command) {
    switch (command.kind) {
    case Command::add:
        add(std::move(command.exchange), *command.request);
        break;
    case Command::resume:
        resume(*command.exchange);
        break;
    case Command::cancel:
        remove(command.exchange.get());
        break;
    }
}

void ClientCore::add(std::shared_ptr<Exchange> exchange, const UpstreamRequest& request) {
    {
        std::lock_guard lock(exchange->mutex_);
        if (exchange->cancelled_)
            return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->easy.reset(curl_easy_init());
    transfer->exchange = exchange;
    CURL* e = transfer->easy.get();
    bool ok = e != nullptr;

    bool has_expect = false;
    for (const auto& [name, value] : request.headers) {
        has_expect = has_expect || iequals_ascii(name, "expect");
        // "Name;" is libcurl's way of sending a header with an empty value; "Name:" would remove it.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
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
        set(CURLOPT_MAXAGE_CONN, POOL_IDLE_TIMEOUT_S);
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        set(CURLOPT_PATH_AS_IS, 1L);
        // A proxy's own "200 Connection established" head is not the service's answer.
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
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
    if (ok && curl_multi_add_handle(multi, e) == CURLM_OK) {
        transfers.emplace(exchange.get(), std::move(transfer));
        return;
    }
    std::unique_lock lock(exchange->mutex_);
    exchange->finished_ = false;
    exchange->wake_locked(lock);
}

void ClientCore::resume(Exchange& ex) {
    auto it = transfers.find(&ex);
    int mask = 0;
    {
        std::lock_guard lock(ex.mutex_);
        ex.resume_asked_ = false;
        if (it == transfers.end())
            return;
        if (ex.recv_paused_ && ex.body_.size() < Exchange::HIGH_WATER)
            ex.recv_paused_ = false;
        if (ex.send_paused_ && (!ex.upload_.empty() || ex.upload_end_))
            ex.send_paused_ = false;
        mask = (ex.recv_paused_ ? CURLPAUSE_RECV : 0) | (ex.send_paused_ ? CURLPAUSE_SEND : 0);
    }
    // Unpausing may deliver held-back bytes at once, through the callbacks that take the lock.
    curl_easy_pause(it->second->easy.get(), mask);
}

void ClientCore::remove(Exchange* ex) {
    auto it = transfers.find(ex);
    if (it == transfers.end())
        return;
    curl_multi_remove_handle(multi, it->second->easy.get());
    transfers.erase(it);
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
    remove(exchange.get());
}

result<std::shared_ptr<HttpClient>> HttpClient::create(ClientSettings settings) {
    std::call_once(curl_global_once, [] { curl_global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (curl_global_result != CURLE_OK)
        return fail(curl_easy_strerror(curl_global_result));

    auto core = std::make_shared<ClientCore>();
    core->settings = std::move(settings);
    if (!core->settings.service_origin.empty())
        core->desktop_proxy = DesktopProxy::for_url(core->settings.service_origin + "/");
    core->multi = curl_multi_init();
    if (!core->multi)
        return fail("Unable to create the HTTP client");
    curl_multi_setopt(core->multi, CURLMOPT_MAXCONNECTS, POOL_MAX_IDLE);
    try {
        core->thread = std::thread([core] {
            try {
                core->run();
            } catch (...) {
                // A failure of the client's thread must not end the process; relayed requests then
                // stay unanswered.
            }
        });
    } catch (const std::exception& e) {
        curl_multi_cleanup(core->multi);
        core->multi = nullptr;
        return fail(e.what());
    }
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(core)));
}

HttpClient::HttpClient(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        if (core_->multi)
            curl_multi_wakeup(core_->multi);
    }
    if (core_->thread.get_id() == std::this_thread::get_id())
        core_->thread.detach();
    else if (core_->thread.joinable())
        core_->thread.join();
}

std::shared_ptr<Exchange> HttpClient::start(UpstreamRequest request, std::function<void()> wake) {
    auto exchange = std::make_shared<Exchange>(core_, std::move(wake));
    core_->post(Command{Command::add, exchange, std::move(request)});
    return exchange;
}

} // namespace quib::server
