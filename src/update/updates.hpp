#pragma once
// What the program knows about updates: the state the shell page shows, the verified
// package waiting to be installed, and the lock that lets one update run go on at a time.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/release.hpp"
#include "util/async_mutex.hpp"

namespace tarnix::update {

inline constexpr const char* kUpdateStateEvent = "tb:update-state";

struct PendingUpdate {
    UpdateRelease release;
    std::vector<std::uint8_t> package;
};

class Updates {
public:
    using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

    Updates(std::string current_version, Emit emit);
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    const std::string& current_version() const { return current_version_; }

    // Stores the object (its `currentVersion` set to the running version) and then
    // sends it, so a later `state()` never answers an older object than the page saw.
    void emit_state(nlohmann::json object);
    nlohmann::json state() const;

    // Puts the update into the slot, dropping one that was there.
    void park(PendingUpdate update);
    // Takes the update out; the slot is empty afterwards.
    std::optional<PendingUpdate> take_pending();
    bool has_pending() const;

    // Held by one update run from its start to its end; only ever tried.
    util::AsyncMutex busy;

private:
    std::string current_version_;
    Emit emit_;
    mutable std::mutex state_mutex_;
    nlohmann::json state_;
    mutable std::mutex pending_mutex_;
    std::optional<PendingUpdate> pending_;
};

}  // namespace tarnix::update
