#pragma once
// The DevTools-protocol commands that give a workspace's pages their timezone and
// language.

#include <vector>

#include "platform/platform.hpp"
#include "state/webview_params.hpp"

namespace tarnix::emulation {

// Zero to three commands, in the order they must be sent.
std::vector<platform::CdpCommand> emulation_overrides(const state::WebviewParams& params);

}  // namespace tarnix::emulation
