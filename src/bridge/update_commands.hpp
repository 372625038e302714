#pragma once
// The update service as the bridge methods reach it.

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"

namespace tarnix::bridge {

class UpdateCommands {
public:
    virtual ~UpdateCommands() = default;

    // One update run with its failures reported; answers the update state it ended in.
    virtual asio::awaitable<Result<Json>> check_for_updates() = 0;
    // Saves, then installs the downloaded update; the process ends when it is installed.
    virtual asio::awaitable<Result<Json>> install_update() = 0;
    virtual Json get_update_state() = 0;
};

}  // namespace tarnix::bridge
