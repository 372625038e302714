#include "gtk/main_loop.hpp"

#include <utility>

namespace tarnix::platform::gtk {

MainLoop::MainLoop() : owner_(std::this_thread::get_id()) {}

MainLoop::~MainLoop() { end(); }

bool MainLoop::post(Task task) {
    std::unique_lock lock(mutex_);
    if (ended_) {
        lock.unlock();
        return false;  // `task` is destroyed unrun
    }
    queue_.push_back(std::move(task));
    if (pending_ != nullptr) return true;
    // One source drains the queue in order, on a later turn of the loop even when
    // posted from the window thread; it is added again when more arrive.
    pending_ = g_idle_source_new();
    g_source_set_priority(pending_, G_PRIORITY_DEFAULT);
    g_source_set_callback(pending_, &MainLoop::dispatch, this, nullptr);
    g_source_attach(pending_, g_main_context_default());
    return true;
}

gboolean MainLoop::dispatch(gpointer self) {
    static_cast<MainLoop*>(self)->run_queued();
    return G_SOURCE_REMOVE;
}

void MainLoop::run_queued() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        if (pending_ != nullptr) g_source_unref(pending_);
        pending_ = nullptr;
        if (ended_) return;
        batch.swap(queue_);
    }
    while (!batch.empty()) {
        Task task = std::move(batch.front());
        batch.pop_front();
        task();
        if (ended()) return;  // what is left of the batch is destroyed unrun
    }
}

void MainLoop::run() {
    while (!quit_ && !ended()) g_main_context_iteration(g_main_context_default(), TRUE);
}

void MainLoop::quit() {
    quit_ = true;
    g_main_context_wakeup(g_main_context_default());
}

void MainLoop::end() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        dropped.swap(queue_);
        if (pending_ != nullptr) {
            g_source_destroy(pending_);
            g_source_unref(pending_);
            pending_ = nullptr;
        }
    }
    quit_ = true;
    // `dropped` goes here, outside the lock: a task's destructor may post.
}

bool MainLoop::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

}  // namespace tarnix::platform::gtk
