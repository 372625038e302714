#pragma once
// The workspace record: one isolated browsing profile with its tabs, groups,
// archived tabs, privacy settings and split-view state. Keys it does not know
// are kept in `extra` and written back unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"
#include "state/proxy_records.hpp"
#include "state/tab.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

struct Workspace {
    std::string id;
    std::string name;
    std::string color;
    std::string icon;
    std::string partition;
    bool muted = false;
    bool incognito = false;
    std::optional<std::string> timezone;
    std::optional<std::string> locale;
    std::optional<Fingerprint> fingerprint;
    std::optional<ProxyConfig> proxy;
    std::optional<ProxyStatus> proxy_status;
    std::vector<std::string> pinned_app_urls;
    std::optional<std::string> active_tab_id;
    std::optional<std::string> focused_tab_id;
    std::optional<std::string> split_tab_id;
    std::optional<double> split_ratio;
    std::vector<Tab> tabs;
    std::vector<TabGroup> groups;
    std::int64_t created_at = 0;
    std::optional<nlohmann::json> linked_profile;
    std::vector<ArchivedTab> archived_tabs;
    // Every other key, in ascending byte order (siteShields, shieldDefaults, avatar, ...).
    std::map<std::string, nlohmann::json> extra;

    bool operator==(const Workspace&) const = default;
};

template <>
struct JsonRecord<Workspace> {
    static constexpr std::string_view name = "Workspace";
    static constexpr auto extra = &Workspace::extra;
    static constexpr auto fields = std::tuple{
        json_field<&Workspace::id>("id"),
        json_field<&Workspace::name>("name"),
        json_field<&Workspace::color>("color"),
        json_field<&Workspace::icon>("icon"),
        json_field<&Workspace::partition>("partition"),
        json_field<&Workspace::muted>("muted"),
        json_field<&Workspace::incognito>("incognito"),
        json_field<&Workspace::timezone>("timezone"),
        json_field<&Workspace::locale>("locale"),
        json_field<&Workspace::fingerprint>("fingerprint"),
        json_field<&Workspace::proxy>("proxy"),
        json_field<&Workspace::proxy_status>("proxyStatus"),
        json_field<&Workspace::pinned_app_urls>("pinnedAppUrls"),
        json_field<&Workspace::active_tab_id>("activeTabId"),
        json_field<&Workspace::focused_tab_id>("focusedTabId"),
        json_field<&Workspace::split_tab_id>("splitTabId"),
        json_field<&Workspace::split_ratio>("splitRatio"),
        json_field<&Workspace::tabs>("tabs"),
        json_field<&Workspace::groups>("groups"),
        json_field<&Workspace::created_at>("createdAt"),
        json_field<&Workspace::linked_profile>("linkedProfile"),
        json_field<&Workspace::archived_tabs>("archivedTabs"),
    };
};

nlohmann::json workspace_to_json_value(const Workspace& workspace);
void workspace_to_json_text(const Workspace& workspace, std::string& out);
[[nodiscard]] Result<Workspace> workspace_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<Workspace> workspace_from_json_text(std::string_view text);

// One workspace's shield entries, as the page policy reads them.
struct WorkspaceShields {
    nlohmann::json shield_defaults = nlohmann::json::object();
    std::vector<std::pair<std::string, nlohmann::json>> site_shields;  // (origin, rules) in array order

    bool operator==(const WorkspaceShields&) const = default;
};

// Entries of the wrong shape are left out; a later workspace with the same id wins.
std::unordered_map<std::string, WorkspaceShields> collect_workspace_shields(const std::vector<Workspace>& workspaces);

}  // namespace tarnix::state
