/*
 * Hands one snapshot to the page policy, the shell page and the autosave, in that order. Apart
 * from the shell, a target left null or empty is skipped.
 */
#include "app/publication/publish.hpp"

#include "app/publication/page_policy_build.hpp"
#include "app/shell/shell_events.hpp"

namespace tarnix::app {

void publish_snapshot(const PublishTargets& targets, const std::vector<state::Workspace>& workspaces,
                      const state::Settings& settings, const std::vector<state::Boost>& boosts,
                      std::string state_text) {
    if (targets.page_policy) {
        bool changed = targets.page_policy->replace(build_page_policy(workspaces, settings, boosts));
        if (changed && targets.start_shields_refresh) targets.start_shields_refresh();
    }
    // A failure known at once comes back in `sent`; one that shows up later on the window thread
    // reaches the `lost_send` callback.
    auto sent = platform::emit_event_text(targets.shell, kStateEvent, std::move(state_text), lost_send(kStateEvent));
    if (!sent) log_failed_send(kStateEvent, sent.error());
    // Counted before the wake-up, so the autosave it wakes already finds this publication in the
    // count.
    if (targets.changes) targets.changes->fetch_add(1);
    if (targets.autosave) targets.autosave->notify();
}

void publish_state_snapshot(const PublishTargets& targets, const state::AppState& snapshot) {
    std::string text;
    state::app_state_to_json_text(snapshot, text);
    publish_snapshot(targets, snapshot.workspaces, snapshot.settings, snapshot.boosts, std::move(text));
}

}  // namespace tarnix::app
