#pragma once
// The idle-tab timer: once a minute it notes a moved main window, marks the tabs
// on screen as used, archives tabs left alone too long and puts others to sleep.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "app/browser_app.hpp"
#include "state/settings.hpp"
#include "state/workspace.hpp"

namespace tarnix::app {

inline constexpr std::int64_t kArchivedTabsKept = 500;

// Never returns; the first run comes a minute after the start.
asio::awaitable<void> run_idle_tab_timer(std::shared_ptr<BrowserApp> app);

// One run of the timer, at the clock's current time.
asio::awaitable<void> run_idle_tab_pass(std::shared_ptr<BrowserApp> app);

// Moves the workspace's idle tabs to its archived list (with the state lock held);
// the archived tabs' ids in tab order.
std::vector<std::string> archive_idle_tabs(state::Workspace& workspace, std::int64_t cutoff, std::int64_t now,
                                           const std::vector<std::string>& on_screen);

// The active workspace's active tab or split partner; takes the state lock.
bool tab_is_on_screen(BrowserApp& app, std::string_view workspace_id, std::string_view tab_id);

// The set ones of the two, in order.
std::vector<std::string> collect_present_items(const std::optional<std::string>& first,
                                               const std::optional<std::string>& second);

// A user's minutes setting: a JSON integer in the signed 64-bit range, else `fallback`.
std::int64_t minutes_setting(const state::Settings& settings, std::string_view key, std::int64_t fallback);

// now − minutes × 60000, held at the ends of the 64-bit range instead of overflowing.
std::int64_t idle_cutoff(std::int64_t now, std::int64_t minutes);

}  // namespace tarnix::app
