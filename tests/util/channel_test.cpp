/*
 * Checks the sender and receiver halves returned by make_channel. Senders can be copied, and the
 * channel stays open until the last copy is gone; a receive then yields what is still queued and
 * after that an empty optional. Values are sent from plain threads and received in coroutines on a
 * WorkerPool.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "util/channel.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace std::chrono_literals;
using tarnix::util::make_channel;
using tarnix::util::WorkerPool;

TEST(Channel, ManySendersDeliverEverythingInEachSendersOrderThenClose) {
    WorkerPool pool(3);
    auto [tx, rx] = make_channel<std::pair<int, int>>();
    constexpr int kSenders = 6, kEach = 2000;
    // Receives until the optional comes back empty, so this future becomes ready only after the
    // channel has closed.
    auto receiving = asio::co_spawn(pool.executor(), [&rx]() -> asio::awaitable<std::map<int, std::vector<int>>> {
        std::map<int, std::vector<int>> got;
        while (auto v = co_await rx.receive()) got[v->first].push_back(v->second);
        co_return got;
    }, asio::use_future);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        // The init capture gives each thread its own copy of the sender, which goes away with the
        // thread's function.
        senders.emplace_back([s, mine = tx] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(mine.send({s, i}));
        });
    }
    { auto last = std::move(tx); }  // only the threads' copies keep it open now
    for (auto& t : senders) t.join();
    auto got = tarnix::test::wait_for(std::move(receiving));
    ASSERT_EQ(got.size(), size_t(kSenders));
    for (auto& [s, values] : got) {
        ASSERT_EQ(values.size(), size_t(kEach)) << "sender " << s;
        // Order is checked per sender only; how the six streams interleave is left open.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(values[i], i) << "sender " << s;
    }
}

TEST(Channel, QueuedValuesOutliveTheSendersAndMoveOnlyValuesTravel) {
    WorkerPool pool(1);
    auto [tx, rx] = make_channel<std::unique_ptr<int>>();
    tx.send(std::make_unique<int>(1));
    tx.send(std::make_unique<int>(2));
    { auto gone = std::move(tx); }
    // The lambda stays alive in this variable while its coroutine runs, since rx is reached
    // through the capture.
    auto drain = [&rx]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (auto v = co_await rx.receive()) got.push_back(**v);
        co_return got;
    };
    // Both values were queued before the only sender went away, and the loop still ends by itself
    // after the second.
    EXPECT_EQ(tarnix::test::run_on(pool.executor(), drain()), (std::vector<int>{1, 2}));
    EXPECT_FALSE(rx.try_receive());
}

TEST(Channel, AWaitingReceiverWakesWhenTheLastSenderGoes) {
    WorkerPool pool(1);
    auto [tx, rx] = make_channel<int>();
    auto copy = tx;
    auto waiting = asio::co_spawn(pool.executor(), rx.receive(), asio::use_future);
    // Gives the receive time to suspend, so that the close has to wake it and is not merely found
    // on arrival.
    std::this_thread::sleep_for(20ms);
    { auto a = std::move(tx); }
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout) << "a copy still holds it open";
    { auto b = std::move(copy); }
    EXPECT_EQ(tarnix::test::wait_for(std::move(waiting)), std::nullopt);
}

TEST(Channel, SendingToAGoneReceiverFails) {
    auto [tx, rx] = make_channel<int>();
    // Nobody is receiving yet; it is enough that the receiver exists.
    EXPECT_TRUE(tx.send(1));
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, ACancelledReceiveLosesNoValue) {
    WorkerPool pool(1);
    auto [tx, rx] = make_channel<int>();
    asio::cancellation_signal cancel;
    auto attempt = [&]() -> asio::awaitable<bool> {
        try {
            // The slot covers this one receive, so cancelling it throws here and leaves rx usable
            // for another.
            co_await asio::co_spawn(co_await asio::this_coro::executor, rx.receive(),
                                    asio::bind_cancellation_slot(cancel.slot(), asio::use_awaitable));
            co_return true;
        } catch (const asio::system_error&) {
            co_return false;
        }
    };
    auto first = asio::co_spawn(pool.executor(), attempt(), asio::use_future);
    std::this_thread::sleep_for(20ms);
    // Posted to the single pool thread, so the signal cannot fire while the receive is running
    // elsewhere.
    asio::post(pool.executor(), [&] { cancel.emit(asio::cancellation_type::terminal); });
    EXPECT_FALSE(tarnix::test::wait_for(std::move(first)));
    tx.send(7);
    // The 7 was sent after the cancelled wait had ended; a stale waiter left in the channel could
    // swallow it and leave this receive hanging.
    EXPECT_EQ(tarnix::test::run_on(pool.executor(), rx.receive()), 7);
}
