/*
 * Names a request's kind for the shields and carries out their verdict. A verdict to act is
 * logged, posted to the page's sink if there is one, and returned to the caller.
 */
#include "engine_shared/resource_requests.hpp"

#include "util/log.hpp"

namespace tarnix::engine_shared {

namespace {
std::string_view before_fragment(std::string_view s) { return s.substr(0, s.find('#')); }
}  // namespace

std::string resource_type_name(ResourceContext context, std::string_view request_url, std::string_view page_url) {
    switch (context) {
    case ResourceContext::Document:
        return before_fragment(request_url) == before_fragment(page_url) ? "document" : "sub_frame";
    case ResourceContext::Stylesheet: return "stylesheet";
    case ResourceContext::Image: return "image";
    case ResourceContext::Media: return "media";
    case ResourceContext::Font: return "font";
    case ResourceContext::Script: return "script";
    case ResourceContext::XmlHttpRequest:
    case ResourceContext::Fetch: return "xmlhttprequest";
    case ResourceContext::WebSocket: return "websocket";
    case ResourceContext::Ping: return "ping";
    case ResourceContext::CspViolationReport: return "csp_report";
    // TextTrack, EventSource, Manifest and SignedExchange land here along with Other.
    default: return "other";
    }
}

std::optional<platform::ShieldKind> judge_and_count(const platform::RequestJudge& judge, const std::optional<platform::PageEventSink>& sink,
                                          const platform::ResourceRequest& request) {
    // With no judge, or for an address such as "data:…", there is no verdict, no trace and no
    // event.
    if (!judge || request.url.size() < 4 || !request.url.starts_with("http")) return std::nullopt;
    std::optional<platform::ShieldKind> kind = judge(request);
    if (!kind) return std::nullopt;
    log::get("tarnix_browser::platform").debug("shields: {} {} {}", shield_kind_name(*kind), request.context, request.url);
    if (sink) post_page_event(*sink, platform::page::ShieldBlock{request.page_url, *kind});
    return kind;
}

}  // namespace tarnix::engine_shared
