#pragma once
// One Cast session: a task on the async runtime that owns one TLS connection to one device. It
// opens the virtual connection to the platform receiver, launches the receiver application,
// connects to the application's transport and relays page texts to it and its messages back,
// with heartbeats both ways. It ends exactly once, with a reason that the page receives.
#include "cast/cast_state.hpp"
#include "cast/command_queue.hpp"
#include "cast/devices.hpp"
#include "common/result.hpp"
#include "framework/invoke.hpp"

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quib::cast {

struct ActiveCastSession {
    CastCommandQueue::Sender commands;
    std::uint64_t id = 0;
};

// The one answer to a waiting cast_connect: the receiver session id, an error text, or nothing
// (dropped: the session ended before it started). Used at most once.
class StartReply {
public:
    using Handler = std::function<void(std::optional<result<std::string>> answer)>;
    explicit StartReply(Handler handler) : handler_(std::move(handler)) {}
    ~StartReply() { drop(); }
    StartReply(const StartReply&) = delete;
    StartReply& operator=(const StartReply&) = delete;

    void send(result<std::string> answer) { take(std::move(answer)); }
    void drop() { take(std::nullopt); }
    bool used() const;

private:
    void take(std::optional<result<std::string>> answer);
    mutable std::mutex mutex_;
    Handler handler_;
};

struct CastSessionInputs {
    CastDevice device;
    std::shared_ptr<CastCommandQueue> commands;
    fw::Channel events;
    Cast* slot = nullptr;
    std::shared_ptr<StartReply> start_reply;
    std::uint64_t id = 0;
};

// Spawns the session task; it reports only through the start reply, the events and the slot.
void run_cast_session(boost::asio::io_context& io, CastSessionInputs inputs);

} // namespace quib::cast
