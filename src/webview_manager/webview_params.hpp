#pragma once
// The parameters of a workspace's content webviews, worked out from the workspace,
// and the request that creates one tab's webview.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/proxy_address.hpp"
#include "state/proxy_records.hpp"
#include "state/tab.hpp"
#include "state/webview_params.hpp"
#include "state/workspace.hpp"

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
    // The local forwarding proxy's credential the webview presents; none for an upstream.
    std::optional<state::ProxyLogin> login;
    friend bool operator==(const WebviewProxy&, const WebviewProxy&) = default;
};

using state::WebviewParams;

// One tab's webview to create.
struct TabWebviewRequest {
    std::string tab_id;
    std::string workspace_id;
    std::string url;
    std::string page_script;  // the workspace's, for all frames; may be empty
    WebviewParams params;
    bool muted = false;  // the tab or its workspace is muted
};

// The settings the workspace's webviews are built with: its proxy when the host is
// not blank (its timezones left out: the effective one has its own field), the
// effective timezone, a non-empty locale, the canvas-noise seed (a hash of the
// workspace id) unless canvas noise is off, the WebRTC block (on without a
// fingerprint record) and the private-session flag.
WebviewParams webview_params(const state::Workspace& workspace);

// 32-bit FNV-1a of the bytes.
std::uint32_t fnv1a_32(std::string_view bytes);

// What the tab's webview is created from; with a canvas seed its page script is the
// canvas noise.
TabWebviewRequest tab_webview_request(const state::Tab& tab, const state::Workspace& workspace);

}  // namespace tarnix::webview_manager
