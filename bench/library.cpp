// The shell page's two biggest list reads, as the bridge answers them, each against
// the bare SQLite statement answering the same question in the same run: the history
// list (5000 entries, the most the page can ask for) of 100,000 visits, and the
// bookmark list of 10,000 bookmarks. Both sides end with the JSON array the page gets.
// Goal: each within 1.3x of its bare statement.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../tests/store/temp_dir.hpp"
#include "app/build_app.hpp"
#include "app/commands/list_commands.hpp"
#include "app/shell/list_broadcasts.hpp"
#include "desktop/data_protection.hpp"
#include "headless/headless.hpp"
#include "store/store.hpp"
#include "util/runtime.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// Sets up the app on a new database in a temporary directory, adds rows for its active workspace
// and for a second profile with plain SQL, and times the app's list commands against handwritten
// queries. Both sides read the same store and must return equal JSON before timing starts. They
// also share the history limit and the number of rounds, so a change to either moves both alike. A
// failed step throws and ends the run.
constexpr int kVisits = 100000;
constexpr int kBookmarks = 10000;
constexpr std::int64_t kHistoryLimit = 5000;
constexpr int kRounds = 15;

void check(const Result<void>& r) {
    if (!r) throw std::runtime_error(r.error().display());
}

// A profile row already present under either id is kept as it is; the visits and bookmarks are
// then attached to those two ids.
void fill(const store::Store& store, const std::string& ws) {
    auto c = *store.connection();
    check(c->exec(fmt::format("INSERT OR IGNORE INTO profiles (id, name, accent_color, created_at) VALUES "
                              "('{}', 'A', '#1', 't'), ('ws_b', 'B', '#2', 't')",
                              ws)));
    // Three rows of four go to `ws`, so 75,000 compete for the 5,000 places. `*` and `%` bind
    // before `+` and run left to right: i = 1 gives an offset of 997, i = 101 gives 100697 %
    // 100000 = 697. Times are thus out of insertion order, yet no two are equal, as 997 shares no
    // factor with 100,000.
    check(c->exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO history (profile_id, url, title, visited_at) SELECT CASE WHEN i % 4 THEN '{}' ELSE 'ws_b' END, "
        "'https://example.com/page/' || i, 'A page title number ' || i, 1704067200000 + i * 997 % 100000 FROM n",
        kVisits, ws)));
    // i % 3 deals the rows to `ws`, to ws_b and to no profile. The list for `ws` takes the first
    // and last kinds, 3,333 + 3,333 = 6,666 rows.
    check(c->exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO bookmarks (id, profile_id, title, url, folder, show_on_bar, read_later, read_at, created_at) "
        "SELECT printf('bm_%032x', i), CASE i % 3 WHEN 0 THEN '{}' WHEN 1 THEN 'ws_b' ELSE NULL END, "
        "'Bookmark ' || i, 'https://example.com/b/' || i, CASE WHEN i % 5 THEN NULL ELSE 'Folder' END, i % 2, "
        "i % 7 = 0, CASE WHEN i % 11 THEN NULL ELSE i END, 1704067200000 + i FROM n",
        kBookmarks, ws)));
}

json bare_history(const store::Store& store, const std::string& ws) {
    auto c = *store.connection();
    // A null ?1 would select all profiles. `id` settles equal times, so the order is fixed.
    auto s = *c->prepare(
        "SELECT id, profile_id, url, title, visited_at FROM history WHERE (?1 IS NULL OR profile_id = ?1) "
        "ORDER BY visited_at DESC, id DESC LIMIT ?2");
    check(s.bind(1, ws));
    check(s.bind(2, kHistoryLimit));
    json out = json::array();
    while (*s.step())
        out.push_back({{"id", "hist_" + std::to_string(*s.integer_at(0))},
                       {"workspaceId", *s.text_at(1)},
                       {"url", *s.text_at(2)},
                       {"title", *s.text_at(3)},
                       {"visitedAt", *s.integer_at(4)}});
    return out;
}

json bare_bookmarks(const store::Store& store, const std::string& ws) {
    auto c = *store.connection();
    // A bookmark without a profile belongs in the list of each workspace, hence the third
    // condition.
    auto s = *c->prepare(
        "SELECT id, profile_id, title, url, folder, show_on_bar, created_at, read_later, read_at FROM bookmarks "
        "WHERE ?1 IS NULL OR profile_id = ?1 OR profile_id IS NULL ORDER BY created_at DESC, rowid DESC");
    check(s.bind(1, ws));
    json out = json::array();
    auto or_null = [](const auto& v) { return v ? json(*v) : json(); };
    while (*s.step())
        out.push_back({{"id", *s.text_at(0)},
                       {"workspaceId", or_null(*s.optional_text_at(1))},
                       {"title", *s.text_at(2)},
                       {"url", *s.text_at(3)},
                       {"folder", or_null(*s.optional_text_at(4))},
                       {"showOnBar", *s.integer_at(5) != 0},
                       {"createdAt", *s.integer_at(6)},
                       {"readLater", *s.integer_at(7) != 0},
                       {"readAt", or_null(*s.optional_integer_at(8))}});
    return out;
}

// The fastest of the rounds, in milliseconds.
template <class F>
double best_ms(F f) {
    // Far above a real round's time, so the first round replaces it.
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        // `answer` is destroyed at the end of the round, after the clock has been read, so freeing
        // it is not counted.
        json answer = f();
        if (answer.empty()) throw std::runtime_error("empty answer");
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    testing::TempDir dir;
    auto db = store::open_store(dir.path() / "tarnix.db");
    if (!db) throw std::runtime_error(db.error().display());
    auto engine = platform::headless::HeadlessPlatform::create();
    util::Runtime runtime{1, 1};
    auto built = app::build_browser_app(
        {engine, nullptr, *db, std::make_shared<desktop::TestDataProtection>(), dir.path() / "profiles"}, runtime);
    if (!built) throw std::runtime_error(built.error().display());
    auto app = built->app;
    check(app::save_state(*app));
    const std::string ws = *app::snapshot_state(*app).active_workspace_id;
    fill(*db, ws);

    // This also gives each side one untimed read, so no timed round is the first touch of the
    // data.
    if (*app::list_history(*app, ws, kHistoryLimit) != bare_history(*db, ws) ||
        *app::list_bookmarks(*app, ws) != bare_bookmarks(*db, ws))
        throw std::runtime_error("the two sides answer differently");

    struct Row {
        const char* name;
        double ours, bare;
    };
    // A braced list is evaluated left to right: all rounds of a command run before those of its
    // bare query.
    const Row rows[] = {
        {"listHistory", best_ms([&] { return *app::list_history(*app, ws, kHistoryLimit); }),
         best_ms([&] { return bare_history(*db, ws); })},
        {"listBookmarks", best_ms([&] { return *app::list_bookmarks(*app, ws); }),
         best_ms([&] { return bare_bookmarks(*db, ws); })},
    };
    // 13 ms against 10 ms is 1.30, just within the goal. The figure is printed and does not affect
    // the exit status.
    for (const auto& r : rows)
        std::printf("%-14s command %8.2f ms  bare %8.2f ms  command / bare = %.2f (goal: at most 1.30)\n", r.name,
                    r.ours, r.bare, r.ours / r.bare);
    runtime.shutdown();
    engine->end_loop();
}
