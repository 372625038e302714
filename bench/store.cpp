// The store's whole-state save and load and the history query, each against a
// bare prepared-statement loop doing the same SQL work in the same run.
// Goal: each within 1.3x of its bare loop.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "../tests/store/temp_dir.hpp"
#include "address/json_readers.hpp"
#include "desktop/data_protection.hpp"
#include "state/workspace_ops.hpp"
#include "store/load_state.hpp"
#include "store/queries.hpp"
#include "store/save_snapshot.hpp"
#include "store/snapshot_rows.hpp"
#include "store/store.hpp"

using namespace tarnix;
using namespace tarnix::store;

namespace {

constexpr int workspaces = 20;
constexpr int tabs_per_workspace = 200;

// Turns a failed Result into an exception. Nothing in this file catches it, so a failing statement
// ends the run instead of being timed as if it had done its work.
void check(const Result<void>& r) {
    if (!r) throw std::runtime_error(r.error().display());
}

// Builds 20 profiles with 200 tabs each, 4000 tab rows in all, as rows ready to bind. Nothing here
// is random, so the bare loop and the store write identical data.
SnapshotRows sample_rows() {
    SnapshotRows rows;
    for (int w = 0; w < workspaces; ++w) {
        ProfileRow p;
        p.id = fmt::format("ws_{:032x}", w);
        p.name = fmt::format("Workspace {}", w);
        p.accent_color = "#7c5cff";
        // Exactly one profile is the default and another one is active, so the two flags never
        // fall on the same row.
        p.is_default = w == 0;
        p.is_active = w == 1;
        p.created_at = "2024-01-01T00:00:00.123+00:00";
        p.extra = R"({"activeTabId":"tab_0","fingerprint":{"blockWebRTC":true,"canvasNoise":true},"groups":[],)"
                  R"("icon":"user","incognito":false,"muted":false,"partition":"persist:x"})";
        for (int t = 0; t < tabs_per_workspace; ++t) {
            TabRow row;
            // The workspace number fills the first 16 hex digits and the tab number the last 16,
            // so ids stay unique across workspaces: tab 2 of workspace 1 ends its halves in 1 and
            // 2.
            row.id = fmt::format("tab_{:016x}{:016x}", w, t);
            row.profile_id = p.id;
            row.title = fmt::format("Page {} of workspace {} - a typical title", t, w);
            row.url = fmt::format("https://example.com/section/{}/article/{}?ref=tabs", w, t);
            row.favicon_url = "https://example.com/favicon.ico";
            row.is_active = t == 0;
            row.position = t;
            row.last_active_at = 1704067200000 + t;
            p.tabs.push_back(std::move(row));
        }
        rows.profiles.push_back(std::move(p));
    }
    rows.settings = R"({"homePage":"about:tbrowser","theme":"dark"})";
    rows.boosts = "[]";
    return rows;
}

// The same statements as the save, bound and run by hand.
void bare_save(Connection& c, const SnapshotRows& rows) {
    // One transaction spans the whole save, so SQLite commits once and not for each of the 4000
    // tabs. A failing step throws before COMMIT is reached.
    check(c.exec("BEGIN IMMEDIATE"));
    // Profiles are upserted and not deleted, so a profile that is absent from the new rows would
    // otherwise keep its old flags. Tabs are simply cleared and written anew.
    check(c.exec("UPDATE profiles SET is_active = 0, is_default = 0"));
    check(c.exec("DELETE FROM tabs"));
    // Both statements are prepared once per save and reused for each row, which keeps parsing the
    // SQL out of the inner loops.
    auto profile = *c.prepare(upsert_profile_sql);
    auto tab = *c.prepare(insert_tab_sql);
    for (const auto& p : rows.profiles) {
        // Values are bound by position, so their order must follow the parameters of
        // upsert_profile_sql; the same holds for the tabs and insert_tab_sql.
        check(profile.bind_all(p.id, p.name, p.accent_color, p.proxy_url, p.proxy_username, p.proxy_password,
                               p.timezone, p.locale, p.is_default, p.is_active, p.created_at, p.extra));
        check(profile.run());
        // A statement that has run must be reset before SQLite accepts new bindings for the next
        // row.
        profile.reset();
        for (const auto& t : p.tabs) {
            check(tab.bind_all(t.id, t.profile_id, t.title, t.url, t.favicon_url, t.is_active, t.position, t.pinned,
                               t.muted, t.asleep, t.group_id, t.last_active_at));
            check(tab.run());
            tab.reset();
        }
    }
    // On a fresh database the first save inserts the two keys and later iterations overwrite them,
    // so the table does not grow from one iteration to the next.
    auto kv = *c.prepare("INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    check(kv.bind_all("settings", rows.settings));
    check(kv.run());
    kv.reset();
    check(kv.bind_all("boosts", rows.boosts));
    check(kv.run());
    check(c.exec("COMMIT"));
}

// The connection is taken once, before the loop, so only the statements are timed. The folder is
// declared first and therefore destroyed last, after the store and the connection.
void BM_SaveRows_Bare(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    auto rows = sample_rows();
    auto c = *store.connection();
    for (auto _ : state) bare_save(*c, rows);
}

// Here the connection is fetched within the loop, so its cost counts as part of the store's time,
// unlike in the bare version.
void BM_SaveRows_Store(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    auto rows = sample_rows();
    for (auto _ : state) {
        auto c = store.connection();
        check(write_snapshot_rows(**c, rows));
    }
}

// ---- whole state ----

state::AppState sample_state() {
    // The counterpart of sample_rows one level up: the same 20 workspaces, 200 tabs each and the
    // same titles and addresses, but as application state that still has to become rows.
    state::AppState s;
    for (int w = 0; w < workspaces; ++w) {
        auto ws = state::new_workspace(fmt::format("Workspace {}", w), "#7c5cff", "user");
        for (int t = 0; t < tabs_per_workspace; ++t) {
            state::Tab tab;
            tab.id = fmt::format("tab_{:016x}{:016x}", w, t);
            tab.workspace_id = ws.id;
            tab.title = fmt::format("Page {} of workspace {} - a typical title", t, w);
            tab.url = fmt::format("https://example.com/section/{}/article/{}?ref=tabs", w, t);
            tab.favicon = "https://example.com/favicon.ico";
            tab.last_active_at = 1704067200000 + t;
            ws.tabs.push_back(std::move(tab));
        }
        // The active id must name a tab that is already in the list, so it is set after the tabs
        // are filled in and before repair_tab_refs goes over the workspace.
        ws.active_tab_id = ws.tabs.front().id;
        state::repair_tab_refs(ws);
        s.workspaces.push_back(std::move(ws));
    }
    // The second workspace is active, as in sample_rows, so there must be at least two.
    s.active_workspace_id = s.workspaces[1].id;
    s.settings = address::settings_with_defaults(nlohmann::json::object());
    return s;
}

// Uses the same bare_save as the row benchmark, but with rows derived from the sample state, so
// that it stands against save_snapshot on equal data.
void BM_SaveState_Bare(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    desktop::TestDataProtection protection;
    Preserved preserved;
    auto snapshot = sample_state();
    // The rows the save writes, built once: the loop measures the SQL work alone.
    auto rows = *snapshot_rows(snapshot, protection, preserved);
    auto c = *store.connection();
    for (auto _ : state) bare_save(*c, rows);
}

// Times the path from application state to the database, so turning the state into rows counts
// here, while the bare version does that before its loop.
void BM_SaveState_Store(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    desktop::TestDataProtection protection;
    Preserved preserved;
    auto snapshot = sample_state();
    for (auto _ : state) {
        // The caller's snapshot is its own copy; making it is not the save's work.
        state.PauseTiming();
        auto copy = snapshot;
        state.ResumeTiming();
        // The copy is moved into the call, which leaves snapshot whole for the next iteration.
        check(save_snapshot(store, std::move(copy), protection, preserved));
    }
}

// Reads the same rows and columns as the load into plain tuples, by position.
void BM_LoadState_Bare(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    desktop::TestDataProtection protection;
    Preserved preserved;
    // Filled through the store's own save before the timing starts, so both load benchmarks read
    // what that save really writes.
    check(save_snapshot(store, sample_state(), protection, preserved));
    using TabTuple = std::tuple<std::string, std::string, std::string, std::string, std::optional<std::string>,
                                bool, bool, std::optional<std::string>, std::int64_t, bool>;
    using ProfileTuple = std::tuple<std::string, std::string, std::string, std::optional<std::string>,
                                    std::optional<std::string>, bool, std::string, std::vector<TabTuple>>;
    for (auto _ : state) {
        auto c = *store.connection();
        std::vector<std::string> documents;
        for (auto key : {"settings", "boosts"}) {
            // A key without a row adds nothing to documents, and the statement is dropped at the
            // end of each turn.
            auto kv = *c->prepare("SELECT value FROM kv WHERE key = ?");
            check(kv.bind(1, key));
            if (*kv.step()) documents.push_back(*kv.text_at(0));
        }
        std::vector<ProfileTuple> profiles;
        auto p = *c->prepare(
            "SELECT extra, id, name, accent_color, timezone, locale, is_active FROM profiles "
            "ORDER BY is_default DESC, created_at, rowid");
        while (*p.step()) {
            // The query puts extra in column 0, but the tuple keeps it in slot 6, so the column
            // numbers run 1 to 6 and then 0. Slot 7 starts as an empty list for the tabs.
            profiles.emplace_back(*p.text_at(1), *p.text_at(2), *p.text_at(3), *p.optional_text_at(4),
                                  *p.optional_text_at(5), *p.integer_at(6) != 0, *p.text_at(0), std::vector<TabTuple>{});
        }
        // Assigning an empty statement lets go of the finished profile query before the tab
        // queries begin.
        p = Statement{};
        for (auto& profile : profiles) {
            // Prepared anew for each profile, so one load costs 20 tab queries of 200 rows each.
            auto t = *c->prepare(
                "SELECT id, profile_id, url, title, favicon_url, pinned, muted, group_id, last_active_at, is_active "
                "FROM tabs WHERE profile_id = ? ORDER BY position");
            // Slot 0 is the profile's id and slot 7 its tab list; a change to ProfileTuple has to
            // be carried over to both numbers.
            check(t.bind(1, std::get<0>(profile)));
            auto& tabs = std::get<7>(profile);
            while (*t.step()) {
                tabs.emplace_back(*t.text_at(0), *t.text_at(1), *t.text_at(2), *t.text_at(3), *t.optional_text_at(4),
                                  *t.integer_at(5) != 0, *t.integer_at(6) != 0, *t.optional_text_at(7),
                                  *t.integer_at(8), *t.integer_at(9) != 0);
            }
        }
        // The tuples are otherwise unused, so this keeps the compiler from dropping the work that
        // filled them.
        benchmark::DoNotOptimize(profiles);
        benchmark::DoNotOptimize(documents);
    }
}

void BM_LoadState_Store(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    desktop::TestDataProtection protection;
    Preserved preserved;
    check(save_snapshot(store, sample_state(), protection, preserved));
    for (auto _ : state) benchmark::DoNotOptimize(*load_state(store, protection));
}

// ---- history ----

void fill_history(const Store& store) {
    // Fills the history with 100,000 visits in one statement. The two profiles go in first,
    // because each visit names one of them.
    auto c = *store.connection();
    check(c->exec("INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('a', 'A', '#1', 't'), ('b', 'B', '#2', 't')"));
    // Three of four visits go to 'a', so it has 75,000 and 'b' 25,000. As 997 shares no factor
    // with 100000, i * 997 % 100000 takes each value from 0 to 99999 once: i = 1 gives 997, i =
    // 101 gives 697. Times are therefore unique and out of step with the ids, so sorting by time
    // is real work.
    check(c->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                  "INSERT INTO history (profile_id, url, title, visited_at) SELECT CASE WHEN i % 4 THEN 'a' ELSE 'b' END, "
                  "'https://example.com/page/' || i, 'A page title number ' || i, 1704067200000 + i * 997 % 100000 FROM n"));
}

// Both history benchmarks use this limit; with 75,000 visits for profile 'a', it always cuts the
// result to a full 5000 rows.
constexpr std::int64_t history_limit = 5000;

void BM_QueryHistory_Bare(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    fill_history(store);
    for (auto _ : state) {
        auto c = *store.connection();
        // ?1 stands twice in the text but is one parameter, so a single bind fills both places. A
        // NULL there would select every profile; here it is 'a'. The id decides between visits of
        // equal time.
        auto s = *c->prepare("SELECT id, profile_id, url, title, visited_at FROM history WHERE (?1 IS NULL OR profile_id = ?1) ORDER BY visited_at DESC, id DESC LIMIT ?2");
        check(s.bind(1, "a"));
        check(s.bind(2, history_limit));
        std::vector<std::tuple<std::int64_t, std::string, std::string, std::string, std::int64_t>> rows;
        while (*s.step()) rows.emplace_back(*s.integer_at(0), *s.text_at(1), *s.text_at(2), *s.text_at(3), *s.integer_at(4));
        benchmark::DoNotOptimize(rows);
    }
}

void BM_QueryHistory_Store(benchmark::State& state) {
    testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    fill_history(store);
    // Asks for the same profile and limit as the bare loop, and fetches its result through the
    // store on each iteration.
    for (auto _ : state) benchmark::DoNotOptimize(*query_history(store, "a", history_limit));
}
}  // namespace

// The names must keep the form BM_<operation>_Bare and BM_<operation>_Store, since the reporter
// finds its pairs by them. Both of a pair need the same unit as well, because the reported times
// are in that unit and are divided as they stand.
BENCHMARK(BM_SaveRows_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRows_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveState_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveState_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadState_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadState_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryHistory_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryHistory_Store)->Unit(benchmark::kMillisecond);
namespace {

// Prints each store operation's time as a multiple of its bare loop after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps one time per benchmark function, and a later run replaces an earlier one. With
    // repetitions the aggregates are reported after the single runs, so the median is what stays;
    // without them it is the one run's time.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    // Runs after the last benchmark, when both halves of each pair are known. A bare time of 10 ms
    // and a store time of 12 ms print as 1.20.
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto op : {"SaveRows", "SaveState", "LoadState", "QueryHistory"}) {
            auto bare = times_.find(fmt::format("BM_{}_Bare", op));
            auto ours = times_.find(fmt::format("BM_{}_Store", op));
            // A filter on the command line can leave out one half of a pair; such an operation
            // gets no line. The test for zero guards the division.
            if (bare == times_.end() || ours == times_.end() || bare->second <= 0) continue;
            std::printf("%-13s store / bare = %.2f (goal: at most 1.30)\n", op, ours->second / bare->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Passed in place of the default console reporter, which it extends, so the usual table still
    // appears above the ratios.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
