#pragma once
// The buffers of one relayed request between the page's connection and libcurl: the service's head
// and body bytes on their way to the page, the request body on its way to the service, and the
// libcurl callbacks that fill and drain them.
#include "server/relay.hpp"

#include <cstddef>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quib::server {

struct ClientCore;

// One request in flight, shared by the client and the connection that asked for it. The
// connection's side is every public method; each may be called from any thread, `wake` included.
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
    // Runs the connection's wake, unless the exchange was cancelled meanwhile.
    void deliver_wake();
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

// libcurl's callbacks into an exchange (its user pointer).
struct ExchangeCallbacks {
    static std::size_t header(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t body(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t upload(char* buffer, std::size_t size, std::size_t count, void* user);
};

} // namespace quib::server
