#pragma once
// What a Cast session does with each thing that happens to it, without the connection: which
// messages go out, when the waiting cast_connect hears of the start, what reaches the page and why
// the session ends. Time comes in with every call, so tests move it by hand.
#include "cast/frame.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quib::cast {

inline constexpr std::string_view platform_receiver = "receiver-0";
inline constexpr std::string_view ns_connection = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr std::string_view ns_heartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr std::string_view ns_receiver = "urn:x-cast:com.google.cast.receiver";
inline constexpr std::string_view ns_custom = "urn:x-cast:com.nuvaz.cast";

struct Outgoing {
    std::string destination;
    std::string name_space;
    std::string payload;
};

struct SessionEnd {
    std::string reason;
    // The reason also answers a cast_connect that still waits; otherwise it hears that the session
    // ended before it started.
    bool answers_start = false;
};

// The outcome of one event: write `send` in order (a failed write ends the session with the
// write's text), then answer the start, pass the page its message, or end.
struct SessionStep {
    std::vector<Outgoing> send;
    std::optional<std::string> started; // the receiver session id
    std::optional<std::string> page_message;
    std::optional<SessionEnd> end;
};

class CastSessionCore {
public:
    using Clock = std::chrono::steady_clock;

    CastSessionCore(std::string app_id, std::chrono::milliseconds silence_limit)
        : app_id_(std::move(app_id)), silence_limit_(silence_limit) {}

    // CONNECT and LAUNCH, once the connection is secured; the silence count starts here.
    std::vector<Outgoing> start(Clock::time_point now);
    SessionStep on_message(const CastMessage& message, Clock::time_point now);
    SessionStep on_tick(Clock::time_point now);
    SessionStep on_page_text(std::string text) const;
    // What goes out when the session is stopped.
    std::vector<Outgoing> stop_sequence();

    const std::optional<std::string>& transport_id() const { return transport_id_; }

private:
    std::string app_id_;
    std::chrono::milliseconds silence_limit_;
    std::uint64_t request_id_ = 1;
    std::optional<std::string> transport_id_;
    std::string receiver_session_id_;
    Clock::time_point last_received_{};
};

// Compact JSON with sorted keys, as every payload the session builds itself.
std::string sorted_json(const nlohmann::json& value);

} // namespace quib::cast
