/*
 * Checks the worker pool that runs coroutines, the blocking pool that takes slow work off it, and
 * the Runtime that owns both. Work given to the blocking pool runs on another thread, and its
 * result or exception comes back to the awaiting coroutine on the caller's executor. Shutting down
 * waits for running work but does not resume the coroutine behind it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace std::chrono_literals;
using tarnix::util::BlockingPool;
using tarnix::util::Runtime;
using tarnix::util::WorkerPool;

TEST(WorkerPool, RunsHandlersOnAllItsThreadsAtOnce) {
    WorkerPool pool(4);
    EXPECT_EQ(pool.size(), 4u);
    std::latch all_inside(4);
    std::promise<void> done;
    std::atomic<int> left = 4;
    for (int i = 0; i < 4; ++i) {
        asio::post(pool.executor(), [&] {
            all_inside.arrive_and_wait();  // deadlocks unless four threads run at once
            // Only the handler that brings the count to 0 sets the promise, since a second
            // set_value would throw.
            if (--left == 0) done.set_value();
        });
    }
    tarnix::test::wait_for(done.get_future());
}

TEST(WorkerPool, AThrowingHandlerDoesNotTakeItsThreadAway) {
    // One thread on purpose: if the exception ended it, nobody would run the second handler and
    // wait_for would time out.
    WorkerPool pool(1);
    asio::post(pool.executor(), [] { throw std::runtime_error("boom"); });
    std::promise<void> ran;
    asio::post(pool.executor(), [&] { ran.set_value(); });
    tarnix::test::wait_for(ran.get_future());
}

TEST(BlockingPool, RunsOffTheWorkersAndResumesOnTheCallersExecutor) {
    Runtime rt(2, 2);
    auto ex = rt.executor();
    auto task = [&]() -> asio::awaitable<int> {
        auto caller = std::this_thread::get_id();
        int v = co_await rt.blocking().run([&] {
            EXPECT_FALSE(ex.running_in_this_thread());
            EXPECT_NE(std::this_thread::get_id(), caller);
            return 41;
        });
        // The promise is the executor, not the thread: with two workers the coroutine may resume
        // on another one than `caller`.
        EXPECT_TRUE(ex.running_in_this_thread());
        co_await rt.blocking().run([] {});  // void work
        co_return v + 1;
    };
    EXPECT_EQ(tarnix::test::run_on(ex, task()), 42);
}

TEST(BlockingPool, RethrowsWhatTheWorkThrew) {
    Runtime rt(1, 1);
    auto task = [&]() -> asio::awaitable<std::string> {
        try {
            // The exception is thrown on a blocking thread and must surface at this co_await with
            // its type intact, or the catch below would not match.
            co_await rt.blocking().run([]() -> int { throw std::runtime_error("disk gone"); });
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
        co_return "no error";
    };
    EXPECT_EQ(tarnix::test::run_on(rt.executor(), task()), "disk gone");
}

TEST(Runtime, ShuttingDownWhileAWaiterAwaitsBlockingWorkIsSafe) {
    std::atomic<bool> resumed = false, work_done = false;
    std::latch started(1);
    {
        Runtime rt(2, 1);
        asio::co_spawn(rt.executor(), [&]() -> asio::awaitable<void> {
            co_await rt.blocking().run([&] {
                started.count_down();
                // Time passes on purpose: the work is still running when the shutdown comes.
                std::this_thread::sleep_for(50ms);
                work_done = true;
            });
            resumed = true;
        }, asio::detached);
        // The shutdown starts only once the work has begun, so the test covers running work and
        // not work still in the queue.
        started.wait();
        rt.shutdown();
    }
    // The flags and the latch are declared outside the scope of `rt`, because the work still
    // writes to them while the runtime is going down.
    EXPECT_TRUE(work_done);
    EXPECT_FALSE(resumed);
}
