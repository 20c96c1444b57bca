/*
 * Runs the command queue on an io_context that the tests poll by hand, so a send's completion is
 * seen at a chosen moment. One test fills the queue past its room, then takes a text and closes
 * the receiver; the other follows how the queue closes once its senders are gone.
 */
#include "cast/command_queue.hpp"

#include <gtest/gtest.h>

namespace quib::cast {
namespace {

struct Queue : ::testing::Test {
    boost::asio::io_context io;
    // Empty means no answer yet, which is different from an answer of false.
    std::vector<std::optional<bool>> done = std::vector<std::optional<bool>>(20);
    std::function<void(bool)> record(std::size_t i) {
        return [this, i](bool queued) { done[i] = queued; };
    }
};

TEST_F(Queue, SendsWaitForRoomAndFailOnceTheSessionEnds) {
    auto [queue, sender] = CastCommandQueue::create(io.get_executor());
    for (std::size_t i = 0; i < 18; ++i)
        sender.send(std::to_string(i), record(i));
    io.poll();
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(done[i], true) << i;
    EXPECT_FALSE(done[16]) << "waits while 16 texts are queued";

    EXPECT_EQ(queue->try_pop(), "0");
    // A poll that runs out of work leaves the io_context stopped, and without restart the next
    // poll would run no handlers.
    io.restart();
    io.poll();
    EXPECT_EQ(done[16], true);
    EXPECT_FALSE(done[17]);

    queue->close_receiver();
    io.restart();
    io.poll();
    EXPECT_EQ(done[17], false);
    sender.send("late", record(18));
    io.restart();
    io.poll();
    EXPECT_EQ(done[18], false);
}

TEST_F(Queue, ClosesWhenTheLastSenderGoesAndItsTextsAreTaken) {
    auto [queue, sender] = CastCommandQueue::create(io.get_executor());
    bool notified = false;
    queue->notify_when_ready([&] { notified = true; });
    sender.send("a", record(0));
    io.poll();
    EXPECT_TRUE(notified);
    {
        auto copy = sender;
        // The copy is now the last sender, so the queue must stay open until the block ends.
        sender = CastCommandQueue::Sender{};
        EXPECT_FALSE(queue->closed());
    }
    EXPECT_FALSE(queue->closed()) << "a text is still queued";
    EXPECT_TRUE(queue->ready());
    EXPECT_EQ(queue->try_pop(), "a");
    EXPECT_TRUE(queue->closed());
}

} // namespace
} // namespace quib::cast
