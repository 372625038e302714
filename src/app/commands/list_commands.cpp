#include "app/commands/list_commands.hpp"

#include <algorithm>

#include "store/queries.hpp"
#include "util/optional_view.hpp"
#include "util/try.hpp"

namespace tarnix::app {

Result<nlohmann::json> list_history(BrowserApp& app, const std::optional<std::string>& workspace_id,
                                    std::int64_t limit) {
    const std::int64_t count = std::clamp<std::int64_t>(limit, 1, 5000);
    auto rows = TRY(store::query_history(app.store(), util::view_of(workspace_id), count));
    auto out = nlohmann::json::array();
    for (const auto& row : rows) out.push_back(state::history_entry_to_json_value(row));
    return out;
}

Result<nlohmann::json> list_downloads(BrowserApp& app, const std::optional<std::string>& workspace_id) {
    auto rows = TRY(store::query_downloads(app.store(), util::view_of(workspace_id)));
    app.downloads().overlay(rows);
    auto out = nlohmann::json::array();
    for (const auto& row : rows) out.push_back(state::download_item_to_json_value(row));
    return out;
}

}  // namespace tarnix::app
