/*
 * Holds the last state object and a one-place slot for a downloaded update, each behind its own
 * mutex, so reading the state does not wait while a package is moved.
 */
#include "update/updates.hpp"

namespace tarnix::update {

Updates::Updates(std::string current_version, Emit emit)
    : current_version_(std::move(current_version)),
      emit_(std::move(emit)),
      state_({{"status", "idle"}, {"currentVersion", current_version_}}) {}

void Updates::emit_state(nlohmann::json object) {
    object["currentVersion"] = current_version_;
    {
        // The lock ends before the send, so a callback that calls state() does not lock the same
        // mutex twice.
        std::lock_guard g(state_mutex_);
        state_ = object;
    }
    // Nobody listening is no failure: the stored object is current all the same.
    if (emit_) emit_(kUpdateStateEvent, object);
}

nlohmann::json Updates::state() const {
    std::lock_guard g(state_mutex_);
    return state_;
}

void Updates::park(PendingUpdate update) {
    std::lock_guard g(pending_mutex_);
    pending_ = std::move(update);
}

std::optional<PendingUpdate> Updates::take_pending() {
    std::lock_guard g(pending_mutex_);
    // A moved-from optional still holds a value; exchange really empties the slot.
    return std::exchange(pending_, std::nullopt);
}

bool Updates::has_pending() const {
    std::lock_guard g(pending_mutex_);
    return pending_.has_value();
}

}  // namespace tarnix::update
