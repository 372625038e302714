#pragma once
// What a workspace's content webviews are created with. Any difference in any field
// means new webviews (and a new local proxy) for the workspace.

#include <cstdint>
#include <optional>
#include <string>

#include "state/proxy_address.hpp"
#include "state/proxy_records.hpp"

namespace tarnix::webview_manager {

using state::ProxyKind;

// "http", "https", "socks4" or "socks5".
const char* proxy_scheme(ProxyKind kind);

// The proxy a webview talks to: the upstream itself, or the workspace's local
// forwarding proxy on the loopback interface.
struct WebviewProxy {
    std::string host;
    std::uint16_t port = 0;
    ProxyKind kind = ProxyKind::Http;
    friend bool operator==(const WebviewProxy&, const WebviewProxy&) = default;
};

struct WebviewParams {
    std::optional<state::ProxyConfig> proxy;
    std::optional<std::string> timezone;  // the effective one
    std::optional<std::string> locale;
    std::optional<std::uint32_t> canvas_seed;  // set when canvas noise is on
    bool block_webrtc = false;
    bool incognito = false;
    friend bool operator==(const WebviewParams&, const WebviewParams&) = default;
};

// One tab's webview to create.
struct TabWebviewRequest {
    std::string tab_id;
    std::string workspace_id;
    std::string url;
    std::string page_script;  // the workspace's, for all frames; may be empty
    WebviewParams params;
    bool muted = false;  // the tab or its workspace is muted
};

}  // namespace tarnix::webview_manager
