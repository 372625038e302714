#pragma once
// The engine of one workspace profile: its web context (the page's timezone) and its
// network session (storage in the data folder, or nothing on disk when private, and
// the proxy). Views built on it share cookies and storage. Window thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <webkit/webkit.h>

#include "gtk/gobject_ref.hpp"
#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

class WorkspaceEngine {
public:
    static std::unique_ptr<WorkspaceEngine> create(const WebviewSpec& spec);

    // Whether a view of `spec` can be built on this engine: the same profile and the
    // same construct-only parameters.
    bool fits(const WebviewSpec& spec) const;
    bool same_profile(const WebviewSpec& spec) const;
    // The proxy can change under live views: it applies to the next requests.
    // A SOCKS proxy's login goes into the address the session gets (its user
    // information); an HTTP proxy's is answered by the views (proxy_login.hpp).
    void set_proxy(const std::optional<std::string>& proxy_url, const std::optional<ProxyCredential>& login);

    WebKitWebContext* context() const { return context_.get(); }
    WebKitNetworkSession* session() const { return session_.get(); }
    const std::optional<std::string>& timezone() const { return timezone_; }

private:
    WorkspaceEngine() = default;
    void apply_proxy(const std::optional<std::string>& proxy_url, const std::optional<ProxyCredential>& login);
    std::filesystem::path data_folder_;
    bool incognito_ = false;
    std::optional<std::string> timezone_;
    std::optional<std::string> proxy_url_;
    std::optional<ProxyCredential> proxy_login_;
    GRef<WebKitWebContext> context_;
    GRef<WebKitNetworkSession> session_;
};

}  // namespace tarnix::platform::gtk
