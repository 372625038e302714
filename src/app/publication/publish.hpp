#pragma once
// State publication: after every change the page policy is rebuilt from a
// snapshot and compared, the snapshot goes to the shell page as "tb:state" and
// the autosave task is woken.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "address/page_policy.hpp"
#include "platform/webview_ops.hpp"
#include "state/app_state.hpp"
#include "state/boost.hpp"
#include "state/settings.hpp"
#include "state/workspace.hpp"
#include "util/notify.hpp"

namespace tarnix::app {

inline constexpr const char* kStateEvent = "tb:state";

// Where a publication goes; `BrowserApp` holds one for its life.
struct PublishTargets {
    platform::WindowHandle shell;
    std::shared_ptr<address::PagePolicyLock> page_policy;
    util::Notify* autosave = nullptr;
    // Starts the refresh of the open pages' shields as a detached task; called
    // only when the policy changed.
    std::function<void()> start_shields_refresh;
    // Counts publications, so that a save knows whether it covers the latest change.
    std::atomic<std::uint64_t>* changes = nullptr;
};

// The steps after the snapshot, all on the copy and none under the state lock:
// build and replace the page policy (a change starts the shields refresh),
// emit "tb:state" with `state_text` (the snapshot's text form; a failed send is
// logged at WARN), and wake the autosave in every case. Never fails.
void publish_snapshot(const PublishTargets& targets, const std::vector<state::Workspace>& workspaces,
                      const state::Settings& settings, const std::vector<state::Boost>& boosts,
                      std::string state_text);

// `publish_snapshot` on a snapshot taken by the caller, written to its text form here.
void publish_state_snapshot(const PublishTargets& targets, const state::AppState& snapshot);

}  // namespace tarnix::app
