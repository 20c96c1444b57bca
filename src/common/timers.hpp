#pragma once
// The one timer source of the program. The program asks it for delayed work; tests hand in a
// ManualTimers and move time forward themselves, so nothing in a test sleeps.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace quib {

class Runtime;

class Timers {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~Timers() = default;
    // The monotonic time by which the delays are measured.
    virtual Clock::time_point now() const = 0;
    // Runs fn once, off the caller's thread, after the delay.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

// Real time, on the runtime's worker threads.
class RuntimeTimers final : public Timers {
public:
    explicit RuntimeTimers(Runtime& runtime) : runtime_(runtime) {}
    Clock::time_point now() const override { return Clock::now(); }
    void after(std::chrono::milliseconds delay, std::function<void()> fn) override;

private:
    Runtime& runtime_;
};

// Time that moves only when a test says so; due work runs on the thread that calls advance().
class ManualTimers final : public Timers {
public:
    // Starts at the clock's epoch.
    Clock::time_point now() const override;
    void after(std::chrono::milliseconds delay, std::function<void()> fn) override;
    // Moves time forward and runs, in due order, everything that has become due.
    void advance(std::chrono::milliseconds by);
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::chrono::milliseconds now_{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> due_;
};

} // namespace quib
