#pragma once
// A Cast device stood in for on loopback: a TLS server with a certificate made for the run, that
// records every frame it receives and sends what the test tells it to. It answers LAUNCH with a
// receiver status listing the application unless told otherwise.
#include "cast/frame.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quib::cast::test {

struct Pem {
    std::string cert;
    std::string key;
};
enum class KeyKind { ec_p256, rsa };
// A self-signed certificate for a name that is no address, valid from the start of 2001 for a day:
// long expired.
Pem make_expired_self_signed(KeyKind kind);

struct StandInOptions {
    KeyKind key = KeyKind::ec_p256;
    int min_version = 0; // TLS1_2_VERSION / TLS1_3_VERSION; 0: the library's range
    int max_version = 0;
    std::string sigalgs; // empty: the library's default
    bool answer_launch = true;
    bool silent = false;       // accepts TCP and never answers the handshake
    bool stop_reading = false; // reads nothing after LAUNCH, with a small receive buffer
};

class StandInDevice {
public:
    explicit StandInDevice(StandInOptions options = {});
    ~StandInDevice();

    std::uint16_t port() const { return port_; }
    // The raw frames received (length prefix stripped), in order.
    std::vector<std::string> frames();
    std::vector<CastMessage> messages();
    bool wait_for(const std::function<bool(const std::vector<CastMessage>&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void send(const std::string& source, const std::string& destination, const std::string& ns,
              const std::string& payload);
    // TCP connections accepted.
    int accepted();
    // Closes the connection without a close notification.
    void drop_connection();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

} // namespace quib::cast::test
