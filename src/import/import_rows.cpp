#include "import/import_rows.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "store/history.hpp"
#include "store/queries.hpp"
#include "util/ids.hpp"
#include "util/try.hpp"
#include "util/white_space.hpp"

namespace tarnix::import {

namespace {

struct StoredVisit {
    std::int64_t id = 0;
    std::int64_t visited_at = 0;
};

[[nodiscard]] Result<std::unordered_map<std::string, StoredVisit>> stored_visits(store::Connection& c,
                                                                                 std::string_view workspace_id) {
    auto s = TRY(c.prepare("SELECT id, url, visited_at FROM history WHERE profile_id = ?"));
    TRY(s.bind(1, workspace_id));
    std::unordered_map<std::string, StoredVisit> by_url;
    for (;;) {
        auto row = TRY(s.step());
        if (!row) break;
        auto id = s.integer_at(0);
        auto url = s.text_at(1);
        auto at = s.integer_at(2);
        if (!id) return std::unexpected(id.error());
        if (!url) return std::unexpected(url.error());
        if (!at) return std::unexpected(at.error());
        by_url[std::move(*url)] = {*id, *at};
    }
    return by_url;
}

}  // namespace

Result<std::uint64_t> insert_imported_bookmarks(const store::Store& store, std::string_view workspace_id,
                                                const std::vector<ImportedBookmark>& bookmarks, std::int64_t now) {
    auto existing = TRY(store::query_bookmarks(store, workspace_id));
    std::unordered_set<std::string> urls;
    std::int64_t base = now;
    for (const auto& b : existing) {
        urls.insert(b.url);
        base = std::min(base, b.created_at);
    }
    auto c = TRY(store.connection());
    auto tx = TRY(store::Transaction::begin(*c));
    auto insert = c->prepare(
        "INSERT INTO bookmarks (id, profile_id, title, url, folder, show_on_bar, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!insert) return std::unexpected(insert.error());
    std::uint64_t count = 0;
    for (const auto& b : bookmarks) {
        if (urls.contains(b.url)) continue;
        ++count;
        insert->reset();
        // A stored time near the lowest value ends them all at that value rather than wrapping to the newest.
        std::int64_t created_at = 0;
        if (__builtin_sub_overflow(base, static_cast<std::int64_t>(count), &created_at))
            created_at = std::numeric_limits<std::int64_t>::min();
        if (auto r = insert->bind_all(ids::new_id("bm"), workspace_id, b.title, b.url, b.folder_path(), b.show_on_bar,
                                      created_at);
            !r)
            return std::unexpected(r.error());
        TRY(insert->run());
    }
    insert = store::Statement{};
    TRY(tx.commit());
    return count;
}

Result<std::uint64_t> insert_imported_visits(const store::Store& store, std::string_view workspace_id,
                                             const std::vector<ImportedVisit>& visits) {
    auto c = TRY(store.connection());
    auto tx = TRY(store::Transaction::begin(*c));
    auto stored = TRY(stored_visits(*c, workspace_id));
    std::int64_t threshold = 0;
    for (const auto& [url, row] : stored) threshold = std::max(threshold, row.id);
    {
        auto drop = TRY(c->prepare("DELETE FROM history WHERE id = ?"));
        auto insert = TRY(c->prepare("INSERT INTO history (profile_id, url, title, visited_at) VALUES (?, ?, ?, ?)"));
        for (const auto& v : visits) {
            auto known = stored.find(v.url);
            if (known != stored.end()) {
                if (known->second.visited_at >= v.visited_at) continue;
                drop.reset();
                TRY(drop.bind(1, known->second.id));
                TRY(drop.run());
            }
            const std::string_view title = trim_white_space(v.title).empty() ? std::string_view(v.url) : v.title;
            insert.reset();
            if (auto r = insert.bind_all(workspace_id, v.url, title, v.visited_at); !r)
                return std::unexpected(r.error());
            TRY(insert.run());
        }
    }
    {
        auto trim = TRY(c->prepare(
            "DELETE FROM history WHERE profile_id = ?1 AND id NOT IN (SELECT id FROM history WHERE profile_id = ?1 "
            "ORDER BY visited_at DESC, id DESC LIMIT ?2)"));
        if (auto r = trim.bind_all(workspace_id, store::history_kept_per_workspace); !r)
            return std::unexpected(r.error());
        TRY(trim.run());
    }
    std::uint64_t count = 0;
    {
        auto s = TRY(c->prepare("SELECT COUNT(*) FROM history WHERE profile_id = ? AND id > ?"));
        TRY(s.bind_all(workspace_id, threshold));
        TRY(s.step());
        auto n = TRY(s.integer_at(0));
        count = static_cast<std::uint64_t>(n);
    }
    TRY(tx.commit());
    return count;
}

std::string format_import_summary(std::uint64_t bookmarks, std::uint64_t history, std::string_view workspace_name) {
    std::vector<std::string> parts;
    if (bookmarks == 1) parts.push_back("1 bookmark");
    if (bookmarks > 1) parts.push_back(fmt::format("{} bookmarks", bookmarks));
    if (history == 1) parts.push_back("1 page of history");
    if (history > 1) parts.push_back(fmt::format("{} pages of history", history));
    if (parts.empty()) return fmt::format("Nothing new to import into {}.", workspace_name);
    return fmt::format("Imported {} into {}.", fmt::join(parts, " and "), workspace_name);
}

}  // namespace tarnix::import
