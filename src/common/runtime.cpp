/*
 * Runs functions on a two-thread event loop or a separate blocking pool, and delayed ones through
 * timers on that loop. A work guard keeps idle workers inside run(); the destructor drops it,
 * stops the loop and joins both sets of threads.
 */
#include "common/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace quib {

Runtime::Runtime() = default;

result<std::unique_ptr<Runtime>> Runtime::create() {
    std::unique_ptr<Runtime> rt(new Runtime());
    rt->work_ = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        rt->io_.get_executor());
    try {
        for (int i = 0; i < worker_threads; ++i) {
            rt->workers_.emplace_back([io = &rt->io_] {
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
    work_.reset();
    // Functions still queued on the loop are not run after this; a running one finishes before its
    // worker joins.
    io_.stop();
    for (auto& t : workers_)
        if (t.joinable())
            t.join();
    blocking_.join();
}

void Runtime::spawn(std::function<void()> fn) {
    boost::asio::post(io_, std::move(fn));
}

void Runtime::spawn_blocking(std::function<void()> fn) {
    boost::asio::post(blocking_, std::move(fn));
}

void Runtime::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    // The handler owns its timer, because destroying a timer cancels its wait and fn would then be
    // skipped.
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, delay);
    timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& ec) {
        if (!ec)
            fn();
    });
}

} // namespace quib
