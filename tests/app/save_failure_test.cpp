// Saving when the disk is full: the change stays unsaved until a save succeeds,
// the user hears once that saving fails and once that it works again, and every
// way out saves what is unsaved.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "store/load_state.hpp"
#include "app_fixture.hpp"
#include "../store/child_process.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Counts over all workspaces; each comparison adds 0 or 1.
std::size_t tabs_with(const state::AppState& s, const std::string& url) {
    std::size_t n = 0;
    for (const auto& ws : s.workspaces)
        for (const auto& tab : ws.tabs) n += tab.url == url;
    return n;
}

std::vector<std::string> notices(test::AppFixture& f) {
    std::vector<std::string> out;
    for (auto& n : f.events("tb:notice")) out.push_back(n.get<std::string>());
    return out;
}

// Fills the file system under `file` until it refuses more.
void fill(const std::filesystem::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Writes in 64 KiB chunks, so the 8 MiB file system below takes at most 128. Flushing after
    // each chunk makes a full disk show up at once instead of staying hidden in the buffer. The
    // file remains and holds the space until the test removes it.
    std::string chunk(64 * 1024, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size() && std::fflush(out) == 0) {}
    std::fclose(out);
}

}  // namespace

TEST(SaveOnExit, WhatIsUnsavedIsSavedAtOnce) {
    test::AppFixture f;
    EXPECT_TRUE(f.app->unsaved()) << "what loading filled in is saved on the way out too";
    ASSERT_TRUE(app::save_state(*f.app));
    EXPECT_FALSE(f.app->unsaved());
    f.ok("createTab", {{{"url", "https://last.example/"}}});
    EXPECT_TRUE(f.app->unsaved()) << "the autosave waits before it saves";
    // Saves now instead of waiting for the autosave; the state is then loaded from the store, so
    // the check does not rest on the flag alone.
    ASSERT_TRUE(app::save_if_unsaved(*f.app));
    EXPECT_FALSE(f.app->unsaved());
    auto loaded = store::load_state(f.store, f.app->protection(), nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(tabs_with(*loaded, "https://last.example/"), 1u);
}

// A small file system of its own, mounted in a mount namespace of this child.
TEST(SaveFailureChild, DISABLED_DiskFull) {
    // Root needs only a new mount namespace. Other users also need a user namespace, which gives
    // them the right to mount inside it. Making the mounts private keeps the tmpfs from spreading
    // to the rest of the system.
    if (::unshare(geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::printf("no mount namespace\n");
        GTEST_SKIP();
    }
    const auto root = std::filesystem::temp_directory_path() / ("tarnix-full-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    ASSERT_EQ(::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=8m"), 0) << std::strerror(errno);
    ::setenv("TMPDIR", root.c_str(), 1);
    {
        // The inner block destroys the fixture and then the log capture before the file system is
        // unmounted. TMPDIR is set before both, so temporary paths lead to the small file system.
        test::LogCapture log;
        test::AppFixture f;
        // Saving while there is room clears what loading left unsaved, so the failure below comes
        // from the new tabs.
        ASSERT_TRUE(app::save_state(*f.app));
        fill(root / "filler");

        for (int i = 0; i < 3; ++i) f.ok("createTab", {{{"url", "https://full.example/"}}});
        ASSERT_TRUE(f.eventually([&] { return f.app->saving_fails(); }, 10s));
        EXPECT_TRUE(f.app->unsaved());
        auto told = notices(f);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].starts_with("Your changes can't be saved right now: ")) << told[0];
        // The exit path reports the failure instead of claiming success.
        EXPECT_FALSE(app::save_if_unsaved(*f.app));
        EXPECT_EQ(notices(f).size(), 1u) << "one notice while saving keeps failing";

        std::filesystem::remove(root / "filler");
        ASSERT_TRUE(f.eventually([&] { return !f.app->unsaved(); }, 20s)) << "the retry saves once there is room";
        // The whole list is compared: one failure notice, then one recovery notice, whatever the
        // number of retries between them.
        EXPECT_EQ(notices(f), (std::vector<std::string>{told[0], app::kSaveRecoveredNotice}));
        auto loaded = store::load_state(f.store, f.app->protection(), nullptr);
        ASSERT_TRUE(loaded) << loaded.error().display();
        EXPECT_EQ(tabs_with(*loaded, "https://full.example/"), 3u);
        EXPECT_NE(log.log_text.str().find("saving failed: "), std::string::npos);
    }
    ::umount(root.c_str());
    // A failed EXPECT does not stop the test, so this word can be printed after a failure too. The
    // parent therefore also searches the output for a failed test.
    std::printf("checked\n");
}

TEST(SaveFailure, AFullDiskKeepsTheChangeUntilASaveSucceeds) {
    // Runs in a child process because the new namespaces and TMPDIR would otherwise stay with the
    // tests that follow.
    tarnix::testing::ChildProcess child("SaveFailureChild.DISABLED_DiskFull", {});
    ASSERT_TRUE(child.started());
    // The 90 seconds leave room for the child's own waits of up to 10 and 20 seconds.
    const std::string out = child.read_to_outcome(90s);
    if (out.find("no mount namespace") != std::string::npos) GTEST_SKIP() << "this machine allows no mount namespace";
    EXPECT_NE(out.find("checked"), std::string::npos) << out;
    EXPECT_EQ(out.find("[  FAILED  ]"), std::string::npos) << out;
}
