#pragma once
// Web resource requests of a page: the context names the shields judge by, and the
// bookkeeping of a verdict (trace and counter event). platform::Window thread only.

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace tarnix::engine_shared {

// The engine's kinds of resource, as WebView2 names its contexts.
enum class ResourceContext {
    Document, Stylesheet, Image, Media, Font, Script, XmlHttpRequest, Fetch, TextTrack, EventSource, WebSocket,
    Manifest, SignedExchange, Ping, CspViolationReport, Other,
};

// A document request is "document" when it is the page's own address (fragments
// aside), else "sub_frame".
std::string resource_type_name(ResourceContext context, std::string_view request_url, std::string_view page_url);

// Asks the judge about an http(s) request and, when it acts, writes the DEBUG trace
// and posts the page's `platform::ShieldBlock` (counted for the page's site, not the request's).
// None when the request goes unchanged.
std::optional<platform::ShieldKind> judge_and_count(const platform::RequestJudge& judge, const std::optional<platform::PageEventSink>& sink,
                                          const platform::ResourceRequest& request);

}  // namespace tarnix::engine_shared
