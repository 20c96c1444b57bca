#pragma once
// A latest-value channel: the sender replaces one value, the receiver reads the newest and is told
// of each change; values that the receiver had no time to read are never queued. Dropping the
// sender closes the channel. The receiver's wake-up runs on the sender's thread, outside the lock,
// so it should only hand work on (post a task), never do it.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quib {

template <class T>
class LatestReceiver;

namespace detail {
template <class T>
struct LatestSlot {
    std::mutex mutex;
    T value;
    std::uint64_t version = 1; // the initial value counts as unseen
    bool closed = false;
    std::function<void()> wake;

    void notify() {
        std::function<void()> wake_copy;
        {
            std::lock_guard lock(mutex);
            wake_copy = wake;
        }
        if (wake_copy)
            wake_copy();
    }
};
} // namespace detail

template <class T>
class LatestSender {
public:
    explicit LatestSender(std::shared_ptr<detail::LatestSlot<T>> slot) : slot_(std::move(slot)) {}
    LatestSender(LatestSender&& other) noexcept = default;
    LatestSender& operator=(LatestSender&& other) noexcept {
        if (this != &other) {
            close();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    LatestSender(const LatestSender&) = delete;
    LatestSender& operator=(const LatestSender&) = delete;
    ~LatestSender() { close(); }

    // Replaces the value and wakes the receiver; a channel without a receiver keeps it unread.
    void send(T value) const {
        {
            std::lock_guard lock(slot_->mutex);
            slot_->value = std::move(value);
            ++slot_->version;
        }
        slot_->notify();
    }

private:
    void close() {
        if (!slot_)
            return;
        {
            std::lock_guard lock(slot_->mutex);
            slot_->closed = true;
        }
        slot_->notify();
        slot_.reset();
    }
    std::shared_ptr<detail::LatestSlot<T>> slot_;
};

template <class T>
class LatestReceiver {
public:
    explicit LatestReceiver(std::shared_ptr<detail::LatestSlot<T>> slot) : slot_(std::move(slot)) {}

    // The value when it changed since the last read (marking it read); none otherwise.
    std::optional<T> take_changed() {
        std::lock_guard lock(slot_->mutex);
        if (slot_->version == seen_)
            return std::nullopt;
        seen_ = slot_->version;
        return slot_->value;
    }
    bool closed() const {
        std::lock_guard lock(slot_->mutex);
        return slot_->closed;
    }
    // Called after each send and when the sender goes.
    void on_change(const std::function<void()>& wake) {
        std::lock_guard lock(slot_->mutex);
        slot_->wake = wake;
    }

private:
    std::shared_ptr<detail::LatestSlot<T>> slot_;
    std::uint64_t seen_ = 0;
};

template <class T>
std::pair<LatestSender<T>, LatestReceiver<T>> make_latest(T initial) {
    auto slot = std::make_shared<detail::LatestSlot<T>>();
    slot->value = std::move(initial);
    return {LatestSender<T>(slot), LatestReceiver<T>(slot)};
}

} // namespace quib
