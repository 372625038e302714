/*
 * Defines plain value records for open tabs, groups and archived tabs, each with a table that ties
 * its members to JSON keys. The codec reads these tables at compile time, and the functions at the
 * end offer the conversions by name. A member that is added to a struct but not to its table is
 * not part of the JSON.
 */
#pragma once
// The tab records of a workspace's tab rail: open tabs, tab groups and archived tabs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// State operations look a tab up by `id` within one workspace's list and take the first match, so
// ids need to be unique there.
struct Tab {
    std::string id;
    std::string workspace_id;
    std::string url;
    std::string title;
    // None means no icon; moving to a blank or internal page resets it.
    std::optional<std::string> favicon;
    bool loading = false;
    bool pinned = false;
    bool muted = false;
    // Putting a tab to sleep sets this and clears `loading`.
    bool asleep = false;
    // The id of a TabGroup, or none for a tab outside any group.
    std::optional<std::string> group_id;
    bool can_go_back = false;
    bool can_go_forward = false;
    // Milliseconds from clock::now_ms, written when the tab is activated; 0 until then.
    std::int64_t last_active_at = 0;

    // Compares every member, so two copies that differ only in `last_active_at` are unequal.
    bool operator==(const Tab&) const = default;
};

// Holds no list of its tabs: membership is kept in each tab's `group_id`.
struct TabGroup {
    std::string id;
    std::string workspace_id;
    std::string name;
    std::string color;
    bool collapsed = false;

    bool operator==(const TabGroup&) const = default;
};

// A tab taken out of the tab list; it belongs to the workspace whose list holds it.
struct ArchivedTab {
    // There is no workspace id, pinned flag or history state here, so code that turns this back
    // into a Tab has to supply them.
    std::string id;
    std::string url;
    std::string title;
    std::optional<std::string> favicon;
    std::optional<std::string> group_id;
    bool muted = false;
    std::int64_t archived_at = 0;

    bool operator==(const ArchivedTab&) const = default;
};

template <>
struct JsonRecord<Tab> {
    static constexpr std::string_view name = "Tab";
    // The texts are the stored JSON keys, in camel case unlike the members. Renaming a member is
    // harmless to stored data, but changing its text here changes the format.
    static constexpr auto fields = std::tuple{
        json_field<&Tab::id>("id"),
        json_field<&Tab::workspace_id>("workspaceId"),
        json_field<&Tab::url>("url"),
        json_field<&Tab::title>("title"),
        json_field<&Tab::favicon>("favicon"),
        json_field<&Tab::loading>("loading"),
        json_field<&Tab::pinned>("pinned"),
        json_field<&Tab::muted>("muted"),
        json_field<&Tab::asleep>("asleep"),
        json_field<&Tab::group_id>("groupId"),
        json_field<&Tab::can_go_back>("canGoBack"),
        json_field<&Tab::can_go_forward>("canGoForward"),
        json_field<&Tab::last_active_at>("lastActiveAt"),
    };
};

template <>
struct JsonRecord<TabGroup> {
    static constexpr std::string_view name = "TabGroup";
    static constexpr auto fields = std::tuple{
        json_field<&TabGroup::id>("id"),
        json_field<&TabGroup::workspace_id>("workspaceId"),
        json_field<&TabGroup::name>("name"),
        json_field<&TabGroup::color>("color"),
        json_field<&TabGroup::collapsed>("collapsed"),
    };
};

template <>
struct JsonRecord<ArchivedTab> {
    static constexpr std::string_view name = "ArchivedTab";
    // Shares its key names with Tab where the members match; only `archivedAt` is its own.
    static constexpr auto fields = std::tuple{
        json_field<&ArchivedTab::id>("id"),
        json_field<&ArchivedTab::url>("url"),
        json_field<&ArchivedTab::title>("title"),
        json_field<&ArchivedTab::favicon>("favicon"),
        json_field<&ArchivedTab::group_id>("groupId"),
        json_field<&ArchivedTab::muted>("muted"),
        json_field<&ArchivedTab::archived_at>("archivedAt"),
    };
};

nlohmann::json tab_to_json_value(const Tab& tab);
void tab_to_json_text(const Tab& tab, std::string& out);
[[nodiscard]] Result<Tab> tab_from_json_value(const nlohmann::json& value);
// Reads one tab at the reader's position (inside a larger document).
bool tab_from_json_text(TextReader& reader, Tab& out);
[[nodiscard]] Result<Tab> tab_from_json_text(std::string_view text);

nlohmann::json tab_group_to_json_value(const TabGroup& group);
void tab_group_to_json_text(const TabGroup& group, std::string& out);
[[nodiscard]] Result<TabGroup> tab_group_from_json_value(const nlohmann::json& value);
bool tab_group_from_json_text(TextReader& reader, TabGroup& out);
[[nodiscard]] Result<TabGroup> tab_group_from_json_text(std::string_view text);

nlohmann::json archived_tab_to_json_value(const ArchivedTab& tab);
void archived_tab_to_json_text(const ArchivedTab& tab, std::string& out);
[[nodiscard]] Result<ArchivedTab> archived_tab_from_json_value(const nlohmann::json& value);
bool archived_tab_from_json_text(TextReader& reader, ArchivedTab& out);
[[nodiscard]] Result<ArchivedTab> archived_tab_from_json_text(std::string_view text);

}  // namespace tarnix::state
