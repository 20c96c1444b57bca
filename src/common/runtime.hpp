#pragma once
// The program's one async runtime: an io_context served by exactly two worker threads, plus a pool
// of threads for blocking work (opening windows, waiting on locks), so that a blocking task never
// holds up the I/O of the local server or the Cast sessions.
#include "common/result.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quib {

class Runtime {
public:
    static constexpr int worker_threads = 2;
    static constexpr int blocking_threads = 8;

    // Builds the runtime and starts its threads.
    [[nodiscard]] static result<std::unique_ptr<Runtime>> create();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io() { return io_; }
    // Runs fn as a task on a worker thread.
    void spawn(std::function<void()> fn);
    // Runs fn on a thread that may block.
    void spawn_blocking(std::function<void()> fn);
    // Runs fn on a worker thread after the delay.
    void after(std::chrono::milliseconds delay, std::function<void()> fn);

private:
    Runtime();
    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    boost::asio::thread_pool blocking_{blocking_threads};
    std::vector<std::thread> workers_;
};

} // namespace quib
