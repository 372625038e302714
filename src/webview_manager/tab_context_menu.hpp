#pragma once
// A tab's context menu: the engine's entries that lead outside this browser go, the
// browser's own (open a link or an image in a new tab, search for the selection,
// view the page's source) come in, each posting an `OpenTab` when chosen.

#include <functional>
#include <string>

#include "platform/context_menu.hpp"
#include "platform/page_event.hpp"
#include "webview_manager/browser_prefs.hpp"

namespace tarnix::webview_manager {

// The configured search engine at the moment of the right-click.
using SearchEngineSource = std::function<SearchEnginePrefs()>;

platform::ContextMenuHandler tab_context_menu_handler(platform::PageEventSink sink, SearchEngineSource search_engine);

// "Search {engine} for “{selection}”", the selection cut to 30 characters and "…".
std::string search_entry_label(const std::string& engine_name, std::string_view selection);
// The template with every "{q}" replaced by the form-encoded selection.
std::string search_address(const std::string& url_template, std::string_view selection);

}  // namespace tarnix::webview_manager
