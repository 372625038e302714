#pragma once
// Proxy checks and the egress refresh: where a workspace's traffic leaves the
// network, its location and the timezone learnt from it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"
#include "proxy/egress.hpp"
#include "state/proxy_records.hpp"

namespace tarnix::app {

// The check answer for a proxy configuration: {ok, message, timezone, proxyChain,
// egressIp, egressCity, egressCountry, egressRegion, egressCountryCode, isp} on
// success, {ok: false, message, timezone: null} on any failure. A timezone that is
// not a valid name is left out (null). Never fails.
asio::awaitable<nlohmann::json> check_proxy(std::optional<proxy::LookupService> service, state::ProxyConfig config,
                                            proxy::ProbeOptions options = {});

// Checks the workspace's proxy and stores the outcome in its proxy status; when that
// changes what its webviews are built with, they and its local proxy are closed and
// the webview sync is woken to make new ones. Nothing without a proxy.
asio::awaitable<void> apply_egress_answer(BrowserApp& app, std::string workspace_id);

// Refreshes the egress of the given workspace, or of all of them: proxied ones
// through their proxy, the others with one direct look-up shared by all.
asio::awaitable<void> refresh_egress(BrowserApp& app, std::optional<std::string> workspace_id);

// Starts `refresh_egress` as a detached task. The workspaces it checks count as
// being checked from this call on.
void start_refresh_egress(const std::shared_ptr<BrowserApp>& app, std::optional<std::string> workspace_id,
                          const asio::any_io_executor& executor);

}  // namespace tarnix::app
