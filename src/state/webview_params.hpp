#pragma once
// What a workspace's content webviews are created with. Any difference in any field
// means new webviews (and a new local proxy) for the workspace.

#include <cstdint>
#include <optional>
#include <string>

#include "state/proxy_records.hpp"

namespace tarnix::state {

struct WebviewParams {
    std::optional<ProxyConfig> proxy;
    std::optional<std::string> timezone;  // the effective one
    std::optional<std::string> locale;
    std::optional<std::uint32_t> canvas_seed;  // set when canvas noise is on
    bool block_webrtc = false;
    bool incognito = false;
    friend bool operator==(const WebviewParams&, const WebviewParams&) = default;
};

}  // namespace tarnix::state
