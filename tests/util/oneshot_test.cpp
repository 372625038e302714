/*
 * Checks a channel that hands one value from a sender to a receiver awaiting it in a coroutine. A
 * sender destroyed without sending ends the wait with a result that holds no value, and a sender
 * can tell that its receiver is gone. The order of sending, dropping and waiting must not change
 * the outcome.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "util/oneshot.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace std::chrono_literals;
using tarnix::util::make_oneshot;
using tarnix::util::WorkerPool;

TEST(Oneshot, DeliversTheValueWhetherSentBeforeOrAfterTheWait) {
    WorkerPool pool(2);
    for (bool send_first : {true, false}) {
        // A unique_ptr cannot be copied, so the channel has to move the value all the way through.
        auto [tx, rx] = make_oneshot<std::unique_ptr<int>>();
        if (send_first) {
            EXPECT_TRUE(std::move(tx).send(std::make_unique<int>(42)));
        }
        auto waiting = asio::co_spawn(pool.executor(), rx.receive(), asio::use_future);
        if (!send_first) {
            // The pause gives receive() time to park, and sending from another thread makes the
            // wake-up cross threads.
            std::this_thread::sleep_for(10ms);
            std::thread([tx = std::move(tx)]() mutable { std::move(tx).send(std::make_unique<int>(42)); }).join();
        }
        auto got = tarnix::test::wait_for(std::move(waiting));
        ASSERT_TRUE(got.has_value()) << "send_first " << send_first;
        EXPECT_EQ(**got, 42);
    }
}

TEST(Oneshot, ADroppedSenderIsAnErrorWhetherDroppedBeforeOrAfterTheWait) {
    WorkerPool pool(2);
    for (bool drop_first : {true, false}) {
        auto [tx, rx] = make_oneshot<int>();
        // Boxing the sender lets the test choose when it is destroyed: by reset() before the wait,
        // or with the thread's closure after it.
        auto sender = std::make_unique<decltype(tx)>(std::move(tx));
        if (drop_first) sender.reset();
        auto waiting = asio::co_spawn(pool.executor(), rx.receive(), asio::use_future);
        if (!drop_first) {
            std::this_thread::sleep_for(10ms);
            // The closure does nothing but own the sender, which is destroyed unsent along with
            // it.
            std::thread([s = std::move(sender)] {}).join();
        }
        auto got = tarnix::test::wait_for(std::move(waiting));
        EXPECT_FALSE(got.has_value()) << "drop_first " << drop_first;
    }
}

TEST(Oneshot, SendingToAGoneReceiverFails) {
    auto [tx, rx] = make_oneshot<int>();
    EXPECT_FALSE(tx.receiver_gone());
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.receiver_gone());
    // send() consumes the sender, which is why it is called on an rvalue, and it returns false
    // because the receiver was destroyed with the scope above.
    EXPECT_FALSE(std::move(tx).send(1));
}
