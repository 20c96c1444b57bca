#pragma once
// The service stand-in of the relay tests: HTTPS/1.1 on 127.0.0.1 with an ephemeral port, one
// thread per connection, answers written as raw bytes by the test's handler.
#include "support/test_pki.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quib::server::test {

using namespace std::chrono_literals;

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;

    std::string header(std::string_view name) const; // first value or "<none>"
    std::vector<std::string> names() const;
};

// "HTTP/1.1 <status>", the header lines, a Content-Length for the body, then the body.
std::string answer(std::string_view status, std::string_view headers, std::string_view body);

class UpstreamConnection {
public:
    virtual ~UpstreamConnection() = default;
    virtual bool write(std::string_view bytes) = 0;
    // Waits until the client goes away or the server stops (a stalled answer); bounded by the
    // server's own teardown.
    virtual void hold() = 0;
};

// Writes the answer to the request; returns false to close the connection afterwards.
using UpstreamHandler = std::function<bool(const ReceivedRequest&, UpstreamConnection&)>;

class TlsUpstream {
public:
    TlsUpstream(const TestPki& pki, UpstreamHandler handler);
    ~TlsUpstream();

    std::uint16_t port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_.load(); }
    std::vector<ReceivedRequest> requests();
    // Waits (bounded) until at least n requests have arrived.
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout = 10s);

    // Waits (bounded) until at least n connections have ended (closed by the client or failed).
    bool wait_for_closed(int n, std::chrono::milliseconds timeout = 10s);

    // Waits (bounded) until the heads of at least n requests have arrived, bodies complete or not.
    bool wait_for_heads(std::size_t n, std::chrono::milliseconds timeout = 10s);

    // A queue of messages that a streaming handler waits on.
    void push_event(std::string event);
    // Waits for the next pushed event; false when the server stops.
    bool next_event(std::string& out);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    std::atomic<int>& connections_;
};

} // namespace quib::server::test
