/*
 * Passes page texts from sending ends to one receiver under a single mutex, and reports results by
 * posting callbacks to the executor. push stores a text or parks the whole send in waiting_;
 * try_pop takes the oldest text and moves the first parked one into the freed place. A receiver
 * that finds nothing registers through notify_when_ready, and the next stored text or the loss of
 * the last sender releases that callback.
 */
#include "cast/command_queue.hpp"

#include <boost/asio/post.hpp>
#include <utility>

namespace quib::cast {

// Copies of a Sender share one Core, so its destructor runs once, when the last copy goes,
// including copies held in waiting_.
struct CastCommandQueue::Sender::Core {
    std::shared_ptr<CastCommandQueue> queue;
    ~Core() { queue->senders_gone(); }
};

std::pair<std::shared_ptr<CastCommandQueue>, CastCommandQueue::Sender>
CastCommandQueue::create(Executor executor) {
    auto queue = std::make_shared<CastCommandQueue>(std::move(executor));
    Sender sender;
    // Built in place: a moved-from copy would close the queue as it goes.
    sender.core_ = std::shared_ptr<Sender::Core>(new Sender::Core{queue});
    return {queue, sender};
}

void CastCommandQueue::Sender::send(std::string text, std::function<void(bool)> done) const {
    core_->queue->push(std::move(text), std::move(done), *this);
}

void CastCommandQueue::post(std::function<void()> fn) {
    if (fn)
        boost::asio::post(executor_, std::move(fn));
}

void CastCommandQueue::push(std::string text, std::function<void(bool)> done, const Sender& sender) {
    std::function<void()> ready;
    {
        std::lock_guard lock(mutex_);
        if (receiver_closed_) {
            post([done = std::move(done)] { done(false); });
            return;
        }
        // Sends park only while texts_ is full, and try_pop refills it at once, so a newer send
        // cannot overtake a parked one.
        if (texts_.size() >= capacity) {
            waiting_.push_back({std::move(text), std::move(done), sender});
            return;
        }
        texts_.push_back(std::move(text));
        ready = std::exchange(on_ready_, nullptr);
    }
    post([done = std::move(done)] { done(true); });
    post(std::move(ready));
}

std::optional<std::string> CastCommandQueue::try_pop() {
    std::optional<Waiting> moved_in;
    std::optional<std::string> out;
    {
        std::lock_guard lock(mutex_);
        if (texts_.empty())
            return std::nullopt;
        out = std::move(texts_.front());
        texts_.pop_front();
        // With 16 texts and one send parked, the pop leaves 15 and this brings it back to 16.
        if (!waiting_.empty()) {
            moved_in = std::move(waiting_.front());
            waiting_.pop_front();
            texts_.push_back(std::move(moved_in->text));
        }
    }
    if (moved_in)
        post([done = std::move(moved_in->done)] { done(true); });
    // The waiting send's sending end goes here, outside the lock: it may be the last one.
    moved_in.reset();
    return out;
}

bool CastCommandQueue::ready() const {
    std::lock_guard lock(mutex_);
    return !texts_.empty() || senders_closed_;
}

bool CastCommandQueue::closed() const {
    std::lock_guard lock(mutex_);
    return texts_.empty() && senders_closed_;
}

void CastCommandQueue::notify_when_ready(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (texts_.empty() && !senders_closed_) {
            // There is one slot: a second registration replaces the first.
            on_ready_ = std::move(fn);
            return;
        }
    }
    post(std::move(fn));
}

void CastCommandQueue::senders_gone() {
    std::function<void()> ready;
    {
        std::lock_guard lock(mutex_);
        senders_closed_ = true;
        ready = std::exchange(on_ready_, nullptr);
    }
    post(std::move(ready));
}

void CastCommandQueue::close_receiver() {
    // Declared outside the lock's block: destroying these entries may drop the last Sender, whose
    // senders_gone locks mutex_ again.
    std::deque<Waiting> failed;
    {
        std::lock_guard lock(mutex_);
        receiver_closed_ = true;
        texts_.clear();
        failed.swap(waiting_);
        on_ready_ = nullptr;
    }
    for (auto& w : failed)
        post([done = std::move(w.done)] { done(false); });
}

} // namespace quib::cast
