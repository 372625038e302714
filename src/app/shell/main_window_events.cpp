#include "app/shell/main_window_events.hpp"

#include <future>

#include <asio/post.hpp>

#include "app/commands/update_commands.hpp"
#include "util/log.hpp"

namespace tarnix::app {

namespace {

// After a resize or scale change: wakes the autosave when the maximized state
// differs from the one last written (or nothing was written yet). Stands still
// while a tab's page is full screen.
void note_window_state_change(BrowserApp& app) {
    std::optional<bool> written;
    if (auto last = app.written_placement()) written = last->maximized;
    // None while a page is full screen or when the placement cannot be read.
    auto now = capture_window_placement(app);
    if (!now) return;
    if (!written || *written != now->maximized) app.autosave_signal().notify();
}

// The save runs on a runtime worker; this thread only waits for its end.
[[nodiscard]] Result<void> save_on_runtime(const std::shared_ptr<BrowserApp>& app, asio::any_io_executor runtime) {
    auto done = std::make_shared<std::promise<Result<void>>>();
    auto result = done->get_future();
    asio::post(runtime, [app, done] { done->set_value(save_state(*app)); });
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The runtime ended first and dropped the save unrun.
        return std::unexpected(AppError(FrameworkError{"the runtime has ended"}));
    }
}

}  // namespace

void handle_main_window_event(const std::shared_ptr<BrowserApp>& app, placement::MainWindowTracker& tracker,
                              asio::any_io_executor runtime, const platform::WindowEvent& event) {
    auto& log = log::get("tarnix_browser");
    platform::Window* window = app->platform()->window("main");
    if (!window) return;
    switch (event.kind) {
        case platform::WindowEventKind::Resized:
        case platform::WindowEventKind::ScaleChanged:
            tracker.refresh(*window);
            if (auto laid = app->webviews()->layout_content_webviews_now(*window); !laid)
                log.warn("resize: {}", laid.error().display());
            note_window_state_change(*app);
            break;
        case platform::WindowEventKind::CloseRequested:
            tracker.refresh(*window);
            tracker.closing();
            if (auto saved = save_on_runtime(app, runtime); !saved)
                log.error("saving on exit failed: {}", saved.error().display());
            install_pending_on_close(*app);
            break;
    }
}

}  // namespace tarnix::app
