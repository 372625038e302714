/*
 * Writes a batch's visits, titles and downloads through one leased connection, taken at the first
 * use, and a transaction begun at the first write. Each write runs between ready, which sets a
 * savepoint, and end_step, which keeps or undoes that write alone. commit trims, commits and
 * forgets the kept lists, and the next write begins again. A kept list is changed in memory beside
 * the rows, so it must stay equal to what a read would give, or be dropped.
 */
#include "app/page_events/page_event_writes.hpp"

#include <algorithm>

#include "app/shell/list_broadcasts.hpp"
#include "store/history.hpp"
#include "store/queries.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

// The statement text is fixed and run again and again, so it goes through prepare rather than
// exec.
[[nodiscard]] Result<void> run_cached(store::Connection& c, std::string_view sql) {
    auto s = TRY(c.prepare(sql));
    return s.run();
}

std::string row_text(const state::HistoryEntry& row) {
    std::string out;
    state::history_entry_to_json_text(row, out);
    return out;
}

}  // namespace

PageEventWrites::~PageEventWrites() {
    (void)commit();
    // The connection goes back to the pool as it came.
    if (!lease_) return;
    // The limit belongs to the connection, not to the database file, so the next holder of this
    // lease would inherit the raised one.
    if (auto r = (*lease_)->exec("PRAGMA wal_autocheckpoint = 1000"); !r)
        tarnix::log::get("tarnix_browser::app").warn("page events: {}", r.error().display());
}

Result<store::Connection*> PageEventWrites::connection() {
    if (!lease_) {
        auto lease = TRY(app_.store().connection());
        lease_.emplace(std::move(lease));
        // A commit that finds a long log copies it back to the database and syncs, on the
        // pump's time: the pump leaves that to the next writer (the autosave its events
        // wake) unless the log grows far past SQLite's usual 1000 pages.
        if (auto r = (*lease_)->exec("PRAGMA wal_autocheckpoint = 10000"); !r)
            tarnix::log::get("tarnix_browser::app").debug("page events: {}", r.error().display());
    }
    return &**lease_;
}

Result<void> PageEventWrites::ensure_workspace_row(std::string_view workspace_id) {
    // One look per workspace is enough for the life of this object, whether the row was found or
    // not.
    if (checked_workspaces_.contains(workspace_id)) return {};
    auto c = TRY(connection());
    bool present = false;
    {
        auto s = TRY(c->prepare("SELECT 1 FROM profiles WHERE id = ?"));
        TRY(s.bind(1, workspace_id));
        auto row = TRY(s.step());
        present = row;
    }
    // Only a change not saved yet can bring the row; a deleted workspace stays without.
    if (!present && app_.unsaved()) {
        // Our own transaction would keep the save from writing, so it is committed first. The
        // events before this one are then stored even if a later one fails.
        TRY(commit());
        TRY(save_state(app_));
    }
    checked_workspaces_.emplace(workspace_id);
    return {};
}

Result<void> PageEventWrites::ready(std::string_view workspace_id) {
    // This goes before the transaction begins, because it may commit and so end the one that is
    // open. A savepoint set earlier would be gone with it.
    TRY(ensure_workspace_row(workspace_id));
    auto c = TRY(connection());
    if (!tx_) {
        auto tx = TRY(store::Transaction::begin(*c));
        tx_.emplace(std::move(tx));
    }
    return run_cached(*c, "SAVEPOINT page_event");
}

Result<void> PageEventWrites::end_step(bool keep) {
    auto& c = **lease_;
    if (keep) return run_cached(c, "RELEASE page_event");
    // ROLLBACK TO undoes the work but leaves the savepoint standing; the RELEASE takes it away, so
    // the next event's savepoint does not nest inside it.
    auto undone = run_cached(c, "ROLLBACK TO page_event");
    if (undone) undone = run_cached(c, "RELEASE page_event");
    if (!undone) {
        // The batch cannot go on: everything in it is rolled back.
        end_transaction();
        lost(undone.error());
    }
    return undone;
}

void PageEventWrites::end_transaction() {
    // A transaction that was not committed is rolled back by its destructor. The lists go too,
    // since other writers can change the rows from here on.
    tx_.reset();
    lists_.clear();
}

Result<void> PageEventWrites::record_visit(std::string_view workspace_id, std::string_view url,
                                           std::string_view title, std::int64_t visited_at) {
    std::int64_t id = 0;
    auto done = write<void>(workspace_id, [&](store::Connection& c) -> Result<void> {
        TRY(store::replace_visit(c, workspace_id, url, title, visited_at));
        // Read inside the step, before another insert on this connection can replace the number.
        id = c.last_insert_rowid();
        return {};
    });
    if (!done) return done;
    trims_.emplace(workspace_id);
    // Row 42 is listed as "hist_42", the same form retitle_visit builds to find it again. The list
    // is touched only after the store took the visit.
    add_listed({"hist_" + std::to_string(id), std::string(workspace_id), std::string(url), std::string(title),
                visited_at});
    return {};
}

void PageEventWrites::add_listed(const state::HistoryEntry& visit) {
    auto it = lists_.find(visit.workspace_id);
    if (it == lists_.end()) return;
    Listed& list = it->second;
    // The new row has the highest number, so it leads unless an older row has a later time.
    if (!list.rows.empty() && list.rows.front().visited_at > visit.visited_at) {
        lists_.erase(it);
        return;
    }
    std::size_t kept = 0;
    // Closes the gaps left by older visits of the same address, moving rows and texts together,
    // because texts[i] must stay the JSON of rows[i].
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        if (list.rows[i].url == visit.url) continue;
        if (kept != i) {
            list.rows[kept] = std::move(list.rows[i]);
            list.texts[kept] = std::move(list.texts[i]);
        }
        ++kept;
    }
    const std::size_t dropped = list.rows.size() - kept;
    list.rows.resize(kept);
    list.texts.resize(kept);
    // Rows past the list would move up into it: only a read tells which.
    if (dropped > 1 && list.more_stored) {
        lists_.erase(it);
        return;
    }
    list.rows.insert(list.rows.begin(), visit);
    list.texts.insert(list.texts.begin(), row_text(visit));
    if (list.rows.size() > static_cast<std::size_t>(kHistoryListed)) {
        list.rows.pop_back();
        list.texts.pop_back();
        list.more_stored = true;
    }
}

Result<bool> PageEventWrites::retitle_visit(std::string_view workspace_id, std::string_view url,
                                            std::string_view title) {
    auto it = lists_.find(workspace_id);
    // The row's number matters only to a kept list.
    if (it == lists_.end())
        return write<bool>(workspace_id,
                           [&](store::Connection& c) { return store::update_visit_title(c, workspace_id, url, title); });
    auto id = TRY(write<std::optional<std::int64_t>>(
        workspace_id, [&](store::Connection& c) { return store::retitle_visit(c, workspace_id, url, title); }));
    if (!id) return false;
    {
        // The renamed visit may lie past the end of the list; then the store alone changes and the
        // answer is still true.
        const std::string key = "hist_" + std::to_string(*id);
        auto& rows = it->second.rows;
        auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == key; });
        if (row != rows.end()) {
            row->title = title;
            it->second.texts[row - rows.begin()] = row_text(*row);
        }
    }
    return true;
}

Result<void> PageEventWrites::store_download(const state::DownloadItem& item) {
    TRY(write<void>(item.workspace_id, [&](store::Connection& c) { return store::upsert_download(c, item); }));
    return commit();
}

Result<std::string> PageEventWrites::history_list_text(std::string_view workspace_id) {
    auto it = lists_.find(workspace_id);
    Listed read;
    const Listed* list = it == lists_.end() ? &read : &it->second;
    if (it == lists_.end()) {
        auto c = TRY(connection());
        auto rows = TRY(store::query_history(*c, workspace_id, kHistoryListed));
        // A full answer may have been cut at the limit, so more rows are assumed. A shorter one
        // proves there are none.
        read.more_stored = rows.size() >= static_cast<std::size_t>(kHistoryListed);
        for (const auto& row : rows) read.texts.push_back(row_text(row));
        read.rows = std::move(rows);
        // Kept only while the transaction keeps other writers out.
        if (tx_) list = &lists_.emplace(std::string(workspace_id), std::move(read)).first->second;
    }
    sent_.emplace(workspace_id);
    // Two brackets and a comma per row: three texts of 100 bytes reserve 305 and use 304.
    std::size_t size = 2 + list->texts.size();
    for (const auto& t : list->texts) size += t.size();
    std::string text;
    text.reserve(size);
    text += '[';
    for (std::size_t i = 0; i < list->texts.size(); ++i) {
        if (i) text += ',';
        text += list->texts[i];
    }
    text += ']';
    return text;
}

Result<void> PageEventWrites::commit() {
    if (!tx_) return {};
    for (const auto& workspace_id : trims_) {
        // A trim left out now is done by the workspace's next one.
        if (auto r = store::trim_history(**lease_, workspace_id); !r)
            tarnix::log::get("tarnix_browser::app").warn("trimming the history failed: {}", r.error().display());
    }
    trims_.clear();
    // The transaction is closed before lost runs, so the lists sent again come from what the store
    // really holds.
    auto done = tx_->commit();
    end_transaction();
    if (!done) lost(done.error());
    // Lists sent before a good commit are true now, and a later failure need not send them again.
    sent_.clear();
    return done;
}

void PageEventWrites::lost(const AppError& error) {
    auto& log = tarnix::log::get("tarnix_browser::app");
    log.warn("page events: their store writes were lost: {}", error.display());
    // The set is emptied before the loop, so each workspace is sent once for this loss.
    for (const auto& workspace_id : std::exchange(sent_, {})) {
        if (auto r = emit_history_list(app_, workspace_id); !r)
            log.warn("could not send the history again: {}", r.error().display());
    }
}

}  // namespace tarnix::app
