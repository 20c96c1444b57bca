#pragma once
// The one HTTP client of the server: a libcurl multi handle for each worker context, driven on
// that context itself (libcurl's socket interface), with a pool of connections of its own. A request
// runs on the context of the thread that starts it, so a page's connection and its transfer to the
// service stay on one thread, and no worker ever waits for libcurl's work on another connection.
// Bodies stream both ways with back-pressure: a transfer pauses when the page has not yet taken what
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
#include <vector>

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
    // Builds the client with one pool for each context, each context run by one thread; the
    // process-wide TLS set-up happens on first use.
    [[nodiscard]] static result<std::shared_ptr<HttpClient>>
    create(const std::vector<boost::asio::io_context*>& ios, const ClientSettings& settings);
    [[nodiscard]] static result<std::shared_ptr<HttpClient>> create(boost::asio::io_context& io,
                                                                    const ClientSettings& settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request on the caller's context (on the first one when the caller runs on none), at
    // once when the caller runs on it. `wake` runs whenever the exchange has news (head, body bytes,
    // room for more upload, the end), on that context's thread once libcurl's work is done, and
    // never inside one of the caller's own calls into the exchange: it may take the news at once.
    // It must not block.
    std::shared_ptr<Exchange> start(const UpstreamRequest& request, std::function<void()> wake);

private:
    explicit HttpClient(std::vector<std::shared_ptr<ClientCore>> cores);
    std::vector<std::shared_ptr<ClientCore>> cores_;
};

} // namespace quib::server
