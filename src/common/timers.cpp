/*
 * Delays work either through the runtime or in a map sorted by due time, which advance() empties
 * up to its target. The manual clock and the map share one mutex.
 */
#include "common/timers.hpp"

#include "common/runtime.hpp"

namespace quib {

void RuntimeTimers::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    runtime_.after(delay, std::move(fn));
}

void ManualTimers::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    due_.emplace(now_ + delay, std::move(fn));
}

void ManualTimers::advance(std::chrono::milliseconds by) {
    std::chrono::milliseconds target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            auto it = due_.begin();
            if (it == due_.end() || it->first > target) {
                now_ = target;
                return;
            }
            // The clock stands at the entry's due time while fn runs: work due at 30 that asks for
            // 10 more lands at 40 and still runs in an advance to 50.
            now_ = it->first;
            fn = std::move(it->second);
            due_.erase(it);
        }
        // Called without the lock, since fn may itself call after() or now().
        fn();
    }
}

Timers::Clock::time_point ManualTimers::now() const {
    std::lock_guard lock(mutex_);
    return Clock::time_point(now_);
}

std::size_t ManualTimers::pending() const {
    std::lock_guard lock(mutex_);
    return due_.size();
}

} // namespace quib
