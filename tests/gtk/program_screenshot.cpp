// Not a check: `make screenshot` runs this to draw the real program with a few
// loopback pages in its tabs into the file named by TARNIX_SCREENSHOT.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/data_protection.hpp"
#include "program_support.hpp"
#include "shell_support.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "store/store.hpp"

namespace tarnix::program_testing {
namespace {

namespace fs = std::filesystem;
using platform::gtk::testing::spin_until;

// Turns the loop for a while, for the pages to draw.
void settle(std::chrono::milliseconds pause) {
    auto end = std::chrono::steady_clock::now() + pause;
    spin_until([&] { return std::chrono::steady_clock::now() >= end; });
}

TEST(Program, DISABLED_Screenshot) {
    const char* target = std::getenv("TARNIX_SCREENSHOT");
    ASSERT_NE(target, nullptr) << "TARNIX_SCREENSHOT names the picture to write";
    PageServer pages;
    fs::path dir = make_temp_dir("tarnix-screenshot");
    {
        auto store = store::open_store(dir / "tarnix.db");
        ASSERT_TRUE(store.has_value());
        auto protection = desktop::make_platform_protection(dir);
        store::Preserved preserved;
        auto state = store::load_state(*store, *protection, &preserved);
        ASSERT_TRUE(state.has_value());
        auto& w = state->workspaces.front();
        state::Tab first = w.tabs.front();
        w.tabs.clear();
        for (const char* path : {"/news", "/mail", "/docs"}) {
            state::Tab t = first;
            t.id = first.id + path;
            std::erase(t.id, '/');
            t.url = pages.url(path);
            t.title = std::string("Page ") + path;
            w.tabs.push_back(t);
        }
        w.active_tab_id = w.tabs.front().id;
        state->active_workspace_id = w.id;
        // Past the first start: the picture shows the browser, not the welcome dialog.
        state->settings["firstLaunchSeen"] = true;
        ASSERT_TRUE(store::save_snapshot(*store, *state, *protection, preserved).has_value());
    }
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
    ASSERT_TRUE(spin_until([&] { return window_shown("Tarnix Browser"); }, std::chrono::seconds(60)));
    settle(std::chrono::seconds(3));
    spin_until([&] { return pages.hits("/news") > 0; }, std::chrono::seconds(10));
    settle(std::chrono::seconds(2));
    EXPECT_TRUE(save_display(target)) << target;
    ask_to_close(run);
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tarnix::program_testing
