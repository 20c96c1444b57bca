#pragma once
// The one HTTP client of the server: a libcurl multi handle driven on the async runtime itself
// (libcurl's socket interface), with the connection pool shared by every relayed request. libcurl
// runs on whichever worker thread has news for it, one at a time under the client's lock, so a
// request leaves and an answer reaches its page without a hand-over to another thread. Bodies
// stream both ways with back-pressure: a transfer pauses when the page has not yet taken what
// arrived, or has not yet sent what the service should get.
#include "common/result.hpp"
#include "server/relay.hpp"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quib::server {

struct ClientCore;

struct ClientSettings {
    std::string extra_ca_file; // trusted besides the system store; empty for none
    // The origin whose proxy the desktop's settings decide when the environment names none
    // (requests elsewhere follow the environment alone); empty for none.
    std::string service_origin;
    // How long a pooled connection may stay idle before it is closed.
    std::chrono::milliseconds pool_idle_timeout = std::chrono::seconds(30);
};

// One request in flight, shared by the client and the connection that asked for it. The
// connection's side is every public method; each may be called from any thread, but never from
// inside `wake`.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    // How much may wait in either direction before the producing side pauses.
    static constexpr std::size_t HIGH_WATER = std::size_t{256} * 1024;

    Exchange(std::shared_ptr<ClientCore> core, std::function<void()> wake);

    // Called first by the connection when it handles a wake; news after this call wakes it again.
    void acknowledge_wake();
    // The service's final head, once (later calls give none).
    std::optional<UpstreamHead> take_head();
    // Moves the body bytes that arrived into `out` (replacing its content); false when none waited.
    bool take_body(std::string& out);
    // None while the transfer runs; then whether it ended cleanly.
    std::optional<bool> finished();
    // Whether the transfer ended on a head that libcurl refused to read (the service was reached).
    bool malformed();
    // Queues request body bytes; false once the queue is at HIGH_WATER (wait for a wake).
    bool push_upload(std::string_view data);
    // No more request body bytes follow.
    void end_upload();
    bool upload_has_room();

    // Drops the transfer; no wake follows.
    void cancel();

private:
    friend struct ClientCore;
    friend struct ExchangeCallbacks;
    void wake_locked(std::unique_lock<std::mutex>& lock);
    // Whether the transfer should be asked to resume (at most one request outstanding); the caller
    // asks once it has let go of the lock, as libcurl may call back into the exchange at once.
    bool take_resume_locked();

    std::shared_ptr<ClientCore> core_;
    std::mutex mutex_;
    std::function<void()> wake_;
    bool wake_posted_ = false;

    // The head as the service writes it: reset by every status line, complete at its blank line.
    UpstreamHead building_;
    bool in_head_ = false;
    std::optional<UpstreamHead> head_;
    bool head_arrived_ = false;

    std::string body_;
    bool recv_paused_ = false;

    std::string upload_;
    bool upload_end_ = false;
    bool send_paused_ = false;
    bool upload_waiting_ = false;

    bool resume_asked_ = false;
    std::optional<bool> finished_;
    bool malformed_ = false;
    bool cancelled_ = false;
};

class HttpClient {
public:
    // Builds the client on the runtime's io_context; the process-wide TLS set-up happens on first use.
    [[nodiscard]] static result<std::shared_ptr<HttpClient>> create(boost::asio::io_context& io,
                                                                    ClientSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request at once, on the caller's thread. `wake` runs whenever the exchange has news
    // (head, body bytes, room for more upload, the end), on a worker thread inside the client's
    // work: it must only hand the news on (asio::defer keeps it on that thread), never block or
    // call back into the exchange.
    std::shared_ptr<Exchange> start(const UpstreamRequest& request, std::function<void()> wake);

private:
    explicit HttpClient(std::shared_ptr<ClientCore> core);
    std::shared_ptr<ClientCore> core_;
};

} // namespace quib::server
