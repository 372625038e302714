// A child process writes in a loop and is killed at random moments; the
// database must come back whole, holding exactly one completed write: first
// raw transactions, then whole-state saves read back by the load.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "child_process.hpp"
#include "address/json_readers.hpp"
#include "desktop/data_protection.hpp"
#include "state/workspace_ops.hpp"
#include "store/kv.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::store;
using namespace std::chrono_literals;

namespace {

// The parent hands the database path to the child as NAME=path in its environment, and the child
// reads it back with getenv.
constexpr const char* db_env = "TARNIX_RELIABILITY_DB";

// Generation g: 3 workspaces with 50 tabs each, every row carrying g.
Result<void> write_generation(const Store& store, std::int64_t g) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    // The tab deletion, the profiles, the new tabs and the settings all belong to this one
    // transaction, so a kill before the commit leaves the previous generation whole.
    auto tx = Transaction::begin(**c);
    if (!tx) return std::unexpected(tx.error());
    // Every generation uses the same tab ids, t0-0 to t2-49, and inserts them plainly, so the old
    // rows have to go first. The profiles stay and are renamed by the upsert below.
    if (auto r = (*c)->exec("DELETE FROM tabs"); !r) return r;
    for (int w = 0; w < 3; ++w) {
        auto p = (*c)->prepare(
            "INSERT INTO profiles (id, name, accent_color, created_at) VALUES (?, ?, '#fff', 't') "
            "ON CONFLICT (id) DO UPDATE SET name = excluded.name");
        if (auto r = p->bind_all("ws" + std::to_string(w), "gen " + std::to_string(g)); !r) return r;
        if (auto r = p->run(); !r) return r;
        p = Statement{};
        for (int t = 0; t < 50; ++t) {
            auto s = (*c)->prepare("INSERT INTO tabs (id, profile_id, url, position, title) VALUES (?, ?, ?, ?, ?)");
            if (auto r = s->bind_all(fmt::format("t{}-{}", w, t), "ws" + std::to_string(w),
                                     fmt::format("https://example.com/{}/{}", g, t), t, std::string(200, 'x'));
                !r)
                return r;
            if (auto r = s->run(); !r) return r;
        }
    }
    // The third place that carries the generation. The doubled braces are fmt escapes: g = 7 gives
    // {"generation":7}, and read_generation compares this text exactly, so both formats must
    // change together.
    if (auto r = put_kv(**c, "settings", fmt::format("{{\"generation\":{}}}", g)); !r) return r;
    return tx->commit();
}

// The generation that the whole database agrees on, or -1 when its rows disagree.
std::int64_t read_generation(const Store& store) {
    auto c = store.connection();
    auto s = (*c)->prepare("SELECT count(*), count(DISTINCT name) , min(name) FROM profiles");
    // An aggregate query gives a row even for an empty table. No profiles means nothing was ever
    // committed, and the 0 makes the child begin at generation 1.
    if (!*s->step() || *s->integer_at(0) == 0) return 0;
    // More than one distinct name means that the profiles come from different generations.
    if (*s->integer_at(1) != 1) return -1;
    auto name = *s->text_at(2);
    // Skips the four characters of "gen ", so "gen 12" gives 12.
    std::int64_t g = std::stoll(name.substr(4));
    s = Statement{};
    auto tabs = (*c)->prepare("SELECT count(*) FROM tabs WHERE url LIKE ?");
    (void)tabs->bind(1, fmt::format("https://example.com/{}/%", g));
    (void)tabs->step();
    // 3 workspaces with 50 tabs each make 150. The slash after the number in the pattern keeps
    // generation 1 from also matching the addresses of generation 12.
    if (*tabs->integer_at(0) != 150) return -1;
    tabs = Statement{};
    // A failed read is turned into a missing value here, which differs from the expected text and
    // so counts as disagreement.
    if (get_kv(**c, "settings").value_or(std::nullopt) != fmt::format("{{\"generation\":{}}}", g)) return -1;
    return g;
}

// Runs the child test `child_test` with `env` until its first "generation N"
// report, so that every round really writes, then kills it at a random moment up
// to `max_delay_ms` later; `last` is the last generation it reported.
void run_and_kill_child(const char* child_test, const std::string& env, int max_delay_ms, std::mt19937& random,
                        std::int64_t& last) {
    tarnix::testing::ChildProcess child(child_test, {env});
    // A failed ASSERT only leaves this function, so the callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(child.started());
    auto started = std::chrono::steady_clock::now();
    // Waiting for the first report keeps slow process starts out of the random delay. The 20 s
    // limit ends the test when the child never gets as far as a commit.
    while (child.read_for(20ms).find("generation ") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, 20s) << "the child reported no generation";
    }
    child.read_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, max_delay_ms)(random)));
    child.kill_now();
    // The child's output also holds the test framework's lines.
    std::istringstream lines(child.drain());
    // Stays -1 when no report is found, which the callers refuse with their check for at least 1.
    last = -1;
    for (std::string line; std::getline(lines, line);) {
        // "generation " is 11 characters long, so the size check demands something after it before
        // stoll runs; a line that ends right after the word would make stoll throw. Later lines
        // overwrite earlier ones, so the last report wins.
        if (line.starts_with("generation ") && line.size() > 11) last = std::stoll(line.substr(11));
    }
}

// SQLite walks the whole file for this check and answers with the single row "ok" when it finds no
// damage. It says nothing about which generation the rows belong to; the callers test that
// separately.
void expect_intact(const Store& store) {
    auto c = store.connection();
    auto check = (*c)->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(*check->step());
    EXPECT_EQ(*check->text_at(0), "ok");
}

}  // namespace

// The child: writes generations for ever, reporting each one after its commit.
TEST(ReliabilityChild, DISABLED_WriteGenerations) {
    const char* path = std::getenv(db_env);
    ASSERT_NE(path, nullptr);
    auto store = open_store(path);
    ASSERT_TRUE(store) << store.error().display();
    // Carries on from what the file holds: if the last round left generation 7, this child starts
    // at 8, so the numbers keep rising from round to round.
    for (std::int64_t g = read_generation(*store) + 1;; ++g) {
        auto r = write_generation(*store, g);
        ASSERT_TRUE(r) << r.error().display();
        std::printf("generation %lld\n", static_cast<long long>(g));
        // Output to a pipe is buffered, and a killed process loses its buffer. Without the flush,
        // committed generations would go unreported and the parent's comparison would fail.
        std::fflush(stdout);
    }
}

TEST(Reliability, KilledWriterLeavesOneWholeGeneration) {
    tarnix::testing::TempDir dir;
    // All rounds share this file, so each child after the first starts on what a killed one left
    // behind.
    auto path = (dir / "tarnix.db").string();
    std::mt19937 random(std::random_device{}());
    std::int64_t reported_total = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::int64_t last = -1;
        ASSERT_NO_FATAL_FAILURE(run_and_kill_child("ReliabilityChild.DISABLED_WriteGenerations",
                                                   std::string(db_env) + "=" + path, 120, random, last));
        ASSERT_GE(last, 1);
        reported_total += 1;

        // The first open after the kill, so SQLite's own recovery from the log happens here,
        // before anything is checked.
        auto store = open_store(path);
        ASSERT_TRUE(store) << store.error().display();
        ASSERT_NO_FATAL_FAILURE(expect_intact(*store));
        // What the child reported is on disk; at most the one after it committed unreported.
        auto stored = read_generation(*store);
        // With last = 7, a kill between the commit of 8 and its report leaves 8. A 9 is
        // impossible, since 8 would have been reported first, and a 6 would mean a lost commit.
        EXPECT_TRUE(stored == last || stored == last + 1) << "stored " << stored << ", last reported " << last;
    }
    EXPECT_EQ(reported_total, 6);
}

// ---- whole-state saves ----

namespace {

constexpr const char* state_db_env = "TARNIX_RELIABILITY_STATE_DB";

// The state of generation g, in the form a load gives back.
state::AppState state_of_generation(std::int64_t g) {
    // The child saves this state and the parent builds it again to compare, so it must depend on g
    // alone: a random id or the current time in it would make the comparison fail.
    state::AppState s;
    for (int w = 0; w < 3; ++w) {
        auto ws = state::new_workspace(fmt::format("gen {}", g), "#7c5cff", "user");
        // Id, partition and creation time get fixed values here, replacing whatever new_workspace
        // put there.
        ws.id = fmt::format("ws_{}", w);
        ws.partition = "persist:" + ws.id;
        ws.created_at = 1704067200000 + w;
        ws.extra["generation"] = g;
        // The number of tabs runs from 40 to 59: g = 19 gives 59 and g = 20 gives 40 again, so
        // some saves also have to remove tabs.
        for (int t = 0; t < 40 + g % 20; ++t) {
            state::Tab tab;
            tab.id = fmt::format("tab_{}_{}", w, t);
            tab.workspace_id = ws.id;
            tab.url = fmt::format("https://example.com/{}/{}", g, t);
            tab.title = std::string(100, 'x');
            tab.last_active_at = g;
            ws.tabs.push_back(std::move(tab));
        }
        // The remainder keeps the index within the list: g = 1 picks tab 1 of 41, g = 45 picks tab
        // 0 of 45.
        ws.active_tab_id = ws.tabs[static_cast<std::size_t>(g) % ws.tabs.size()].id;
        state::repair_tab_refs(ws);
        s.workspaces.push_back(std::move(ws));
    }
    s.active_workspace_id = fmt::format("ws_{}", g % 3);
    s.settings = address::settings_with_defaults({{"generation", g}});
    return s;
}

}  // namespace

TEST(ReliabilityChild, DISABLED_SaveStates) {
    const char* path = std::getenv(state_db_env);
    ASSERT_NE(path, nullptr);
    auto store = open_store(path);
    ASSERT_TRUE(store) << store.error().display();
    desktop::TestDataProtection protection;
    Preserved preserved;
    // Unlike the other child, this one starts at 1 in every round and overwrites what the last
    // round left. The parent kills only after a first report, so the older state has been replaced
    // by then.
    for (std::int64_t g = 1;; ++g) {
        auto r = save_snapshot(*store, state_of_generation(g), protection, preserved);
        ASSERT_TRUE(r) << r.error().display();
        std::printf("generation %lld\n", static_cast<long long>(g));
        std::fflush(stdout);
    }
}

TEST(Reliability, KilledSaverLeavesOneWholeSavedState) {
    tarnix::testing::TempDir dir;
    auto path = (dir / "tarnix.db").string();
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::int64_t last = -1;
        ASSERT_NO_FATAL_FAILURE(run_and_kill_child("ReliabilityChild.DISABLED_SaveStates",
                                                   std::string(state_db_env) + "=" + path, 150, random, last));
        ASSERT_GE(last, 1);

        auto store = open_store(path);
        ASSERT_TRUE(store) << store.error().display();
        ASSERT_NO_FATAL_FAILURE(expect_intact(*store));
        desktop::TestDataProtection protection;
        auto loaded = load_state(*store, protection);
        ASSERT_TRUE(loaded) << loaded.error().display();
        // Settings without a generation give -1, which fails the range check below.
        auto g = loaded->settings.value("generation", std::int64_t{-1});
        EXPECT_TRUE(g == last || g == last + 1) << "loaded " << g << ", last reported " << last;
        // Built from the generation that was loaded, not from the last report, because one
        // unreported save is allowed. Comparing everything reveals a mixture, such as the tabs of
        // one save with the settings of the next.
        auto expected = state_of_generation(g);
        EXPECT_EQ(loaded->workspaces, expected.workspaces);
        EXPECT_EQ(loaded->active_workspace_id, expected.active_workspace_id);
        EXPECT_EQ(loaded->settings, expected.settings);
    }
}
