// The real program under Xvfb: an address typed into the shell page's address input
// opens the tab's view on that page, served from loopback.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/data_protection.hpp"
#include "program_support.hpp"
#include "shell_support.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace tarnix::program_testing {
namespace {

namespace fs = std::filesystem;
using platform::gtk::testing::spin_until;

constexpr const char* kTitle = "Tarnix Browser";

// The saved state in `dir`, first changed by `change` when given.
state::AppState saved_state(const fs::path& dir, void (*change)(state::AppState&) = nullptr) {
    auto store = store::open_store(dir / "tarnix.db");
    EXPECT_TRUE(store.has_value());
    if (!store) return {};
    auto protection = platform::make_platform_protection(dir);
    store::Preserved preserved;
    auto state = store::load_state(*store, *protection, &preserved);
    EXPECT_TRUE(state.has_value());
    if (!state) return {};
    if (change) {
        change(*state);
        EXPECT_TRUE(store::save_snapshot(*store, *state, *protection, preserved).has_value());
    }
    return *state;
}

// The title of the stored tab on `url`, read without disturbing the running program.
std::string stored_title(const fs::path& dir, const std::string& url) {
    auto c = store::Connection::open_foreign(dir / "tarnix.db");
    if (!c) return {};
    auto q = (*c)->prepare("SELECT title FROM tabs WHERE url = ?");
    if (!q || !q->bind(1, url) || !q->step().value_or(false)) return {};
    return q->text_at(0).value_or("");
}

TEST(ProgramAddress, ATypedAddressOpensTheTabOnTheLoopbackPage) {
    PageServer pages;
    fs::path dir = make_temp_dir("tarnix-address");
    // No welcome dialog over the page: the user has seen it before.
    auto first = saved_state(dir, [](state::AppState& s) { s.settings["firstLaunchSeen"] = true; });
    ASSERT_FALSE(first.workspaces.empty());
    const std::string typed = pages.url("/typed");

    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
    ASSERT_TRUE(spin_until([&] { return window_shown(kTitle); }, std::chrono::seconds(60)));
    // Until the shell page is up the keys go nowhere: try again until the page is asked for.
    EXPECT_TRUE(spin_until([&] {
        press_keys(kTitle, "ctrl+l");
        type_text(kTitle, typed);
        press_keys(kTitle, "Return");
        return spin_until([&] { return pages.hits("/typed") >= 1; }, std::chrono::seconds(3));
    }, std::chrono::seconds(90)));
    // The page's title reaches the stored tab through the page events and the autosave.
    EXPECT_TRUE(spin_until([&] { return stored_title(dir, typed) == "Page /typed"; }, std::chrono::seconds(30)));
    ask_to_close(run);
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.output;

    // The active tab is the one on the typed page.
    auto last = saved_state(dir);
    const state::Workspace* active = nullptr;
    for (const auto& w : last.workspaces)
        if (w.id == last.active_workspace_id) active = &w;
    ASSERT_NE(active, nullptr);
    const state::Tab* shown = nullptr;
    for (const auto& t : active->tabs)
        if (t.id == active->active_tab_id) shown = &t;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->url, typed);
    EXPECT_EQ(shown->title, "Page /typed");
}

}  // namespace
}  // namespace tarnix::program_testing
