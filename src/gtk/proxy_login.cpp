/*
 * Supplies a proxy's login in one of two ways, depending on the proxy's scheme.
 * proxy_url_with_login writes it into a SOCKS address and leaves other addresses alone;
 * answer_proxy_logins connects a handler that gives it when the engine asks.
 */
#include "gtk/proxy_login.hpp"

#include <string_view>

#include <glib.h>

namespace tarnix::platform::gtk {

namespace {

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    // FALSE leaves the request to the default handling, so a website's own login prompt never
    // receives the proxy's credential. The host must match as exact text.
    if (!webkit_authentication_request_is_for_proxy(request)) return FALSE;
    const char* host = webkit_authentication_request_get_host(request);
    if (!host || std::string_view(host) != "127.0.0.1") return FALSE;
    // A retry means this same login was just refused; sending it again could loop.
    if (webkit_authentication_request_is_retry(request)) {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }
    const auto* login = static_cast<const ProxyCredential*>(data);
    WebKitCredential* credential = webkit_credential_new(login->username.c_str(), login->password.c_str(),
                                                         WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(request, credential);
    webkit_credential_free(credential);
    return TRUE;
}

std::string escaped(const std::string& text) {
    char* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string out = e ? e : "";
    g_free(e);
    return out;
}

}  // namespace

std::string proxy_url_with_login(const std::string& proxy_url, const std::optional<ProxyCredential>& login) {
    if (!login) return proxy_url;
    const std::size_t scheme_end = proxy_url.find("://");
    if (scheme_end == std::string::npos) return proxy_url;
    // An HTTP proxy's address with user information makes the engine ask that proxy
    // for its own address instead of the page; its login goes through the view's
    // login request alone. SOCKS has no such request.
    if (!std::string_view(proxy_url).substr(0, scheme_end).starts_with("socks")) return proxy_url;
    return proxy_url.substr(0, scheme_end + 3) + escaped(login->username) + ":" + escaped(login->password) + "@" +
           proxy_url.substr(scheme_end + 3);
}

void answer_proxy_logins(WebKitWebView* view, const ProxyCredential& login) {
    // The handler gets its own copy of the login, deleted when the signal connection goes, so the
    // caller's may end earlier.
    g_signal_connect_data(view, "authenticate", G_CALLBACK(on_authenticate), new ProxyCredential(login),
                          +[](gpointer data, GClosure*) { delete static_cast<ProxyCredential*>(data); },
                          GConnectFlags(0));
}

}  // namespace tarnix::platform::gtk
