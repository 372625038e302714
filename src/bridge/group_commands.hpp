#pragma once
// The group commands as the application carries them out; the bridge methods read
// their arguments and call these.

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"

namespace tarnix::bridge {

class GroupCommands {
public:
    virtual ~GroupCommands() = default;
};

}  // namespace tarnix::bridge
