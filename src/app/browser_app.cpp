/*
 * Guards access to the live state and carries it to the database. A change raises the counter and
 * wakes the autosave, which calls save_state until it succeeds; the way out uses the same
 * function. A save holds the save mutex throughout but the state mutex only while copying, so the
 * state stays usable during the write. The save mutex is taken first, so code holding a StateGuard
 * must not start a save.
 */
#include "app/browser_app.hpp"

#include <algorithm>
#include <chrono>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "app/shell/shell_events.hpp"
#include "store/kv.hpp"
#include "store/save_snapshot.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::app {

std::filesystem::path BrowserApp::data_dir() const {
    // A root of "/data/profiles" gives "/data"; a bare "profiles" has an empty parent and is used
    // itself.
    auto parent = profiles_root_.parent_path();
    return parent.empty() ? profiles_root_ : parent;
}

StateGuard lock_state(BrowserApp& app) { return StateGuard(app.state_mutex_, app.state_); }

state::AppState snapshot_state(BrowserApp& app) {
    auto guard = lock_state(app);
    // The copy is complete before the guard is destroyed and the mutex released.
    return *guard;
}

PublishTargets BrowserApp::publish_targets() {
    // Holds pointers to members of this object, so the targets must not outlive it.
    return PublishTargets{main_window(), page_policy_, &autosave_, start_shields_refresh_, &changes_};
}

std::optional<state::Placement> BrowserApp::written_placement() const {
    std::lock_guard lock(written_placement_mutex_);
    return written_placement_;
}

void BrowserApp::note_written_placement(const state::Placement& written) {
    std::lock_guard lock(written_placement_mutex_);
    written_placement_ = written;
}

std::optional<state::Placement> capture_window_placement(BrowserApp& app) {
    if (!app.placement_source()) return std::nullopt;
    // A page shown full screen says nothing about where the user wants the window.
    if (app.webviews() && app.webviews()->has_fullscreen_tab()) return std::nullopt;
    return app.placement_source()->capture();
}

Result<void> save_window_placement(BrowserApp& app) {
    auto captured = capture_window_placement(app);
    if (!captured) return {};
    // Before the first write nothing is noted, so any captured placement differs and is stored.
    if (app.written_placement() == captured) return {};
    auto text = state::placement_to_json_text(*captured);
    auto c = TRY(app.store().connection());
    TRY(store::put_kv(*c, "window", text));
    // Noted only after the write succeeded, so a failed one is tried again by the next save.
    app.note_written_placement(*captured);
    return {};
}

// `exchange` gives the previous flag, so only a turn sends a notice: two failures and then a
// success give one failing and one recovered notice. On failure `covered` is not stored, and the
// changes still count as unsaved.
void BrowserApp::note_save_outcome(const Result<void>& outcome, std::uint64_t covered) {
    if (outcome) {
        saved_changes_.store(covered);
        if (saving_fails_.exchange(false)) emit_notice(main_window(), kSaveRecoveredNotice);
    } else if (!saving_fails_.exchange(true)) {
        emit_notice(main_window(), fmt::format(fmt::runtime(kSaveFailingNotice), outcome.error().display()));
    }
}

Result<void> save_state(BrowserApp& app) {
    std::lock_guard save(app.save_mutex_);
    // Read before the snapshot: a change racing with it only makes one save more.
    const std::uint64_t covered = app.changes_.load();
    auto snapshot = snapshot_state(app);
    Result<void> outcome = store::save_snapshot(app.store(), std::move(snapshot), app.protection(), app.preserved_);
    // A placement that cannot be written makes the whole save count as failed.
    if (outcome) outcome = save_window_placement(app);
    app.note_save_outcome(outcome, covered);
    return outcome;
}

Result<void> save_if_unsaved(BrowserApp& app) {
    Result<void> outcome = app.unsaved() || app.saving_fails() ? save_state(app) : save_window_placement(app);
    if (!outcome) tarnix::log::get("tarnix_browser::app").error("saving on exit failed: {}", outcome.error().display());
    return outcome;
}

asio::awaitable<void> run_autosave(std::shared_ptr<BrowserApp> app) {
    using namespace std::chrono_literals;
    auto& log = tarnix::log::get("tarnix_browser::app");
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
        co_await app->autosave_signal().wait();
        // Changes made during this pause go into the same save.
        pause.expires_after(400ms);
        co_await pause.async_wait(asio::use_awaitable);
        // The state stays unsaved until a save succeeds.
        auto retry = std::chrono::milliseconds(1s);
        for (;;) {
            // Each try takes a new snapshot, so changes made while saving fails are included.
            auto r = save_state(*app);
            if (r) break;
            log.error("saving failed: {}", r.error().display());
            pause.expires_after(retry);
            co_await pause.async_wait(asio::use_awaitable);
            // The pauses run 1, 2, 4, 8, 16, 32 and then 60 seconds, since 64 is cut to the limit.
            retry = std::min<std::chrono::milliseconds>(retry * 2, 60s);
        }
    }
}

}  // namespace tarnix::app
