/*
 * Exercises Notify, which wakes one waiting coroutine for a notification and keeps at most one
 * permit when nobody waits. Some tests run their coroutines on a WorkerPool and judge the outcome
 * from the test thread, while two drive an io_context directly to control when handlers run or are
 * destroyed. wakes_within turns a wait into a yes or no by cancelling it when a timer fires first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>
#include <asio/use_awaitable.hpp>

#include "util/notify.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace std::chrono_literals;
using tarnix::util::Notify;
using tarnix::util::WorkerPool;

namespace {

// True when `n` wakes a wait within `limit`.
asio::awaitable<bool> wakes_within(Notify& n, std::chrono::milliseconds limit) {
    asio::cancellation_signal cancel;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    timer.async_wait([&](std::error_code ec) {
        // An error code means the timer was cancelled because the wait had already ended. The
        // check then keeps the handler away from `cancel`, whose coroutine frame may be gone by
        // that time.
        if (!ec) cancel.emit(asio::cancellation_type::terminal);
    });
    try {
        // The slot ties the timer's signal to this one wait. On a timeout the wait ends with
        // operation_aborted, which becomes false; a different code also fails the test.
        co_await n.async_wait(asio::bind_cancellation_slot(cancel.slot(), asio::use_awaitable));
        timer.cancel();
        co_return true;
    } catch (const asio::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
        co_return false;
    }
}

}  // namespace

TEST(Notify, SeveralNotificationsBeforeAWaitWakeOnce) {
    WorkerPool pool(2);
    Notify n;
    n.notify();
    n.notify();
    n.notify();
    EXPECT_TRUE(tarnix::test::run_on(pool.executor(), wakes_within(n, 5s)));
    // The three notifications merged into a single permit and the first wait took it, so this one
    // must run into its 50 ms limit.
    EXPECT_FALSE(tarnix::test::run_on(pool.executor(), wakes_within(n, 50ms)));
    n.notify();
    EXPECT_TRUE(tarnix::test::run_on(pool.executor(), wakes_within(n, 5s)));
}

TEST(Notify, OneNotificationWakesOneWaiter) {
    WorkerPool pool(2);
    Notify n;
    std::atomic<int> woken = 0;
    auto waiter = [&]() -> asio::awaitable<void> {
        co_await n.wait();
        ++woken;
    };
    auto a = asio::co_spawn(pool.executor(), waiter(), asio::use_future);
    auto b = asio::co_spawn(pool.executor(), waiter(), asio::use_future);
    std::this_thread::sleep_for(50ms);  // let both park
    n.notify();
    // Either waiter may get the notification. When `a` is not ready after 5 s, `b` is taken as the
    // first and gets its own 5 s below.
    auto first = a.wait_for(5s) == std::future_status::ready ? &a : &b;
    auto second = first == &a ? &b : &a;
    if (first->wait_for(5s) != std::future_status::ready) FAIL() << "no waiter woke";
    // A timeout is the wanted result here: the other waiter is still parked after one
    // notification.
    EXPECT_EQ(second->wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(woken, 1);
    n.notify();
    tarnix::test::wait_for(std::move(*second));
    EXPECT_EQ(woken, 2);
}

TEST(Notify, ACancelledWaitLeavesTheNextNotificationForOthers) {
    WorkerPool pool(2);
    Notify n;
    EXPECT_FALSE(tarnix::test::run_on(pool.executor(), wakes_within(n, 20ms)));
    // The cancelled waiter must not swallow this one.
    n.notify();
    EXPECT_TRUE(tarnix::test::run_on(pool.executor(), wakes_within(n, 5s)));
}

// A notification racing with the waiter's cancellation is either taken by the waiter or
// kept as a permit; never lost.
TEST(Notify, NotificationRacingCancellationIsNeverLost) {
    asio::io_context io;
    // Without the guard io.run() would return as soon as the loop had no work, for example between
    // two rounds.
    auto guard = asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    for (int i = 0; i < 2000; ++i) {
        Notify n;
        asio::cancellation_signal cancel;
        std::promise<bool> woke;
        asio::co_spawn(io, [&]() -> asio::awaitable<void> {
            try {
                co_await n.async_wait(asio::bind_cancellation_slot(cancel.slot(), asio::use_awaitable));
                woke.set_value(true);
            } catch (const asio::system_error&) {
                woke.set_value(false);
            }
        }, asio::detached);
        // The notification comes from its own thread while the cancellation runs on the loop, so
        // over the 2000 rounds either one can come first.
        std::thread notifier([&] { n.notify(); });
        asio::post(io, [&] { cancel.emit(asio::cancellation_type::terminal); });
        notifier.join();
        bool took_it = tarnix::test::wait_for(woke.get_future());
        if (!took_it) {
            // Cancelled first: the notification must still be there.
            ASSERT_TRUE(tarnix::test::run_on(io.get_executor(), wakes_within(n, 5s))) << "iteration " << i;
        }
        // Nothing may touch `cancel` or `n` after this iteration.
        std::promise<void> drained;
        // The loop has one thread and runs posted handlers in order, so once this one has run, the
        // emit posted above is done with `cancel`.
        asio::post(io, [&] { drained.set_value(); });
        tarnix::test::wait_for(drained.get_future());
    }
    guard.reset();
    loop.join();
}

TEST(Notify, ManyNotifiersNeverLeaveTheWaiterAsleep) {
    WorkerPool pool(4);
    Notify n;
    std::atomic<int> produced = 0;
    constexpr int kThreads = 4, kEach = 5000;
    auto consumer = [&]() -> asio::awaitable<int> {
        int wakeups = 0;
        // The count is read before each wait, and a producer raises it before it notifies. The
        // notification after the last increment therefore either wakes the parked consumer or
        // stays as a permit for its next wait, and the loop ends. Notifying before counting could
        // leave the consumer asleep.
        while (produced.load() < kThreads * kEach) {
            co_await n.wait();
            ++wakeups;
        }
        co_return wakeups;
    };
    auto done = asio::co_spawn(pool.executor(), consumer(), asio::use_future);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                ++produced;
                n.notify();
            }
        });
    }
    for (auto& p : producers) p.join();
    int wakeups = tarnix::test::wait_for(std::move(done));
    EXPECT_GE(wakeups, 1);
    // Notifications may merge but must not multiply, so 4 x 5000 = 20000 is the ceiling.
    EXPECT_LE(wakeups, kThreads * kEach);
}

TEST(Notify, AWaiterParkedWhenItsContextEndsIsDestroyedNotResumed) {
    Notify n;  // outlives the context
    std::atomic<bool> resumed = false;
    std::atomic<bool> frame_gone = false;
    // Its destructor runs when the coroutine frame goes, whether the coroutine finished or was
    // destroyed while parked, so the flag shows destruction without a resume.
    struct Guard {
        std::atomic<bool>* flag;
        ~Guard() { *flag = true; }
    };
    {
        asio::io_context io;
        asio::co_spawn(io, [&]() -> asio::awaitable<void> {
            Guard g{&frame_gone};
            co_await n.wait();
            resumed = true;
        }, asio::detached);
        // poll() runs the coroutine up to its wait and returns without blocking, so the frame is
        // parked when the context is destroyed at the end of this scope.
        io.poll();
        io.stop();
        EXPECT_FALSE(frame_gone);
    }
    EXPECT_TRUE(frame_gone);
    n.notify();  // the dead waiter is skipped; the notification becomes a permit
    EXPECT_FALSE(resumed);
    asio::io_context io2;
    auto f = asio::co_spawn(io2, n.wait(), asio::use_future);
    // The permit left by notify() lets the wait finish, and run_for returns once the context is
    // out of work, so 5 s is only a ceiling.
    io2.run_for(5s);
    EXPECT_EQ(f.wait_for(0s), std::future_status::ready);
}
