/*
 * Checks that closures posted to a window thread run there and that a coroutine can await their
 * replies. TestLoop plays the window loop: post() queues a task under a mutex, run() takes tasks
 * one at a time on its own thread, and end() stops it and discards the rest. A reply sender
 * destroyed unsent reaches the awaiting side as a result without a value.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "util/runtime.hpp"
#include "util/test_async.hpp"
#include "util/window_thread.hpp"

using tarnix::util::post_with_reply;
using tarnix::util::post_with_reply_sender;
using tarnix::util::ReplySender;
using tarnix::util::WindowThread;
using tarnix::util::WorkerPool;

namespace {

// A window loop on its own thread; ending it destroys what is still queued.
class TestLoop final : public WindowThread {
public:
    TestLoop() : thread_([this] { run(); }) {}
    // The thread must be joined before the members it uses are destroyed. After an explicit end()
    // the second call finds nothing to join.
    ~TestLoop() override { end(); }

    bool post(Task task) override {
        std::unique_lock lock(mutex_);
        // Checked under the same mutex that end() takes, so a task is either refused here or sits
        // in the queue, where run() will execute or destroy it.
        if (ended_) {
            lock.unlock();
            return false;  // `task` is destroyed here, dropping its reply
        }
        queue_.push_back(std::move(task));
        cv_.notify_one();
        return true;
    }
    bool on_window_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }

    void end() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        cv_.notify_one();
        // run() discards the leftover tasks before it returns, so after this join their replies
        // have been dropped.
        if (thread_.joinable()) thread_.join();
    }
    // Stops the loop from taking tasks, so that a test can end it with a closure still queued.
    // Nothing clears the flag again.
    void hold() { std::lock_guard lock(mutex_); held_ = true; }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Ending takes effect even while the loop is held; a queued task counts only when it
            // is not.
            cv_.wait(lock, [&] { return ended_ || (!held_ && !queue_.empty()); });
            if (ended_) break;
            auto t = std::move(queue_.front());
            queue_.pop_front();
            // The task runs without the lock because it may call post() itself, as the engine
            // callback test does, and the mutex is not recursive.
            lock.unlock();
            t();
            lock.lock();
        }
        // The leftovers are moved out and destroyed after the unlock, so the destructors that drop
        // reply senders do not run under the mutex.
        auto dropped = std::move(queue_);
        lock.unlock();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> queue_;
    bool ended_ = false, held_ = false;
    std::thread thread_;
};

}  // namespace

TEST(WindowThread, ClosuresRunThereInOrderAndReply) {
    WorkerPool pool(2);
    TestLoop loop;
    auto task = [&]() -> asio::awaitable<std::string> {
        std::string order;
        auto a = post_with_reply(loop, [&] { EXPECT_TRUE(loop.on_window_thread()); order += 'a'; return 1; });
        // Both closures are posted before the first await, so "ab" comes from the order of the
        // queue. They write to `order` in the coroutine frame, which stays alive because both
        // replies are awaited before the return.
        auto b = post_with_reply(loop, [&] { order += 'b'; });
        auto ra = co_await a.receive();
        auto rb = co_await b.receive();
        EXPECT_TRUE(ra.has_value() && *ra == 1);
        EXPECT_TRUE(rb.has_value());
        co_return order;
    };
    EXPECT_EQ(tarnix::test::run_on(pool.executor(), task()), "ab");
}

TEST(WindowThread, AReplyCanComeLaterFromAnEngineCallback) {
    WorkerPool pool(1);
    TestLoop loop;
    auto task = [&]() -> asio::awaitable<int> {
        // The sender is moved on into a second task, so it outlives the closure that received it,
        // and the reply comes only when that task runs.
        auto rx = post_with_reply_sender<int>(loop, [&](ReplySender<int> tx) {
            // The engine answers on a later turn of the loop.
            loop.post([tx = std::move(tx)]() mutable { std::move(tx).send(7); });
        });
        auto r = co_await rx.receive();
        co_return r.value_or(-1);
    };
    EXPECT_EQ(tarnix::test::run_on(pool.executor(), task()), 7);
}

TEST(WindowThread, ALoopThatIsGoneOrEndsWithTheClosureQueuedDropsTheReply) {
    WorkerPool pool(1);
    auto dropped = [&](TestLoop& loop, bool end_after_post) -> bool {
        auto rx = post_with_reply(loop, [] { return 1; });
        if (end_after_post) loop.end();
        // No closure runs in either case, so receive() can return only because its sender was
        // destroyed. If a sender leaked, run_on would throw at its time limit.
        auto r = tarnix::test::run_on(pool.executor(), rx.receive());
        return !r.has_value();
    };
    {
        TestLoop loop;
        loop.end();
        EXPECT_TRUE(dropped(loop, false)) << "posted after the end";
    }
    {
        TestLoop loop;
        loop.hold();
        EXPECT_TRUE(dropped(loop, true)) << "queued when the loop ended";
    }
    {
        TestLoop loop;
        auto rx = post_with_reply_sender<int>(loop, [](ReplySender<int>) {});  // the engine forgot it
        EXPECT_FALSE(tarnix::test::run_on(pool.executor(), rx.receive()).has_value());
    }
}
