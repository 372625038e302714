#pragma once
// The rows one save writes: every workspace row, the tab rows, the two documents.
// Built from a state snapshot by the save, written here in one transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/sqlite.hpp"

namespace tarnix::store {

struct TabRow {
    std::string id;
    std::string profile_id;
    std::string title;
    std::string url;
    std::optional<std::string> favicon_url;
    bool is_active = false;
    std::int64_t position = 0;
    bool pinned = false;
    bool muted = false;
    bool asleep = false;
    std::optional<std::string> group_id;
    std::int64_t last_active_at = 0;
};

struct ProfileRow {
    std::string id;
    std::string name;
    std::string accent_color;
    std::optional<std::string> proxy_url;
    std::optional<std::string> proxy_username;
    std::optional<std::string> proxy_password;  // protected form only
    std::optional<std::string> timezone;
    std::optional<std::string> locale;
    bool is_default = false;
    bool is_active = false;
    std::string created_at;  // RFC 3339; kept from the existing row on conflict
    std::string extra;
    std::vector<TabRow> tabs;  // none for an incognito workspace
};


struct SnapshotRows {
    std::vector<ProfileRow> profiles;
    std::string settings;
    std::string boosts;
};

inline constexpr std::string_view upsert_profile_sql =
    "INSERT INTO profiles (id, name, accent_color, proxy_url, proxy_username, proxy_password, timezone, locale, "
    "is_default, is_active, created_at, extra) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE "
    "SET name = excluded.name, accent_color = excluded.accent_color, proxy_url = excluded.proxy_url, proxy_username "
    "= excluded.proxy_username, proxy_password = excluded.proxy_password, timezone = excluded.timezone, locale = "
    "excluded.locale, is_default = excluded.is_default, is_active = excluded.is_active, extra = excluded.extra";
inline constexpr std::string_view insert_tab_sql =
    "INSERT INTO tabs (id, profile_id, title, url, favicon_url, is_active, position, pinned, muted, asleep, "
    "group_id, last_active_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Writes the rows in one transaction (BEGIN IMMEDIATE): clears the default and
// active marks, replaces every tab row, upserts each workspace row followed by
// its tab rows, then the "settings" and "boosts" documents. A workspace id
// (with its tabs) or a tab id that comes again later is skipped with a warning:
// a repeated id must not make every save fail. Workspace rows missing from
// `rows` are left as they are.
[[nodiscard]] Result<void> write_snapshot_rows(Connection& connection, const SnapshotRows& rows);

}  // namespace tarnix::store
