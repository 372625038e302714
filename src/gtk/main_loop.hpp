#pragma once
// The window thread of the desktop backend: the thread that runs GLib's default main
// context, which owns every GTK and WebKit object.

#include <deque>
#include <mutex>
#include <thread>

#include <glib.h>

#include "util/window_thread.hpp"

namespace tarnix::platform::gtk {

class MainLoop final : public util::WindowThread {
public:
    // The calling thread becomes the window thread.
    MainLoop();
    // Ends the loop if it has not ended.
    ~MainLoop() override;
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    bool post(Task task) override;
    bool on_window_thread() const override { return std::this_thread::get_id() == owner_; }

    // Runs the default main context on the window thread until `quit` (which may
    // come first: then it returns at once).
    void run();
    // Makes `run` return after the current dispatch; callable from the window thread.
    void quit();
    // Refuses later posts and destroys the queued tasks unrun.
    void end();
    bool ended() const;

private:
    static gboolean dispatch(gpointer self);
    void run_queued();

    const std::thread::id owner_;
    mutable std::mutex mutex_;
    std::deque<Task> queue_;
    GSource* pending_ = nullptr;  // the idle source that drains the queue
    bool ended_ = false;
    bool quit_ = false;
};

}  // namespace tarnix::platform::gtk
