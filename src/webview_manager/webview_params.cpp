#include "webview_manager/webview_params.hpp"

#include "address/page_scripts.hpp"
#include "state/state_ops.hpp"
#include "util/white_space.hpp"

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

std::uint32_t fnv1a_32(std::string_view bytes) {
    std::uint32_t h = 0x811C9DC5u;
    for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

WebviewParams webview_params(const state::Workspace& ws) {
    WebviewParams p;
    if (ws.proxy && !trim_white_space(ws.proxy->host).empty()) {
        p.proxy = *ws.proxy;
        p.proxy->timezone_manual.reset();
        p.proxy->timezone.reset();
    }
    p.timezone = state::effective_timezone(ws);
    if (ws.locale && !ws.locale->empty()) p.locale = ws.locale;
    if (!ws.fingerprint || ws.fingerprint->canvas_noise) p.canvas_seed = fnv1a_32(ws.id);
    p.block_webrtc = ws.fingerprint ? ws.fingerprint->block_web_rtc : true;
    p.incognito = ws.incognito;
    return p;
}

TabWebviewRequest tab_webview_request(const state::Tab& tab, const state::Workspace& workspace) {
    TabWebviewRequest r;
    r.tab_id = tab.id;
    r.workspace_id = workspace.id;
    r.url = tab.url;
    r.params = webview_params(workspace);
    r.muted = tab.muted || workspace.muted;
    if (r.params.canvas_seed) r.page_script = address::canvas_noise_script(*r.params.canvas_seed);
    return r;
}

}  // namespace tarnix::webview_manager
