#include "app/commands/list_commands.hpp"

#include <algorithm>

#include "store/queries.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

std::optional<std::string_view> view_of(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    return std::string_view(*id);
}

}  // namespace

Result<nlohmann::json> list_history(BrowserApp& app, const std::optional<std::string>& workspace_id,
                                    std::int64_t limit) {
    auto rows = TRY(store::query_history(app.store(), view_of(workspace_id), std::clamp<std::int64_t>(limit, 1, 5000)));
    auto out = nlohmann::json::array();
    for (const auto& row : rows) out.push_back(state::history_entry_to_json_value(row));
    return out;
}

Result<nlohmann::json> list_downloads(BrowserApp& app, const std::optional<std::string>& workspace_id) {
    auto rows = TRY(store::query_downloads(app.store(), view_of(workspace_id)));
    app.downloads().overlay(rows);
    auto out = nlohmann::json::array();
    for (const auto& row : rows) out.push_back(state::download_item_to_json_value(row));
    return out;
}

}  // namespace tarnix::app
