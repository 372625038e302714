#pragma once
// Chromium-family user-data folders made at test time: "Local State",
// "Preferences", "Bookmarks" and a "History" database with visits.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "../store/temp_dir.hpp"

namespace tarnix::testing {

struct FixtureVisit {
    std::string url;
    std::optional<std::string> title;
    std::int64_t unix_ms = 0;
    bool hidden = false;
};

// Chromium's microseconds since 1601 for a Unix time in ms.
inline std::int64_t chromium_time(std::int64_t unix_ms) { return (unix_ms + 11644473600000) * 1000; }

inline void run_sql(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "sqlite";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// A "History" database with the `urls` table as Chromium lays it out.
inline void write_history(const std::filesystem::path& file, const std::vector<FixtureVisit>& visits) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open history");
    run_sql(db,
            "CREATE TABLE urls (id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR, "
            "visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL, "
            "last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL); BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO urls (url, title, last_visit_time, hidden) VALUES (?, ?, ?, ?)", -1, &s,
                       nullptr);
    for (const auto& v : visits) {
        sqlite3_bind_text(s, 1, v.url.c_str(), -1, SQLITE_TRANSIENT);
        if (v.title)
            sqlite3_bind_text(s, 2, v.title->c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(s, 2);
        sqlite3_bind_int64(s, 3, chromium_time(v.unix_ms));
        sqlite3_bind_int(s, 4, v.hidden ? 1 : 0);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    run_sql(db, "COMMIT");
    sqlite3_close(db);
}

inline nlohmann::json bookmark_url(const std::string& name, const std::string& url) {
    return {{"type", "url"}, {"name", name}, {"url", url}};
}
inline nlohmann::json bookmark_folder(const std::string& name, nlohmann::json children) {
    return {{"type", "folder"}, {"name", name}, {"children", std::move(children)}};
}
inline nlohmann::json bookmarks_file(nlohmann::json bar, nlohmann::json other = nlohmann::json::array(),
                                     nlohmann::json synced = nlohmann::json::array()) {
    return {{"version", 1},
            {"roots",
             {{"bookmark_bar", bookmark_folder("Bookmarks bar", std::move(bar))},
              {"other", bookmark_folder("Other bookmarks", std::move(other))},
              {"synced", bookmark_folder("Mobile bookmarks", std::move(synced))}}}};
}

// An imported bookmark's folder path.
inline std::shared_ptr<const std::string> in_folder(std::string path) {
    return std::make_shared<const std::string>(std::move(path));
}

// A folder nested `depth` levels, one bookmark at the bottom.
inline nlohmann::json deep_folder(int depth, const std::string& url) {
    nlohmann::json node = bookmark_url("deep", url);
    for (int i = 0; i < depth; ++i) node = bookmark_folder("d", nlohmann::json::array({node}));
    return node;
}

// One profile folder with "Preferences", optionally bookmarks and history.
inline std::filesystem::path make_profile(const std::filesystem::path& folder, const nlohmann::json& bookmarks,
                                          const std::vector<FixtureVisit>* visits = nullptr) {
    std::filesystem::create_directories(folder);
    write_file(folder / "Preferences", "{}");
    if (!bookmarks.is_null()) write_file(folder / "Bookmarks", bookmarks.dump());
    if (visits) write_history(folder / "History", *visits);
    return folder;
}

inline nlohmann::json local_state(const std::vector<std::pair<std::string, nlohmann::json>>& profiles) {
    nlohmann::json cache = nlohmann::json::object();
    for (const auto& [name, entry] : profiles) cache[name] = entry;
    return {{"profile", {{"info_cache", cache}}}};
}

}  // namespace tarnix::testing
