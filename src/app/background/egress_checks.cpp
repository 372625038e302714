/*
 * Keeps a workspace marked as being checked while at least one Mark for it lives, with one mutex
 * around the shared marks.
 */
#include "app/background/egress_checks.hpp"

namespace tarnix::app {

EgressChecks::Mark::Mark(EgressChecks& checks, std::string workspace_id)
    : checks_(checks), id_(std::move(workspace_id)) {
    std::lock_guard lock(checks_.mutex_);
    checks_.running_.insert(id_);
}

EgressChecks::Mark::~Mark() {
    std::lock_guard lock(checks_.mutex_);
    auto& marks = checks_.running_;
    // Erasing through the iterator removes a single entry; erasing by key would also drop the
    // marks of overlapping checks.
    if (auto it = marks.find(id_); it != marks.end()) marks.erase(it);
}

bool EgressChecks::running(const std::string& workspace_id) const {
    std::lock_guard lock(mutex_);
    return running_.contains(workspace_id);
}

}  // namespace tarnix::app
