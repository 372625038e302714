#pragma once
// How a content view logs in to its workspace's local forwarding proxy with the
// proxy's own credential: a SOCKS proxy's in the proxy address the session gets, an
// HTTP proxy's as the answer to the engine's proxy login request. Window thread only.

#include <optional>
#include <string>

#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

// A SOCKS `proxy_url` with the login as its user information; any other, or one
// without a login, as it is.
std::string proxy_url_with_login(const std::string& proxy_url, const std::optional<ProxyCredential>& login);

// Answers the view's login requests from a proxy on 127.0.0.1 with `login`, once:
// a refused retry is cancelled rather than asked again.
void answer_proxy_logins(WebKitWebView* view, const ProxyCredential& login);

}  // namespace tarnix::platform::gtk
