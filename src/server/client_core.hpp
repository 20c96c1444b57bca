#pragma once
// The libcurl multi driver behind HttpClient, shared with the exchanges that it feeds.
#include "server/desktop_proxy.hpp"
#include "server/exchange.hpp"
#include "server/http_client.hpp"
#include "server/trust_store.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quib::server {

using Clock = std::chrono::steady_clock;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct ClientCore;

struct Transfer {
    ClientCore* core = nullptr;
    Easy easy;
    Slist headers;
    std::shared_ptr<Exchange> exchange;
    // Whether a TLS connection that it opens reads ahead: only one that reaches the service with no
    // proxy between, whose TLS layer the client can look into (ClientCore::read_ahead_waiting).
    bool read_ahead = false;
    // What had arrived (head and body bytes) when records read ahead were last handed to libcurl.
    std::optional<curl_off_t> read_ahead_tried_at;
    // The connection's socket, once libcurl has asked for it to be watched.
    curl_socket_t socket = CURL_SOCKET_BAD;
};

// A socket that libcurl wants watched. The client opens and closes the connections' sockets for
// libcurl, so each one is registered with the reactor once for its whole life, however many requests
// reuse it from the pool. Only touched on the core's thread.
struct SocketWatch {
    explicit SocketWatch(boost::asio::io_context& io) : descriptor(io) {}
    boost::asio::posix::stream_descriptor descriptor;
    curl_socket_t socket = CURL_SOCKET_BAD;
    // Opened by the client for a connection (the descriptor is the socket), or libcurl's own socket
    // watched through a duplicate for as long as libcurl wants it watched.
    bool owned = false;
    int wanted = 0; // CURL_POLL_IN, CURL_POLL_OUT or both; none while the connection idles in the pool
    bool reading = false;
    bool writing = false;
    // Registered with the reactor for writability (watch()).
    bool write_registered = false;
    // The descriptor that could not be registered again; closed with the watch.
    int unregistered = -1;
    bool removed = false;
    // Since when the connection has waited in the pool with no transfer; none while one uses it.
    std::optional<Clock::time_point> idle_since;
    // The other end of the pair that stands in for a connection cut off in the pool (retire).
    int stand_in = -1;
};

// The trust store of every core of one client: one read of the system's bundle serves them all.
struct SharedTrust {
    SharedTrust(const std::string& system_file, std::string extra_file)
        : store(system_file, std::move(extra_file)) {}
    std::mutex mutex;
    TrustStore store;
};

struct ClientCore : std::enable_shared_from_this<ClientCore> {
    ClientCore(boost::asio::io_context& io, ClientSettings settings)
        : io(io), settings(std::move(settings)), timer(io), idle_timer(io) {}

    // Run by one thread, the core's: every call into libcurl and every member below is on it.
    boost::asio::io_context& io;
    const ClientSettings settings;
    std::shared_ptr<DesktopProxy> desktop_proxy;
    // A proxy environment variable names a proxy: libcurl may go through it.
    bool environment_proxy = false;
    std::shared_ptr<SharedTrust> trust;

    CURLM* multi = nullptr;
    // libcurl's time-out. A wait is re-armed only when the time-out moves earlier: a later or
    // dropped one is looked at when the wait ends, so most changes cost no cancelled wait.
    boost::asio::steady_timer timer;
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
    boost::asio::steady_timer idle_timer;
    std::optional<Clock::time_point> idle_since;
    std::optional<Clock::time_point> idle_timer_armed_at;

    // Exchanges with news for their connections, woken inside libcurl's work (hand_news).
    std::vector<std::shared_ptr<Exchange>> woken;
    bool handing_news = false;

    result<void> open_multi();
    void add(const std::shared_ptr<Exchange>& exchange, const UpstreamRequest& request);
    // From any thread: the work runs on the core's thread, at once when called there.
    void resume(std::shared_ptr<Exchange> exchange);
    void remove(std::shared_ptr<Exchange> exchange);
    void shut_down();

private:
    // The calls below run on the core's thread.
    void resume_transfer(Exchange& exchange);
    void add_locked(const std::shared_ptr<Exchange>& exchange, const UpstreamRequest& request);
    void remove_locked(Exchange* exchange);
    void act(curl_socket_t socket, int events);
    void settle();
    void hand_news(bool direct);
    std::optional<curl_socket_t> read_ahead_waiting();
    void finish(CURL* easy, CURLcode code);
    void watch(const std::shared_ptr<SocketWatch>& watch);
    void on_ready(const std::shared_ptr<SocketWatch>& watch, int event, boost::system::error_code ec);
    void arm_timer(Clock::time_point at);
    void on_timer_end();
    void pool_may_idle();
    std::optional<Clock::time_point> next_idle_due() const;
    void arm_idle_timer(Clock::time_point at);
    void sweep_idle();
    static void retire(SocketWatch& watch);
    void close_multi();
    CURL* take_easy();
    void recycle(Easy easy);
    static void unwatch(SocketWatch& watch);
    static int on_socket(CURL* easy, curl_socket_t socket, int what, void* core, void* watch);
    static int on_timer(CURLM*, long timeout_ms, void* core);
    static curl_socket_t open_socket(void* core, curlsocktype purpose, curl_sockaddr* address);
    static int close_socket(void* core, curl_socket_t socket);
    static CURLcode use_trust_store(CURL*, void* ssl_ctx, void* transfer);
};

} // namespace quib::server
