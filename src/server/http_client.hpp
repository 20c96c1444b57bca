#pragma once
// The one HTTP client of the server: a libcurl multi handle driven on the async runtime itself
// (libcurl's socket interface), with the connection pool shared by every relayed request. libcurl
// runs on whichever worker thread has news for it, one at a time on the client's strand, so a
// request leaves and an answer reaches its page without a thread of its own, and no worker ever
// waits for libcurl's work on another connection. Bodies
// stream both ways with back-pressure: a transfer pauses when the page has not yet taken what
// arrived, or has not yet sent what the service should get.
#include "common/result.hpp"
#include "server/exchange.hpp"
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
    // The system store's bundle; empty for libcurl's built-in bundle and directory.
    std::string system_ca_file{};
    // The origin whose proxy the desktop's settings decide when the environment names none
    // (requests elsewhere follow the environment alone); empty for none.
    std::string service_origin;
    // How long a pooled connection may stay idle before it is closed.
    std::chrono::milliseconds pool_idle_timeout = std::chrono::seconds(30);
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
