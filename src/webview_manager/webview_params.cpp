#include "webview_manager/webview_params.hpp"

namespace tarnix::webview_manager {

const char* proxy_scheme(ProxyKind kind) {
    switch (kind) {
    case ProxyKind::Http: return "http";
    case ProxyKind::Https: return "https";
    case ProxyKind::Socks4: return "socks4";
    case ProxyKind::Socks5: return "socks5";
    }
    return "http";
}

}  // namespace tarnix::webview_manager
