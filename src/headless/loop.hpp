#pragma once
// The headless engine's window thread.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "headless/headless.hpp"

namespace tarnix::platform::headless {

// The window thread: one queue, run in order. Its state outlives the loop object, so
// that the platform may be released by a closure running on the window thread itself.
class HeadlessPlatform::Loop final : public util::WindowThread {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<Task> queue;
        bool ended = false;
    };

public:
    Loop() : state_(std::make_shared<State>()), thread_([s = state_] { run(*s); }) {}
    ~Loop() override { end(); }

    bool post(Task task) override {
        std::unique_lock lock(state_->mutex);
        if (state_->ended) {
            lock.unlock();
            return false;
        }
        state_->queue.push_back(std::move(task));
        state_->cv.notify_one();
        return true;
    }
    bool on_window_thread() const override { return std::this_thread::get_id() == thread_id_; }

    void end() {
        {
            std::lock_guard lock(state_->mutex);
            state_->ended = true;
        }
        state_->cv.notify_one();
        std::lock_guard join(join_mutex_);
        if (!thread_.joinable()) return;
        if (on_window_thread()) {
            thread_.detach();  // it stops after the closure that is releasing us
        } else {
            thread_.join();
        }
    }

private:
    static void run(State& s) {
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.cv.wait(lock, [&] { return s.ended || !s.queue.empty(); });
            if (s.ended) break;
            Task t = std::move(s.queue.front());
            s.queue.pop_front();
            lock.unlock();
            t();
            t = nullptr;  // its captures go on this thread, before the next closure runs
            lock.lock();
        }
        auto dropped = std::move(s.queue);
        lock.unlock();
    }

    std::shared_ptr<State> state_;
    std::mutex join_mutex_;
    std::thread thread_;
    std::thread::id thread_id_ = thread_.get_id();
};

}  // namespace tarnix::platform::headless
