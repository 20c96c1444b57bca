#pragma once
// Hands one step to another thread's queue and waits for its answer. The queue may drop the step
// unrun (its loop has ended); the step's promise is broken then, and the wait answers `dropped`
// instead of hanging.
#include "common/result.hpp"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace quib {

// `post` takes a std::function<void()> and either runs it later on its own thread or destroys it
// unrun. `step` returns result<T>. The caller must not be the thread that `post` hands to.
template <class T, class Post, class Step>
[[nodiscard]] result<T> post_and_wait(Post&& post, Step&& step, std::string dropped) {
    auto reply = std::make_shared<std::promise<result<T>>>();
    auto answer = reply->get_future();
    // The posted work holds the only reference to the promise, so destroying it unrun breaks it.
    post(std::function<void()>(
        [reply = std::move(reply), step = std::forward<Step>(step)]() mutable { reply->set_value(step()); }));
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fail(std::move(dropped));
    }
}

} // namespace quib
