// Import of a large Chromium-family profile, and backup export and restore of a
// large browser. Prints each step's time and rows per second.

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "../tests/import/chromium_profile.hpp"
#include "address/json_readers.hpp"
#include "app/backup/backup_export.hpp"
#include "app/backup/backup_restore.hpp"
#include "app/build_app.hpp"
#include "desktop/data_protection.hpp"
#include "headless/headless.hpp"
#include "import/chromium_bookmarks.hpp"
#include "import/history_copy.hpp"
#include "import/import_rows.hpp"
#include "import/profile_scanner.hpp"
#include "state/new_tab.hpp"
#include "state/workspace_ops.hpp"
#include "store/store.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// Times two flows on generated data: importing another browser's profile into a store, and
// exporting a filled browser to a file that a second one restores. BenchApp bundles the folder,
// store, engine, runtime and app that a flow needs, and report() times a step before it counts the
// rows. Steps hand their results on through local variables of main and through the backup file,
// so their order matters. A failed call becomes an exception in check(), which main does not
// catch, so the program ends there.
constexpr int kVisits = 100'000;
constexpr int kBookmarks = 10'000;
constexpr int kWorkspaces = 20;
constexpr int kTabs = 200;

// Unwraps a Result by moving the value out, or throws with the error's text. The constexpr test is
// needed because a Result of void has no value to move.
template <class T>
T check(Result<T> r) {
    if (!r) throw std::runtime_error(r.error().display());
    if constexpr (!std::is_void_v<T>) return std::move(*r);
}

template <class F>
double seconds(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the step, then prints its time and the rows `count` gives afterwards.
template <class F, class C>
void report(const char* step, F&& work, C&& count, const char* what) {
    // The count is taken after the clock has stopped, both to keep it out of the time and because
    // it reads what the step has just filled in. 10,000 rows in 0.5 s print as 20000 per second.
    const double s = seconds(work);
    const double rows = static_cast<double>(count());
    std::printf("  %-36s %8.3f s  %10.0f %s/s (%.0f %s)\n", step, s, rows / s, what, rows, what);
}

// Gives 100 folders of kBookmarks / 100 entries, here 100 each; a count that is not a multiple of
// 100 would lose the remainder. Visits spread over 997 hosts, and the index in the path keeps each
// address distinct.
std::filesystem::path make_large_profile(const std::filesystem::path& config) {
    json folders = json::array();
    for (int f = 0; f < 100; ++f) {
        json children = json::array();
        for (int b = 0; b < kBookmarks / 100; ++b)
            children.push_back(testing::bookmark_url(fmt::format("Page {} {}", f, b),
                                                     fmt::format("https://site{}.test/page/{}", f, b)));
        folders.push_back(testing::bookmark_folder(fmt::format("Folder {}", f), std::move(children)));
    }
    std::vector<testing::FixtureVisit> visits;
    visits.reserve(kVisits);
    for (int i = 0; i < kVisits; ++i)
        visits.push_back({fmt::format("https://visit{}.test/{}", i % 997, i), fmt::format("Visit {}", i),
                          1'700'000'000'000 + i});
    return testing::make_profile(config / "google-chrome" / "Default", testing::bookmarks_file(folders), &visits);
}

// Creates the row for the workspace id that the import steps write under. The id is bound twice,
// as id and as name.
void add_workspace_row(const store::Store& store, const std::string& id) {
    auto c = check(store.connection());
    auto s = check(c->prepare("INSERT INTO profiles (id, name, accent_color, created_at) VALUES (?, ?, '#000', '')"));
    check(s.bind_all(id, id));
    check(s.run());
}

// Member order matters: the store opens a file inside dir, and the app is built last from the
// other members. Destruction runs the other way round, so the folder outlives the store.
struct BenchApp {
    testing::TempDir dir;
    store::Store store = check(store::open_store(dir / "tarnix.db"));
    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();
    util::Runtime runtime{2, 1};
    std::shared_ptr<app::BrowserApp> app;
    BenchApp() {
        app = check(app::build_browser_app(
                        {engine, nullptr, store, std::make_shared<desktop::TestDataProtection>(), dir / "profiles"},
                        runtime))
                  .app;
    }
    // This body runs before any member is destroyed, so the runtime is shut down and the engine's
    // loop ended while the app and the store still exist.
    ~BenchApp() {
        runtime.shutdown();
        engine->end_loop();
    }
};

// 20 workspaces of 200 tabs, 10,000 bookmarks and 5,000 visits per workspace.
void fill_browser(BenchApp& b) {
    {
        // The enclosing braces release the state before save_state and snapshot_state are called
        // below.
        auto s = app::lock_state(*b.app);
        for (int w = 0; w < kWorkspaces; ++w) {
            auto ws = state::new_workspace(fmt::format("Workspace {}", w), "#7c5cff", "briefcase");
            for (int t = 0; t < kTabs; ++t)
                ws.tabs.push_back(state::new_tab(ws.id, fmt::format("https://w{}.test/tab/{}", w, t)));
            state::repair_tab_refs(ws);
            s->workspaces.push_back(std::move(ws));
        }
    }
    check(app::save_state(*b.app));
    const auto snapshot = app::snapshot_state(*b.app);
    auto c = check(b.store.connection());
    // One transaction covers all 110,000 inserts, which avoids a commit per row. The inner block
    // ends both prepared statements before the commit.
    auto tx = check(store::Transaction::begin(*c));
    {
        auto bm = check(c->prepare("INSERT INTO bookmarks (id, profile_id, title, url, created_at) VALUES (?, NULL, ?, ?, ?)"));
        for (int i = 0; i < kBookmarks; ++i) {
            // The same statement serves each row, so it has to be reset before new values are
            // bound.
            bm.reset();
            check(bm.bind_all(fmt::format("bm_{}", i), fmt::format("Mark {}", i), fmt::format("https://mark.test/{}", i),
                              static_cast<std::int64_t>(i)));
            check(bm.run());
        }
        auto h = check(c->prepare("INSERT INTO history (profile_id, url, title, visited_at) VALUES (?, ?, ?, ?)"));
        for (int i = 0; i < kVisits; ++i) {
            h.reset();
            // Index 0 is passed over, as the app already holds a workspace before the 20 new ones
            // are added. Visits 0, 19 and 20 go to workspaces 1, 20 and 1, which gives each new
            // one 5,000.
            const auto& ws = snapshot.workspaces[1 + i % kWorkspaces];
            check(h.bind_all(ws.id, fmt::format("https://visit.test/{}", i), fmt::format("Visit {}", i),
                             static_cast<std::int64_t>(i)));
            check(h.run());
        }
    }
    check(tx.commit());
}

}  // namespace

int main() {
    log::init("warn", false);
    {
        // The block ends the import app and its folders before the backup part starts, so the two
        // do not run side by side.
        testing::TempDir config;
        const auto profile = make_large_profile(config.path());
        BenchApp target;
        add_workspace_row(target.store, "ws_import");
        std::printf("profile import: %d bookmarks, %d visits in the other browser (at most %lld read)\n", kBookmarks,
                    kVisits, static_cast<long long>(import::max_imported_visits));
        std::vector<state::ImportableProfile> profiles;
        // The count comes from the first profile found; with none found, the line shows 0 rows.
        report("scan (bookmarks counted)", [&] { profiles = import::scan_browser_profiles(config.path()); },
               [&] { return profiles.empty() ? 0 : profiles[0].bookmark_count; }, "bookmarks");
        std::vector<import::ImportedBookmark> bookmarks;
        report("read bookmarks", [&] { bookmarks = import::read_chromium_bookmarks(profile); },
               [&] { return bookmarks.size(); }, "bookmarks");
        std::vector<import::ImportedVisit> visits;
        report("copy and read history", [&] { visits = check(import::read_profile_history(profile)); },
               [&] { return visits.size(); }, "visits");
        // Shared by the two insert steps: each overwrites it and is counted before the next one
        // runs. The rates rest on the number the insert returns, not on the number of rows passed
        // in.
        std::uint64_t added = 0;
        report("insert bookmarks",
               [&] { added = check(import::insert_imported_bookmarks(target.store, "ws_import", bookmarks, 0)); },
               [&] { return added; }, "bookmarks");
        report("insert visits", [&] { added = check(import::insert_imported_visits(target.store, "ws_import", visits)); },
               [&] { return added; }, "visits");
    }
    {
        BenchApp source;
        fill_browser(source);
        testing::TempDir out;
        const auto file = out / "backup.json";
        std::printf("backup: %d workspaces x %d tabs, %d bookmarks, %d visits stored\n", kWorkspaces, kTabs, kBookmarks,
                    kVisits);
        // Declared outside the step so that the count can read the finished document.
        json doc;
        report(
            "export (build, write, rename)",
            [&] {
                doc = check(app::build_backup_document(app::snapshot_state(*source.app), source.store, 0));
                check(app::replace_file_contents(file, app::backup_file_text(doc)));
            },
            [&] {
                std::size_t rows = doc["bookmarks"].size() + doc["history"].size();
                // A workspace counts as one row plus its tabs, so one with 200 tabs adds 201.
                for (const auto& ws : doc["workspaces"]) rows += 1 + ws["tabs"].size();
                return rows;
            },
            "rows");
        // A second app with its own folder and store receives the backup, and it is built before
        // the clock starts.
        BenchApp fresh;
        app::RestoreCounts counts;
        report(
            "restore (read, check, merge, write)",
            [&] {
                json read = address::read_json_file(file);
                // The check comes before the restore, so a rejected document changes nothing in
                // the app.
                if (!app::is_acceptable_backup(read)) throw std::runtime_error("not a backup");
                counts = check(app::restore_backup_document(*fresh.app, read));
            },
            [&] { return counts.workspaces + counts.tabs + counts.bookmarks + counts.history; }, "rows");
        std::printf("  restored: %u workspaces, %u tabs, %u bookmarks, %u visits\n", counts.workspaces, counts.tabs,
                    counts.bookmarks, counts.history);
    }
    return 0;
}
