/*
 * Runs coroutines on a WorkerPool against one AsyncMutex to check exclusion, queue order and
 * cancellation. The lock is held through a guard that gives it back when destroyed, whether it
 * came from awaiting lock() or from try_lock(). The pool has four threads where tasks should
 * collide, and one where order matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>

#include "util/async_mutex.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace std::chrono_literals;
using tarnix::util::AsyncMutex;
using tarnix::util::WorkerPool;

TEST(AsyncMutex, HeldAcrossAwaitsByOneTaskAtATime) {
    WorkerPool pool(4);
    AsyncMutex m;
    int inside = 0, most = 0, total = 0;  // touched only under the lock
    // Kept in a named variable because the coroutines reach the captures through this lambda
    // object, which must outlive them.
    auto task = [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 50; ++i) {
            auto g = co_await m.lock();
            // A second task let in during the wait below would raise this to 2.
            most = std::max(most, ++inside);
            asio::steady_timer t(co_await asio::this_coro::executor, 100us);
            co_await t.async_wait(asio::use_awaitable);  // a wait while holding it
            ++total;
            --inside;
        }
    };
    std::vector<std::future<void>> all;
    for (int i = 0; i < 8; ++i) all.push_back(asio::co_spawn(pool.executor(), task(), asio::use_future));
    for (auto& f : all) tarnix::test::wait_for(std::move(f));
    EXPECT_EQ(most, 1);
    // 8 tasks times 50 rounds; an increment lost to a race would leave less.
    EXPECT_EQ(total, 400);
}

TEST(AsyncMutex, WaitersGetItInArrivalOrder) {
    WorkerPool pool(1);
    AsyncMutex m;
    // Taken before any task starts, so that all three have to queue.
    auto held = m.try_lock();
    ASSERT_TRUE(held);
    EXPECT_FALSE(m.try_lock());
    std::string order;
    std::vector<std::future<void>> all;
    for (char c : std::string("abc")) {
        all.push_back(asio::co_spawn(pool.executor(), [&, c]() -> asio::awaitable<void> {
            auto g = co_await m.lock();
            order += c;
        }, asio::use_future));
        std::this_thread::sleep_for(10ms);  // let it queue before the next
    }
    // Starts the chain: the first waiter gets the lock, and the end of its guard lets the next one
    // in.
    held.reset();
    for (auto& f : all) tarnix::test::wait_for(std::move(f));
    EXPECT_EQ(order, "abc");
    EXPECT_TRUE(m.try_lock());
}

TEST(AsyncMutex, ACancelledWaiterLeavesTheQueueAndTheLockPassesOn) {
    WorkerPool pool(1);
    AsyncMutex m;
    auto held = m.try_lock();
    asio::cancellation_signal cancel;
    auto cancelled = asio::co_spawn(pool.executor(), [&]() -> asio::awaitable<bool> {
        try {
            auto op = m.lock();
            // The slot is bound to the inner lock operation alone, so cancelling it surfaces here
            // as a system_error and the outer coroutine goes on to return true.
            auto g = co_await asio::co_spawn(co_await asio::this_coro::executor, std::move(op),
                                             asio::bind_cancellation_slot(cancel.slot(), asio::use_awaitable));
            co_return false;
        } catch (const asio::system_error&) {
            co_return true;
        }
    }, asio::use_future);
    std::this_thread::sleep_for(20ms);
    // Emitted from the pool's single thread, because a cancellation signal must not fire while
    // another thread works on the same operation.
    asio::post(pool.executor(), [&] { cancel.emit(asio::cancellation_type::terminal); });
    EXPECT_TRUE(tarnix::test::wait_for(std::move(cancelled)));
    auto next = asio::co_spawn(pool.executor(), [&]() -> asio::awaitable<void> { auto g = co_await m.lock(); },
                               asio::use_future);
    // If the cancelled waiter still had a place in the queue, the lock could pass to it and the
    // next task would never finish.
    held.reset();
    tarnix::test::wait_for(std::move(next));
}
