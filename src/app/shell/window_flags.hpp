#pragma once
// What the main window's shell page said about itself in this run, as the
// bringing of the webviews in line reads it.

#include <atomic>

namespace tarnix::app {

class WindowFlags {
public:
    // A menu or dialog of the shell page covers the content.
    bool overlay() const { return overlay_.load(); }
    // True when this changed it; two calls racing with the same value see one change.
    bool set_overlay(bool open) { return overlay_.exchange(open) != open; }

    // Keyboard focus asked for while no tab could be shown; the next showing gives it.
    void ask_focus_later() { pending_focus_.store(true); }
    void drop_pending_focus() { pending_focus_.store(false); }
    // Whether focus was waiting, and it waits no more.
    bool take_pending_focus() { return pending_focus_.exchange(false); }
    bool focus_pending() const { return pending_focus_.load(); }

    // The shell page's report of its content area: true for the first one in this run.
    bool note_content_reported() { return !content_reported_.exchange(true); }
    bool content_reported() const { return content_reported_.load(); }

private:
    std::atomic<bool> overlay_{false};
    std::atomic<bool> pending_focus_{false};
    std::atomic<bool> content_reported_{false};
};

}  // namespace tarnix::app
