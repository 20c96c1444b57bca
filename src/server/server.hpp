#pragma once
// The local web server on 127.0.0.1:3018: built-in files and the relay to the service.
#include "assets/asset_provider.hpp"
#include "common/result.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quib {
class Runtime;
}

namespace quib::server {

inline constexpr std::string_view SERVER_ADDRESS = "127.0.0.1";
inline constexpr std::uint16_t SERVER_PORT = 3018;

// The bound, listening, non-blocking sockets of the server (IPv4 loopback, and IPv6 loopback
// where the system has it). Owns the descriptors.
class Listener {
public:
    Listener() = default;
    Listener(int v4, int v6) : v4_(v4), v6_(v6) {}
    Listener(Listener&& other) noexcept;
    Listener& operator=(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();
    int v4() const { return v4_; }
    int v6() const { return v6_; }
    std::uint16_t port() const;
    // Gives the descriptors up to the caller.
    std::pair<int, int> release();

private:
    int v4_ = -1;
    int v6_ = -1;
};

// Binds SERVER_ADDRESS:SERVER_PORT. The error is the system's text.
[[nodiscard]] result<Listener> bind_listener();
// The same on another port; tests bind port 0 and read the port back.
[[nodiscard]] result<Listener> bind_listener(std::uint16_t port);

struct ServerOptions {
    std::string upstream_origin;             // the service's origin, no trailing "/"
    std::string extra_ca_file;               // one extra CA to trust besides the system store; empty for none
    std::uint16_t public_port = SERVER_PORT; // the port that the accepted Host headers name
    // How long a pooled connection to the service may stay idle.
    std::chrono::milliseconds pool_idle_timeout = std::chrono::seconds(30);
    // The system store's bundle; empty for the system's own (tests name a bundle of their own).
    std::string system_ca_file{};
};

// The options of this build (service origin and CA file from the build settings).
ServerOptions default_server_options();

// Builds the HTTP client and starts accepting on the runtime. Returns at once.
[[nodiscard]] result<void> start_server(Runtime& runtime, const AssetProvider& assets, Listener listener,
                                        ServerOptions options = default_server_options());

} // namespace quib::server
