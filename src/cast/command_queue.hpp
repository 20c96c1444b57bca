#pragma once
// The bounded queue of page texts for one Cast session (16 texts). Senders wait without a thread:
// a send finds room, or waits in line and is told when its text went in. The queue closes when its
// last sending end goes; the session closes its receiving end when it ends, which fails every send
// still waiting.
#include <boost/asio/io_context.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quib::cast {

class CastCommandQueue {
public:
    static constexpr std::size_t capacity = 16;
    using Executor = boost::asio::io_context::executor_type;

    class Sender {
    public:
        // `done` runs on the queue's executor: true when the text is in the queue, false when the
        // session has ended.
        void send(std::string text, std::function<void(bool queued)> done) const;

    private:
        friend class CastCommandQueue;
        struct Core;
        std::shared_ptr<Core> core_;
    };

    // A queue and its first sending end.
    static std::pair<std::shared_ptr<CastCommandQueue>, Sender> create(Executor executor);

    // The receiving side, for the session alone.
    std::optional<std::string> try_pop();
    // A text is waiting, or no sender is left.
    bool ready() const;
    // No text is left and no sender can add one.
    bool closed() const;
    // `fn` runs once on the executor when the queue next becomes ready.
    void notify_when_ready(std::function<void()> fn);
    // The session has ended: waiting senders hear false, later sends too.
    void close_receiver();

    explicit CastCommandQueue(Executor executor) : executor_(std::move(executor)) {}

private:
    struct Waiting {
        std::string text;
        std::function<void(bool)> done;
        Sender holder; // a waiting send keeps the queue open until its text is in
    };
    void push(std::string text, std::function<void(bool)> done, const Sender& sender);
    void senders_gone();
    void post(std::function<void()> fn);

    Executor executor_;
    mutable std::mutex mutex_;
    std::deque<std::string> texts_;
    std::deque<Waiting> waiting_;
    std::function<void()> on_ready_;
    bool senders_closed_ = false;
    bool receiver_closed_ = false;
};

} // namespace quib::cast
