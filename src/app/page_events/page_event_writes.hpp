#pragma once
// The store writes of one batch of page events: one connection and one
// transaction for the batch, so a burst of events costs one commit. The history
// trims run once per workspace, at the commit.
//
// While the transaction is open nobody else writes, so the history lists the
// shell is sent are kept up to date here from the batch's own writes rather than
// read again after every visit. They go to the shell before the commit; a failed
// commit sends the stored lists again.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browser_app.hpp"
#include "state/browsing_records.hpp"
#include "store/pool.hpp"
#include "store/sqlite.hpp"
#include "util/try.hpp"

namespace tarnix::app {

class PageEventWrites {
public:
    explicit PageEventWrites(BrowserApp& app) : app_(app) {}
    PageEventWrites(const PageEventWrites&) = delete;
    PageEventWrites& operator=(const PageEventWrites&) = delete;
    // Commits what is still pending; a failure is logged.
    ~PageEventWrites();

    // Replaces the workspace's visits of the address by this one; trimmed at the commit.
    [[nodiscard]] Result<void> record_visit(std::string_view workspace_id, std::string_view url, std::string_view title,
                                            std::int64_t visited_at);
    // The title on the latest visit of the address; true when a row changed.
    [[nodiscard]] Result<bool> retitle_visit(std::string_view workspace_id, std::string_view url, std::string_view title);
    // Writes the download's row and commits it.
    [[nodiscard]] Result<void> store_download(const state::DownloadItem& item);

    // The JSON text of the workspace's newest visits as the batch sees them,
    // newest first. Marks the list as sent to the shell.
    [[nodiscard]] Result<std::string> history_list_text(std::string_view workspace_id);

    // Trims, commits and ends the transaction; the next write starts another.
    [[nodiscard]] Result<void> commit();

private:
    struct Listed {
        std::vector<state::HistoryEntry> rows;
        std::vector<std::string> texts;  // each row's JSON text
        bool more_stored = false;         // rows past the list may exist
    };

    // Runs `work(Connection&) -> Result<R>` in the transaction; a failure undoes that work only.
    template <class R, class Work>
    [[nodiscard]] Result<R> write(std::string_view workspace_id, Work&& work) {
        TRY(ready(workspace_id));
        Result<R> done = work(**lease_);
        TRY(end_step(done.has_value()));
        return done;
    }

    [[nodiscard]] Result<store::Connection*> connection();
    // The connection, the workspace's row and the transaction with a savepoint open.
    [[nodiscard]] Result<void> ready(std::string_view workspace_id);
    [[nodiscard]] Result<void> end_step(bool keep);
    // A workspace made moments ago may have no row yet: the state is saved then,
    // so the rows that name it can be written.
    [[nodiscard]] Result<void> ensure_workspace_row(std::string_view workspace_id);
    void end_transaction();
    // Logs the lost writes and sends the shell the stored lists again.
    void lost(const AppError& error);
    // The new visit in a kept list, or the list dropped when it cannot be told without a read.
    void add_listed(const state::HistoryEntry& visit);

    BrowserApp& app_;
    std::optional<store::Lease> lease_;
    std::optional<store::Transaction> tx_;
    std::set<std::string, std::less<>> trims_;
    std::set<std::string, std::less<>> checked_workspaces_;
    std::map<std::string, Listed, std::less<>> lists_;  // only while `tx_` is open
    std::set<std::string, std::less<>> sent_;
};

}  // namespace tarnix::app
