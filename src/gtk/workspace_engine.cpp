/*
 * Builds one profile's WebKit context and network session, then keeps the session's proxy in step
 * with what callers ask for. Creation fixes the timezone and the storage, so another view may
 * share the engine only when fits() finds both unchanged. The proxy is the part that can change
 * later: set_proxy() compares the request with the stored values and hands real changes to
 * apply_proxy(), which stores them and updates the session.
 */
#include "gtk/workspace_engine.hpp"

#include "gtk/page_source.hpp"
#include "gtk/proxy_login.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {

namespace {
spdlog::logger& engine_log() { return log::get("tarnix_browser::platform"); }
}  // namespace

std::unique_ptr<WorkspaceEngine> WorkspaceEngine::create(const WebviewSpec& spec) {
    std::unique_ptr<WorkspaceEngine> e(new WorkspaceEngine());
    e->data_folder_ = spec.data_folder;
    e->incognito_ = spec.incognito;
    e->timezone_ = spec.timezone;
    // An absent and an empty timezone both become null here, which leaves the page on the system's
    // timezone.
    const char* tz = spec.timezone && !spec.timezone->empty() ? spec.timezone->c_str() : nullptr;
    e->context_ = GRef<WebKitWebContext>::adopt(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "time-zone-override", tz, nullptr)));
    register_page_source_scheme(e->context());
    if (spec.incognito) {
        e->session_ = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    } else {
        std::string data = (spec.data_folder / "data").string();
        std::string cache = (spec.data_folder / "cache").string();
        e->session_ = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
        // Without this WebKit keeps cookies in memory only.
        std::string cookies = (spec.data_folder / "data" / "cookies.sqlite").string();
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(e->session()),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    WebKitNetworkSession* s = e->session();
    webkit_website_data_manager_set_favicons_enabled(webkit_network_session_get_website_data_manager(s), TRUE);
    // HTTP logins stay out of the desktop keyring.
    webkit_network_session_set_persistent_credential_storage_enabled(s, FALSE);
    // Called directly and not through set_proxy(): a new engine's stored proxy is empty, so a spec
    // without a proxy would compare as unchanged and the session would stay on WebKit's default,
    // the system proxy.
    e->apply_proxy(spec.proxy_url, spec.proxy_login);
    return e;
}

bool WorkspaceEngine::same_profile(const WebviewSpec& spec) const {
    return spec.incognito == incognito_ && spec.data_folder == data_folder_;
}

// The timezone is given to the context at construction, so a different one needs a new engine even
// for the same profile.
bool WorkspaceEngine::fits(const WebviewSpec& spec) const { return same_profile(spec) && spec.timezone == timezone_; }

void WorkspaceEngine::set_proxy(const std::optional<std::string>& proxy_url,
                                const std::optional<ProxyCredential>& login) {
    if (proxy_url != proxy_url_ || login != proxy_login_) apply_proxy(proxy_url, login);
}

void WorkspaceEngine::apply_proxy(const std::optional<std::string>& proxy_url,
                                  const std::optional<ProxyCredential>& login) {
    proxy_url_ = proxy_url;
    proxy_login_ = login;
    if (!proxy_url || proxy_url->empty()) {
        // No proxy is set explicitly as a direct connection, so the desktop's own proxy settings
        // do not apply to the profile.
        webkit_network_session_set_proxy_settings(session(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        engine_log().debug("profile {}: direct connection", data_folder_.filename().string());
        return;
    }
    const std::string address = proxy_url_with_login(*proxy_url, login);
    WebKitNetworkProxySettings* ps = webkit_network_proxy_settings_new(address.c_str(), nullptr);
    webkit_network_session_set_proxy_settings(session(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, ps);
    webkit_network_proxy_settings_free(ps);
    // The address may carry a login: it is never written to the log.
    engine_log().debug("profile {}: through its proxy", data_folder_.filename().string());
}

}  // namespace tarnix::platform::gtk
