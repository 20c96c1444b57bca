#pragma once
// The program's one async runtime: exactly two worker threads, each running an io_context of its
// own, plus a pool of threads for blocking work (opening windows, waiting on locks), so that a
// blocking task never holds up the I/O of the local server or the Cast sessions.
//
// A context served by one thread hands work on without waking another thread or contending for its
// queue: a relayed exchange, with the page's connection and its transfer to the service on one
// worker's context, runs on that worker from start to end. The local server spreads its connections
// over both workers, and so do spawn and after; what the program's other parts build on io() (the
// Cast sessions and discovery) runs on the first worker.
#include "common/result.hpp"

#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

    // The context of the tasks that are not the local server's connections.
    boost::asio::io_context& io() { return *workers_[0].io; }
    // The context that worker `index` (below worker_threads) runs, and only it.
    boost::asio::io_context& worker_io(int index) { return *workers_.at(index).io; }
    // Runs fn as a task on a worker thread, the workers taken in turn.
    void spawn(std::function<void()> fn);
    // Runs fn on a thread that may block.
    void spawn_blocking(std::function<void()> fn);
    // Runs fn on a worker thread after the delay.
    void after(std::chrono::milliseconds delay, std::function<void()> fn);

private:
    // A context whose pending work can be dropped before any context is destroyed: the work of one
    // may hold objects of the other.
    struct Context : boost::asio::io_context {
        using io_context::io_context;
        void drop_pending() { shutdown(); }
    };
    struct Worker {
        std::unique_ptr<Context> io;
        std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
        std::thread thread;
    };

    Runtime();
    boost::asio::io_context& next_worker();
    std::array<Worker, worker_threads> workers_;
    std::atomic<unsigned> next_{0};
    boost::asio::thread_pool blocking_{blocking_threads};
};

} // namespace quib
