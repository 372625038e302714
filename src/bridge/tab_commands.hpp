#pragma once
// The tab commands as the application carries them out; the bridge methods read
// their arguments and call these.

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"

namespace tarnix::bridge {

class TabCommands {
public:
    virtual ~TabCommands() = default;
};

}  // namespace tarnix::bridge
