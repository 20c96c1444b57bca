#pragma once
// A page stand-in on a plain socket: sends bytes exactly as written (curl and browsers would
// squash "./" and "../") and reads answers with a bounded wait.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quib::server::test {

using namespace std::chrono_literals;

struct Response {
    unsigned status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of the header, or "<none>".
    std::string header(std::string_view name) const;
    std::vector<std::string> all(std::string_view name) const;
    std::vector<std::string> names() const;
};

class RawClient {
public:
    // Connects to 127.0.0.1 (or ::1) on the port; check connected().
    explicit RawClient(std::uint16_t port, bool ipv6 = false);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(std::string_view bytes);
    // One whole answer; none when it is not complete within the time-out or the connection ends first.
    std::optional<Response> read_response(bool head_request = false, std::chrono::milliseconds timeout = 10s);
    // Reads until `text` has arrived (counting bytes already read but not yet taken).
    bool read_until(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Whether the server closes the connection within the time-out.
    bool closed_by_peer(std::chrono::milliseconds timeout = 10s);
    // Everything read and not yet taken by read_response.
    const std::string& pending() const { return pending_; }
    // Sends nothing more (the server reads the end of the stream); answers can still be read.
    void finish_sending();
    // Drops what was read and not yet taken.
    void take_pending() { pending_.clear(); }
    void close();

private:
    // Reads what arrives; 0 on close, -1 on time-out.
    long fill(std::chrono::steady_clock::time_point deadline);
    int fd_ = -1;
    std::string pending_;
};

// "METHOD target HTTP/1.1", a Host header for the port, the extra header lines, then the body with
// its Content-Length (when not empty).
std::string request_text(std::string_view method, std::string_view target, std::uint16_t port,
                         std::string_view extra_headers = {}, std::string_view body = {});

} // namespace quib::server::test
