#pragma once
// The page-event pump: what the content webviews' pages did, applied to the
// state, the history and downloads tables and the run-only maps, and told to the
// shell page.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"
#include "platform/page_event.hpp"
#include "util/channel.hpp"

namespace tarnix::app {

// What a page reports is cut to these many bytes, at a character boundary, before
// it is stored or sent to the shell: an address keeps its origin and far more than
// any real one needs; a title more than a tab or a history row can show.
inline constexpr std::size_t kPageAddressCap = 32 * 1024;
inline constexpr std::size_t kPageTitleCap = 4 * 1024;

// Takes the events one after another, in posting order, until every sender is
// gone. A failed event is logged at DEBUG and the next one goes on. Tasks an event
// starts (opening a tab) run on `executor`. The events queued at a wake share one
// store transaction and send each changed history list once; a queued title that
// a later one of the same tab replaces is skipped.
asio::awaitable<void> run_page_event_pump(std::shared_ptr<BrowserApp> app,
                                          util::Receiver<platform::PageEvent> events,
                                          asio::io_context::executor_type executor);

// One event. What was done before an error stays done.
asio::awaitable<Result<void>> handle_page_event(std::shared_ptr<BrowserApp> app, platform::PageEvent event,
                                                asio::io_context::executor_type executor);

// The "tb:tab" payload: kind, workspaceId, tabId, then every member of `fields`
// (a value that is not an object adds nothing).
nlohmann::json tab_event_payload(std::string_view workspace_id, std::string_view tab_id, std::string_view kind,
                                 const nlohmann::json& fields);

}  // namespace tarnix::app
