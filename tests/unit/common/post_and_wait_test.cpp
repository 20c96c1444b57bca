#include "common/post_and_wait.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace quib {
namespace {

TEST(PostAndWait, AnswersWhatTheStepAnsweredOnTheOtherThread) {
    std::thread worker;
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    auto answer =
        post_and_wait<int>([&](std::function<void()> step) { worker = std::thread(std::move(step)); },
                           [&]() -> result<int> {
                               ran_on = std::this_thread::get_id();
                               return 7;
                           },
                           "dropped");
    worker.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 7);
    EXPECT_NE(ran_on, caller);

    auto failed =
        post_and_wait<void>([&](std::function<void()> step) { worker = std::thread(std::move(step)); },
                            []() -> result<void> { return fail("the step failed"); }, "dropped");
    worker.join();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "the step failed");
}

// A queue that ends before it runs the step destroys it: the wait ends with the given text, at
// once or later from the queue's own thread.
TEST(PostAndWait, AStepDroppedUnrunAnswersTheDroppedText) {
    bool ran = false;
    auto step = [&]() -> result<void> {
        ran = true;
        return {};
    };
    auto at_once = post_and_wait<void>([](std::function<void()>) {}, step, "the event loop is gone");
    ASSERT_FALSE(at_once.has_value());
    EXPECT_EQ(at_once.error().message, "the event loop is gone");

    std::thread queue;
    auto later = post_and_wait<void>(
        [&](std::function<void()> work) {
            queue = std::thread([held = std::move(work)]() mutable { held = nullptr; });
        },
        step, "channel closed");
    queue.join();
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().message, "channel closed");
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace quib
