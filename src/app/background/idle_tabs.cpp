/*
 * Once a minute, archives tabs or puts them to sleep when they have been unused for longer than
 * the settings allow. A pass first looks for a moved window, then, under a single state lock,
 * renews the times of the tabs on screen, archives, and collects the tabs to put to sleep.
 * Webviews are closed after that lock is released, because closing is awaited; the user can act
 * meanwhile, so each tab chosen for sleep is looked at again just before.
 */
#include "app/background/idle_tabs.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <utility>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "app/page_events/page_events.hpp"
#include "app/publication/state_publication.hpp"
#include "app/shell/shell_events.hpp"
#include "state/internal_pages.hpp"
#include "state/state_ops.hpp"
#include "state/workspace_ops.hpp"
#include "util/clock.hpp"

namespace tarnix::app {

namespace {

constexpr std::int64_t kMinute = 60000;

// A missing key or a value that is not boolean counts as off.
bool flag_on(const state::Settings& settings, std::string_view key) {
    auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Wakes the autosave when the main window moved or changed size since the last save.
asio::awaitable<void> note_moved_window(BrowserApp& app) {
    // A move changes no size: only a fresh read of the window shows it.
    if (app.placement_source() && app.platform()) co_await app.placement_source()->refresh(*app.platform());
    auto captured = capture_window_placement(app);
    if (!captured) co_return;
    if (app.written_placement() != captured) app.autosave_signal().notify();
}

}  // namespace

std::int64_t minutes_setting(const state::Settings& settings, std::string_view key, std::int64_t fallback) {
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    // Tested before the signed case because nlohmann's is_number_integer is true for unsigned
    // numbers too. A value above 9223372036854775807 does not fit and gives the fallback, as does
    // a fraction such as 30.5; negative numbers pass through.
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return fallback;
}

// The moment before which a tab counts as idle: with `now` 10000000 and 60 minutes the span is
// 3600000 and the cutoff 6400000.
std::int64_t idle_cutoff(std::int64_t now, std::int64_t minutes) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    std::int64_t span;
    // The builtin returns true when the product does not fit. The cutoff then stops at the end it
    // was heading for: a huge positive count gives the lowest value, so no tab is old enough, and
    // a huge negative one the highest.
    if (__builtin_mul_overflow(minutes, kMinute, &span)) return minutes > 0 ? lowest : highest;
    std::int64_t cutoff;
    if (__builtin_sub_overflow(now, span, &cutoff)) return span > 0 ? lowest : highest;
    return cutoff;
}

std::vector<std::string> collect_present_items(const std::optional<std::string>& first,
                                               const std::optional<std::string>& second) {
    std::vector<std::string> out;
    if (first) out.push_back(*first);
    if (second) out.push_back(*second);
    return out;
}

// Reads the state afresh under its own lock. The active tab of a workspace in the background is
// not on screen.
bool tab_is_on_screen(BrowserApp& app, std::string_view workspace_id, std::string_view tab_id) {
    auto s = lock_state(app);
    if (s->active_workspace_id != workspace_id) return false;
    const state::Workspace* ws = state::find_workspace(*s, workspace_id);
    if (!ws) return false;
    return ws->active_tab_id == tab_id || ws->split_tab_id == tab_id;
}

std::vector<std::string> archive_idle_tabs(state::Workspace& workspace, std::int64_t cutoff, std::int64_t now,
                                           const std::vector<std::string>& on_screen) {
    std::vector<std::string> archived;
    std::vector<state::Tab> kept;
    for (auto& tab : workspace.tabs) {
        // The workspace's active tab stays even when that workspace is not shown, and so does an
        // address that is not a web address. The comparison is strict: a tab last active exactly
        // at the cutoff is kept.
        const bool idle = !tab.pinned && tab.last_active_at < cutoff && workspace.active_tab_id != tab.id &&
                          !contains(on_screen, tab.id) && state::is_web_address(tab.url);
        if (!idle) {
            // Kept tabs move over in their order; workspace.tabs holds moved-from entries until it
            // is replaced after the loop.
            kept.push_back(std::move(tab));
            continue;
        }
        archived.push_back(tab.id);
        state::ArchivedTab entry;
        entry.id = tab.id;
        // Must come before the next line, which moves the URL out: an untitled tab takes its URL
        // as title.
        entry.title = tab.title.empty() ? tab.url : tab.title;
        entry.url = std::move(tab.url);
        entry.favicon = std::move(tab.favicon);
        entry.group_id = std::move(tab.group_id);
        entry.muted = tab.muted;
        entry.archived_at = now;
        workspace.archived_tabs.push_back(std::move(entry));
    }
    workspace.tabs = std::move(kept);
    auto& list = workspace.archived_tabs;
    // New entries are added at the back, so the oldest go first: three over the limit drops the
    // first three. The size test also keeps `end() - kArchivedTabsKept` from reaching before the
    // beginning.
    if (list.size() > static_cast<std::size_t>(kArchivedTabsKept))
        list.erase(list.begin(), list.end() - kArchivedTabsKept);
    // Needs the final tab list in place, since the workspace may still name a split tab that was
    // just archived.
    state::repair_tab_refs(workspace);
    return archived;
}

asio::awaitable<void> run_idle_tab_pass(std::shared_ptr<BrowserApp> app) {
    co_await note_moved_window(*app);
    const std::int64_t now = clock::now_ms();
    std::vector<std::pair<std::string, std::string>> to_sleep;
    std::vector<std::string> archived;
    // Copied before the state lock is taken, so the two mutexes are never nested here.
    const std::set<std::string> audible = app->audible_tabs().ids();
    {
        auto s = lock_state(*app);
        const state::Settings settings = s->settings;
        const bool archiving = flag_on(settings, "archiveEnabled");
        const bool saving = flag_on(settings, "memorySaverEnabled");
        for (auto& ws : s->workspaces) {
            std::vector<std::string> on_screen;
            if (s->active_workspace_id == ws.id) on_screen = collect_present_items(ws.active_tab_id, ws.split_tab_id);
            // Renewed on each pass, so a tab's idle time starts when it leaves the screen, to
            // within about a minute, and not when it was last opened.
            for (auto& tab : ws.tabs)
                if (contains(on_screen, tab.id)) tab.last_active_at = now;
            // A tab playing sound is in use though nobody looks at it.
            std::vector<std::string> kept = on_screen;
            for (const auto& tab : ws.tabs)
                if (audible.contains(tab.id)) kept.push_back(tab.id);
            if (archiving) {
                auto cutoff = idle_cutoff(now, minutes_setting(settings, "archiveMinutes", 60));
                // Runs before the scan for sleep, which then sees only the tabs that remain; no
                // tab lands in both lists.
                auto ids = archive_idle_tabs(ws, cutoff, now, kept);
                archived.insert(archived.end(), ids.begin(), ids.end());
            }
            if (saving) {
                auto cutoff = idle_cutoff(now, minutes_setting(settings, "memorySaverMinutes", 30));
                for (const auto& tab : ws.tabs) {
                    // `kept` holds nothing but tabs on screen and tabs with sound, so the active
                    // tab of a background workspace may go to sleep although archiving spares it.
                    if (tab.asleep || tab.pinned || contains(kept, tab.id)) continue;
                    if (tab.last_active_at < cutoff) to_sleep.emplace_back(ws.id, tab.id);
                }
            }
        }
    }
    auto webviews = app->webviews();
    for (auto& [ws_id, tab_id] : to_sleep) {
        // The user may have switched to it since the pass above.
        if (tab_is_on_screen(*app, ws_id, tab_id)) continue;
        co_await webviews->close_tab_webview(tab_id);
        Result<void> slept;
        {
            auto s = lock_state(*app);
            slept = state::sleep_tab_in_state(*s, ws_id, tab_id);
        }
        // The state may have changed while the webview was closing; if it does not accept the
        // sleep, no publication or event follows.
        if (!slept) continue;
        publish_state(*app);
        emit_shell_event(app->main_window(), "tb:tab",
                         tab_event_payload(ws_id, tab_id, "sleep", {{"asleep", true}}));
    }
    if (archived.empty()) co_return;
    // These tabs have already left the state, so their webviews are closed by id alone, and one
    // publication covers them all.
    for (auto& tab_id : archived) co_await webviews->close_tab_webview(tab_id);
    publish_state(*app);
}

asio::awaitable<void> run_idle_tab_timer(std::shared_ptr<BrowserApp> app) {
    using namespace std::chrono_literals;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        // Counts from the last due time and not from the end of the pass, so delays do not add up:
        // after a pass of 5 s the wait is 55 s. A pass longer than a minute leaves the due time in
        // the past, and the next wait ends at once.
        due += 60s;
        timer.expires_at(due);
        // The loop has no exit of its own; with use_awaitable a cancelled wait throws, and that
        // ends the coroutine.
        co_await timer.async_wait(asio::use_awaitable);
        co_await run_idle_tab_pass(app);
    }
}

}  // namespace tarnix::app
