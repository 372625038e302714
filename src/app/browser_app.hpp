#pragma once
// The one shared runtime object: the live state under its mutex, the store,
// the main window and the content webviews, and what the background tasks share.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "address/page_policy.hpp"
#include "app/background/audible_tabs.hpp"
#include "app/background/egress_checks.hpp"
#include "app/commands/closed_tabs.hpp"
#include "app/extensions/store_update_gate.hpp"
#include "app/page_events/run_downloads.hpp"
#include "app/page_events/shield_counters.hpp"
#include "app/publication/publish.hpp"
#include "app/shell/window_flags.hpp"
#include "crx/installs.hpp"
#include "desktop/data_protection.hpp"
#include "placement/placement.hpp"
#include "platform/page_event.hpp"
#include "platform/platform.hpp"
#include "proxy/egress.hpp"
#include "state/app_state.hpp"
#include "state/browsing_records.hpp"
#include "state/small_records.hpp"
#include "state/window_records.hpp"
#include "store/preserved.hpp"
#include "store/store.hpp"
#include "update/update_service.hpp"
#include "util/async_mutex.hpp"
#include "util/channel.hpp"
#include "util/notify.hpp"
#include "util/runtime.hpp"
#include "webview_manager/webview_manager.hpp"

namespace tarnix::app {

using placement::MainWindowPlacement;

class BrowserApp;

// Holds the state mutex; the state is reached through it. Hold it for the
// steps of one change only, never across a wait.
class StateGuard {
public:
    state::AppState& operator*() const { return *state_; }
    state::AppState* operator->() const { return state_; }

private:
    friend StateGuard lock_state(BrowserApp& app);
    StateGuard(std::mutex& m, state::AppState& s) : lock_(m), state_(&s) {}
    std::unique_lock<std::mutex> lock_;
    state::AppState* state_;
};

struct BrowserAppParts {
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<MainWindowPlacement> placement;
    std::shared_ptr<webview_manager::WebviewManager> webviews;
    store::Store store;
    std::shared_ptr<desktop::DataProtection> protection;
    std::filesystem::path profiles_root;
};

class BrowserApp {
public:
    BrowserApp(BrowserAppParts parts, state::AppState state, store::Preserved preserved)
        : platform_(std::move(parts.platform)),
          placement_(std::move(parts.placement)),
          webviews_(std::move(parts.webviews)),
          store_(std::move(parts.store)),
          protection_(std::move(parts.protection)),
          profiles_root_(std::move(parts.profiles_root)),
          state_(std::move(state)),
          preserved_(std::move(preserved)) {}
    BrowserApp(const BrowserApp&) = delete;
    BrowserApp& operator=(const BrowserApp&) = delete;

    const store::Store& store() const { return store_; }
    desktop::DataProtection& protection() const { return *protection_; }
    // The application handle and its window "main".
    const std::shared_ptr<platform::Platform>& platform() const { return platform_; }
    platform::WindowHandle main_window() const { return platform::WindowHandle(platform_, "main"); }
    const std::shared_ptr<MainWindowPlacement>& placement_source() const { return placement_; }
    const std::shared_ptr<webview_manager::WebviewManager>& webviews() const { return webviews_; }
    const std::filesystem::path& profiles_root() const { return profiles_root_; }
    // The data directory: the parent of the profiles root (the root itself when it has none).
    std::filesystem::path data_dir() const;

    // Where `publish_state` sends each snapshot; waking the autosave is its last step.
    PublishTargets publish_targets();
    const std::shared_ptr<address::PagePolicyLock>& page_policy() const { return page_policy_; }

    // What a changed page policy starts (a detached shields refresh); set once when built.
    void set_shields_refresh(std::function<void()> start) { start_shields_refresh_ = std::move(start); }

    util::Notify& autosave_signal() { return autosave_; }
    // True while a change is published that no successful save has covered yet.
    bool unsaved() const { return changes_.load() != saved_changes_.load(); }
    // True from a failed save until the next one succeeds.
    bool saving_fails() const { return saving_fails_.load(); }
    util::Notify& webview_sync_signal() { return webview_sync_; }

    // Each run-only table below belongs to one concern, named by the folder its type
    // lives in; its own lock is taken inside and is a leaf.
    ClosedTabs& closed_tabs() { return closed_tabs_; }
    RunDownloads& downloads() { return downloads_; }
    ShieldCounters& shield_counters() { return shield_counters_; }
    AudibleTabs& audible_tabs() { return audible_tabs_; }
    EgressChecks& egress() { return egress_; }
    WindowFlags& window_flags() { return window_flags_; }
    // Store installs in flight and staged packages waiting for the user's answer.
    crx::InstallRegistry& extension_installs() { return extension_installs_; }
    StoreUpdateGate& store_update_gate() { return store_update_gate_; }

    // The update service; none where the program is built without one (tests). Set once when built.
    const std::shared_ptr<update::UpdateService>& update_service() const { return updates_; }
    void set_update_service(std::shared_ptr<update::UpdateService> service) { updates_ = std::move(service); }

    // The placement last written to the database; none until the first save.
    std::optional<state::Placement> written_placement() const;
    void note_written_placement(const state::Placement& written);

    // Orders every bringing of the webviews in line with the state, delayed hides
    // included: held across the awaits of one bringing.
    asio::awaitable<util::AsyncMutex::Guard> webview_sync_turn() { return webview_sync_lock_.lock(); }

    // What a change of `userExtensions` outside a command starts (the profiles follow
    // the list on a task of their own); set once when built.
    void set_extensions_refresh(std::function<void()> start) { start_extensions_refresh_ = std::move(start); }
    void extensions_changed() {
        if (start_extensions_refresh_) start_extensions_refresh_();
    }

private:
    friend StateGuard lock_state(BrowserApp& app);
    friend Result<void> save_state(BrowserApp& app);

    // Counts the changes a save covered and tells the user when saving starts or stops failing.
    void note_save_outcome(const Result<void>& outcome, std::uint64_t covered);

    // Declared first, so they are destroyed after the parts below, which may still use them.
    ClosedTabs closed_tabs_;
    RunDownloads downloads_;
    ShieldCounters shield_counters_;
    AudibleTabs audible_tabs_;
    mutable std::mutex written_placement_mutex_;
    std::optional<state::Placement> written_placement_;
    WindowFlags window_flags_;
    util::AsyncMutex webview_sync_lock_;
    crx::InstallRegistry extension_installs_;
    std::shared_ptr<update::UpdateService> updates_;
    EgressChecks egress_;
    StoreUpdateGate store_update_gate_;

    std::shared_ptr<platform::Platform> platform_;
    std::shared_ptr<MainWindowPlacement> placement_;
    std::shared_ptr<webview_manager::WebviewManager> webviews_;
    store::Store store_;
    std::shared_ptr<desktop::DataProtection> protection_;
    std::filesystem::path profiles_root_;
    std::shared_ptr<address::PagePolicyLock> page_policy_ = std::make_shared<address::PagePolicyLock>();

    std::mutex state_mutex_;
    state::AppState state_;

    // One save at a time, from before its snapshot to its commit, so the
    // database never goes back to an older snapshot. Guards `preserved_`.
    std::mutex save_mutex_;
    store::Preserved preserved_;

    util::Notify autosave_;
    util::Notify webview_sync_;
    std::function<void()> start_shields_refresh_;
    std::function<void()> start_extensions_refresh_;
    // The loaded state counts as one change: what loading filled in is not stored yet.
    std::atomic<std::uint64_t> changes_{1};
    std::atomic<std::uint64_t> saved_changes_{0};
    std::atomic<bool> saving_fails_{false};
};

StateGuard lock_state(BrowserApp& app);
// A copy of the whole state, taken under the mutex.
state::AppState snapshot_state(BrowserApp& app);

// The main window's placement; none while a tab's page is full screen or when it cannot be read.
std::optional<state::Placement> capture_window_placement(BrowserApp& app);

// Snapshot, then the whole-state transaction, then the placement when it changed.
// Saves never overlap. The first failure after a success tells the user once that
// changes cannot be saved; the first success after failures tells them saving works again.
[[nodiscard]] Result<void> save_state(BrowserApp& app);
// What every way out calls before the process ends: saves when a change is not
// saved yet (and the placement when it moved); logs "saving on exit failed: "
// with the error at ERROR and gives the error back.
[[nodiscard]] Result<void> save_if_unsaved(BrowserApp& app);
// The notice texts of failing and recovered saves.
inline constexpr const char* kSaveFailingNotice =
    "Your changes can't be saved right now: {}. Tarnix Browser keeps trying.";
inline constexpr const char* kSaveRecoveredNotice = "Your changes are being saved again.";
// Writes the "window" document when the placement differs from the last one written.
[[nodiscard]] Result<void> save_window_placement(BrowserApp& app);
// Waits for the autosave signal, pauses 400 ms, saves; a failed save is logged and
// tried again after a growing pause (1 s doubling up to 60 s) until one succeeds.
asio::awaitable<void> run_autosave(std::shared_ptr<BrowserApp> app);

}  // namespace tarnix::app
