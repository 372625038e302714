#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "import/chromium_bookmarks.hpp"
#include "import/profile_scanner.hpp"
#include "import/chromium_profile.hpp"

namespace tarnix::import {
namespace {

using nlohmann::json;
using testing::bookmark_folder;
using testing::bookmark_url;
using testing::bookmarks_file;
using testing::in_folder;
using testing::make_profile;

std::vector<std::string> names_of(const std::vector<state::ImportableProfile>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.browser + ":" + p.profile_name);
    return out;
}

TEST(ProfileScanner, FindsProfilesInOrderWithLocalStateDetails) {
    testing::TempDir config;
    const auto chrome = config / "google-chrome";
    for (const char* name : {"Profile 10", "Default", "Profile 2", "Guest Profile", "Profile ", "Profile 3x"})
        make_profile(chrome / name, json());
    std::filesystem::create_directories(chrome / "Profile 4");  // no Preferences: not a profile
    testing::write_file(chrome / "Profile 4" / "Bookmarks", bookmarks_file({bookmark_url("a", "https://a.test/")}).dump());
    testing::write_file(chrome / "Local State",
                        testing::local_state({{"Default", {{"name", "  Personal  "}, {"gaia_name", "Ann"},
                                                           {"user_name", "ann@example.com"}}},
                                              {"Profile 2", {{"name", "   "}, {"gaia_name", 7}}}})
                            .dump());
    // Opera keeps its one profile in the user-data folder itself.
    make_profile(config / "opera", bookmarks_file({bookmark_url("x", "https://x.test/")}));
    std::filesystem::create_directories(config / "vivaldi");  // a folder without profiles

    auto found = scan_browser_profiles(config.path());
    EXPECT_EQ(names_of(found), (std::vector<std::string>{"chrome:Default", "chrome:Profile 2", "chrome:Profile 10",
                                                         "opera:Default"}));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].display_name, "Google Chrome");
    EXPECT_EQ(found[0].profile_dir, (chrome / "Default").string());
    EXPECT_EQ(found[0].profile_label, "Personal");
    EXPECT_EQ(found[0].account_name, "Ann");
    EXPECT_EQ(found[0].account_email, "ann@example.com");
    EXPECT_EQ(found[1].profile_label, std::nullopt);  // blanks only
    EXPECT_EQ(found[1].account_name, std::nullopt);   // not a string
    EXPECT_EQ(found[3].profile_dir, (config / "opera").string());
    EXPECT_EQ(found[3].bookmark_count, 1u);
    EXPECT_FALSE(found[3].has_history);
}

TEST(ProfileScanner, NothingWithoutAnAbsoluteConfigFolder) {
    EXPECT_TRUE(scan_browser_profiles(std::filesystem::path("relative/config")).empty());
    testing::TempDir empty;
    EXPECT_TRUE(scan_browser_profiles(empty.path()).empty());
}

TEST(ProfileScanner, AvatarOnlyForPicturesOfOneByteTo512KiB) {
    struct Case {
        std::size_t size;
        bool offered;
    };
    for (Case c : {Case{0, false}, Case{1, true}, Case{512 * 1024, true}, Case{512 * 1024 + 1, false}}) {
        testing::TempDir config;
        const auto profile = make_profile(config / "chromium" / "Default", json());
        testing::write_file(profile / "Google Profile Picture.png", std::string(c.size, 'P'));
        testing::write_file(profile / "History", "");
        auto found = scan_browser_profiles(config.path());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].account_avatar.has_value(), c.offered) << c.size;
        EXPECT_TRUE(found[0].has_history);
        if (c.size == 1) {
            EXPECT_EQ(*found[0].account_avatar, "data:image/png;base64,UA==");
        }
    }
}

TEST(ChromiumBookmarks, WalksFoldersAndKeepsOnlyWebAddresses) {
    testing::TempDir dir;
    const json bar = json::array({
        bookmark_url("  Start  ", " https://start.test/ "),
        bookmark_folder("A", json::array({bookmark_folder("B", json::array({bookmark_url("", "http://b.test/")}))})),
        bookmark_url("script", "javascript:alert(1)"),
        bookmark_url("shout", "HTTP://upper.test/"),
        bookmark_url("file", "file:///etc/passwd"),
        bookmark_folder("", json::array({bookmark_url("unnamed folder", "https://unnamed.test/")})),
        json{{"type", "separator"}, {"children", json::array({bookmark_url("hidden", "https://hidden.test/")})}},
        json{{"name", "no type"}, {"url", "https://notype.test/"}},
        42,
    });
    const json other = json::array({
        bookmark_folder("Work", json::array({bookmark_url("Документы ✓", "https://docs.test/")})),
        bookmark_url("again", "https://start.test/"),  // first one (the bar's) wins
        bookmark_url("loose", "https://loose.test/"),
    });
    const json synced = json::array({bookmark_url("phone", "https://phone.test/")});
    make_profile(dir.path(), bookmarks_file(bar, other, synced));
    testing::write_file(dir / "AccountBookmarks",
                        bookmarks_file(json::array({bookmark_url("account", "https://account.test/"),
                                                    bookmark_url("dup", "https://loose.test/")}))
                            .dump());

    auto list = read_chromium_bookmarks(dir.path());
    const std::vector<ImportedBookmark> want = {
        {"Start", "https://start.test/", nullptr, true},
        {"http://b.test/", "http://b.test/", in_folder("A / B"), true},
        {"unnamed folder", "https://unnamed.test/", nullptr, true},
        {"Документы ✓", "https://docs.test/", in_folder("Work"), false},
        {"loose", "https://loose.test/", in_folder("Other bookmarks"), false},
        {"phone", "https://phone.test/", in_folder("Mobile bookmarks"), false},
        {"account", "https://account.test/", nullptr, true},
    };
    EXPECT_EQ(list, want);
    EXPECT_EQ(count_chromium_bookmarks(dir.path()), want.size());
}

TEST(ChromiumBookmarks, DeepNestingWithinTheReadersLimitKeepsItsPathBeyondItTheFileGivesNothing) {
    testing::TempDir dir;
    make_profile(dir.path(), bookmarks_file(json::array({testing::deep_folder(40, "https://deep.test/")})));
    auto list = read_chromium_bookmarks(dir.path());
    ASSERT_EQ(list.size(), 1u);
    std::string path = "d";
    for (int i = 1; i < 40; ++i) path += " / d";
    EXPECT_EQ(list[0].folder_path(), path);

    // 200 folders deep: refused by the JSON reader's nesting limit, never a crash;
    // the other file still counts.
    testing::write_file(dir / "Bookmarks",
                        bookmarks_file(json::array({testing::deep_folder(200, "https://deeper.test/")})).dump());
    testing::write_file(dir / "AccountBookmarks", bookmarks_file(json::array({bookmark_url("ok", "https://ok.test/")})).dump());
    list = read_chromium_bookmarks(dir.path());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].url, "https://ok.test/");
}

TEST(ChromiumBookmarks, MalformedFilesGiveNothing) {
    for (const std::string text : {"", "{", "[]", "{\"roots\": 3}", "{\"roots\": {\"bookmark_bar\": []}}",
                                   "{\"roots\": {\"other\": {\"children\": {}}}}"}) {
        testing::TempDir dir;
        testing::write_file(dir / "Bookmarks", text);
        EXPECT_TRUE(read_chromium_bookmarks(dir.path()).empty()) << text;
    }
}

// Lets this process map only `headroom` bytes more than it has mapped now.
void limit_address_space(std::size_t headroom) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit limit{pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom,
                       pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
}

TEST(ChromiumBookmarks, ALongFolderNameOverManyChildrenIsHeldOnceWithinAMemoryLimit) {
    testing::TempDir config;
    const auto profile = config / "google-chrome" / "Default";
    const std::string name(1 << 20, 'n');
    json children = json::array();
    for (int i = 0; i < 4000; ++i) children.push_back({{"type", "url"}, {"url", "http://a/" + std::to_string(i)}});
    make_profile(profile, bookmarks_file(json::array({bookmark_folder(name, children)})));
    // The file is about 1.2 MB; a copy of the name per bookmark would take 4 GiB.
    EXPECT_EXIT(
        {
            limit_address_space(512u << 20);
            const auto found = scan_browser_profiles(config.path());
            const auto list = read_chromium_bookmarks(profile);
            const bool ok = found.size() == 1 && found[0].bookmark_count == 4000 && list.size() == 4000 &&
                            list.back().folder_path() == name.substr(0, max_folder_path_bytes) &&
                            list.front().folder == list.back().folder;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ChromiumBookmarks, FolderPathsAreCutAtACharacterAndAFileOverTheirBudgetGivesNothing) {
    testing::TempDir dir;
    std::string accents = "x";
    for (int i = 0; i < 600; ++i) accents += "é";
    make_profile(dir.path(), bookmarks_file(json::array(
                                 {bookmark_folder(accents, json::array({bookmark_url("e", "https://e.test/")}))})));
    auto list = read_chromium_bookmarks(dir.path());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].folder_path(), accents.substr(0, max_folder_path_bytes - 1));

    // 9000 small folders under a long name: each path is short of the cut, together over the budget.
    json subfolders = json::array();
    for (int i = 0; i < 9000; ++i)
        subfolders.push_back(bookmark_folder("x", json::array({bookmark_url("", "https://s.test/" + std::to_string(i))})));
    testing::write_file(dir / "Bookmarks",
                        bookmarks_file(json::array({bookmark_folder(std::string(1000, 'L'), subfolders)})).dump());
    testing::write_file(dir / "AccountBookmarks", bookmarks_file(json::array({bookmark_url("ok", "https://ok.test/")})).dump());
    list = read_chromium_bookmarks(dir.path());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].url, "https://ok.test/");
    EXPECT_EQ(count_chromium_bookmarks(dir.path()), 1u);
}

}  // namespace
}  // namespace tarnix::import
