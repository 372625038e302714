#pragma once
// The workspace commands as the application carries them out; the bridge methods read
// their arguments and call these.

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"

namespace tarnix::bridge {

class WorkspaceCommands {
public:
    virtual ~WorkspaceCommands() = default;
};

}  // namespace tarnix::bridge
