#pragma once
// The workspace commands as the application carries them out; the bridge methods read
// their arguments and call these.

#include <string>

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"
#include "state/proxy_records.hpp"

namespace tarnix::bridge {

class WorkspaceCommands {
public:
    virtual ~WorkspaceCommands() = default;

    // Adds the workspace described by `details` (an object of workspace keys) with
    // one tab at the home page and makes it active; answers its id.
    virtual asio::awaitable<Result<std::string>> create_workspace(Json details) = 0;
    // Merges `patch` into the workspace and validates it; a refusal changes nothing.
    virtual asio::awaitable<Result<void>> update_workspace(std::string workspace_id, Json patch) = 0;
    virtual asio::awaitable<Result<void>> mute_workspace(std::string workspace_id, bool muted) = 0;
    virtual asio::awaitable<Result<void>> switch_workspace(std::string workspace_id) = 0;
    // Refuses the last workspace; removes the rest of it, its data folder included.
    virtual asio::awaitable<Result<void>> delete_workspace(std::string workspace_id) = 0;
    // The engine's browsing data of the workspace's profile.
    virtual asio::awaitable<Result<void>> clear_workspace_data(std::string workspace_id) = 0;
    // Tests a proxy configuration through the egress look-up; failures are answers
    // with `ok` false, never errors.
    virtual asio::awaitable<Json> check_proxy(state::ProxyConfig proxy) = 0;
};

}  // namespace tarnix::bridge
