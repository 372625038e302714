// clearHistory, removeSiteHistory and listRecentSites.

#include <set>

#include "app/commands/library_commands.hpp"
#include "app/shell/list_broadcasts.hpp"
#include "store/library_writes.hpp"
#include "store/queries.hpp"
#include "url/url.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

constexpr std::int64_t kRecentSitesScanned = 5000;

bridge::Answer null_or_error(Result<void> done) {
    if (!done) return std::unexpected(std::move(done).error());
    return nlohmann::json(nullptr);
}

}  // namespace

std::string history_site_key(std::string_view url) {
    auto parsed = url::Url::parse(url);
    if (!parsed || !parsed->has_host() || parsed->host().empty()) return std::string(url);
    std::string_view host = parsed->host();
    if (host.starts_with("www.")) host.remove_prefix(4);
    std::string key(host);
    if (auto port = parsed->port()) key += ":" + std::to_string(*port);
    return key;
}

asio::awaitable<bridge::Answer> AppLibraryCommands::clear_history(std::optional<std::string> workspace_id) {
    std::optional<std::string_view> which;
    if (workspace_id) which = *workspace_id;
    if (auto done = store::clear_history(app_->store(), which); !done) co_return null_or_error(std::move(done));
    std::optional<std::string> listed = workspace_id;
    if (!listed) listed = lock_state(*app_)->active_workspace_id;
    if (!listed) co_return nlohmann::json(nullptr);
    co_return null_or_error(emit_history_list(*app_, *listed));
}

asio::awaitable<bridge::Answer> AppLibraryCommands::remove_site_history(std::string workspace_id, std::string url) {
    const std::string key = history_site_key(url);
    auto removed = store::delete_visits_matching(app_->store(), workspace_id,
                                                 [&](std::string_view row) { return history_site_key(row) == key; });
    if (!removed) co_return std::unexpected(std::move(removed).error());
    co_return null_or_error(emit_history_list(*app_, workspace_id));
}

asio::awaitable<bridge::Answer> AppLibraryCommands::list_recent_sites(std::string workspace_id, std::uint64_t count) {
    auto rows = CO_TRY(store::query_history(app_->store(), std::string_view(workspace_id), kRecentSitesScanned));
    std::set<std::string> seen;
    auto out = nlohmann::json::array();
    for (const auto& row : rows) {
        if (seen.size() >= count) break;
        if (!seen.insert(history_site_key(row.url)).second) continue;
        out.push_back(state::history_entry_to_json_value(row));
    }
    co_return out;
}

}  // namespace tarnix::app
