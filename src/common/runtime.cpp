#include "common/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace quib {

Runtime::Runtime() {
    for (auto& worker : workers_) {
        // One thread runs the context; other threads still post to it, so its queue keeps its lock.
        worker.io = std::make_unique<Context>(1);
        worker.work.emplace(worker.io->get_executor());
    }
}

result<std::unique_ptr<Runtime>> Runtime::create() {
    std::unique_ptr<Runtime> rt(new Runtime());
    try {
        for (auto& worker : rt->workers_) {
            worker.thread = std::thread([io = worker.io.get()] {
                for (;;) {
                    try {
                        io->run();
                        return;
                    } catch (...) {
                        // A task that throws must not take the worker with it.
                    }
                }
            });
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return rt;
}

Runtime::~Runtime() {
    for (auto& worker : workers_) {
        worker.work.reset();
        worker.io->stop();
    }
    for (auto& worker : workers_)
        if (worker.thread.joinable())
            worker.thread.join();
    for (auto& worker : workers_)
        worker.io->drop_pending();
    blocking_.join();
}

boost::asio::io_context& Runtime::next_worker() {
    return *workers_[next_.fetch_add(1, std::memory_order_relaxed) % worker_threads].io;
}

void Runtime::spawn(std::function<void()> fn) {
    boost::asio::post(next_worker(), std::move(fn));
}

void Runtime::spawn_blocking(std::function<void()> fn) {
    boost::asio::post(blocking_, std::move(fn));
}

void Runtime::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto timer = std::make_shared<boost::asio::steady_timer>(next_worker(), delay);
    timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& ec) {
        if (!ec)
            fn();
    });
}

} // namespace quib
