#pragma once
// The web process's side of the navigation gate's conversation (../navigation_gate_wire.hpp). It
// runs on the thread that page scripts run on, which waits for the answer: every wait is bounded.
#include "framework/gtk/navigation_gate_wire.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib::fw::gtk::navigation_gate {

class GateClient {
public:
    GateClient() = default;
    GateClient(std::string socket_path, std::string secret,
               std::chrono::milliseconds connect_timeout = std::chrono::milliseconds(connect_timeout_ms),
               std::chrono::milliseconds answer_timeout = std::chrono::milliseconds(answer_timeout_ms));
    GateClient(const GateClient&) = delete;
    GateClient& operator=(const GateClient&) = delete;
    ~GateClient();

    // Whether the program lets the page's main frame load the address; none when no answer could be
    // had in time. An address too long to ask about is refused.
    std::optional<bool> ask(std::uint64_t page, std::string_view address);

private:
    struct Exchange {
        std::optional<bool> answer;
        // The connection was found closed before any answer came.
        bool closed = false;
    };
    Exchange ask_once(const std::string& question, std::chrono::steady_clock::time_point deadline);
    bool connect();
    void disconnect();

    std::string socket_path_;
    std::string secret_;
    std::chrono::milliseconds connect_timeout_{connect_timeout_ms};
    std::chrono::milliseconds answer_timeout_{answer_timeout_ms};
    int fd_ = -1;
};

} // namespace quib::fw::gtk::navigation_gate
