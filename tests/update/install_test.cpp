/*
 * Checks how release archives are read and how they become an installed version on disk. Archives
 * are built in memory from `TarItem` lists and go either to `read_tarball` alone or through
 * `install_tarball`, which unpacks into `versions` and then moves the `current` link. The
 * `before_step` hook lets a test look at the folder between steps or make a chosen step fail.
 * Results are judged by the link's target and by the marker text read through it.
 */
#include "update/linux_install.hpp"

#include <set>

#include <gtest/gtest.h>

#include "store/temp_dir.hpp"
#include "update/tarball.hpp"
#include "update/update_fixtures.hpp"

namespace tarnix::update {
namespace {

namespace fs = std::filesystem;
using test::TarItem;

// The marker becomes the browser file's contents, so reading `current/bin/tarnix-browser` tells
// which version the link reaches.
std::vector<std::uint8_t> release_tar(const std::string& marker) {
    return test::bytes_of(test::make_tar({{"bin", "", '5', 0755},
                                          {"bin/tarnix-browser", marker, '0', 0755},
                                          {"share/notes.txt", "notes", '0', 0644}}));
}

TEST(Tarball, refuses_entries_outside_the_folder_and_links) {
    struct Case {
        TarItem item;
        std::string error;
    } cases[] = {
        {{"../evil", "x"}, "the package holds an entry outside its folder: ../evil"},
        {{"/etc/evil", "x"}, "the package holds an entry outside its folder: /etc/evil"},
        {{"a/../../evil", "x"}, "the package holds an entry outside its folder: a/../../evil"},
        {{"link", "/etc/passwd", '2'}, "the package holds an entry that is no file or folder: link"},
    };
    for (const auto& c : cases) {
        // A good entry comes first, so the test also shows that one bad entry makes the whole
        // package fail.
        auto tar = test::make_tar({{"ok.txt", "fine"}, c.item});
        auto read = read_tarball(test::bytes_of(tar));
        ASSERT_FALSE(read) << c.item.name;
        EXPECT_EQ(read.error(), c.error);
    }
    auto cut = test::make_tar({{"big.bin", std::string(4000, 'x')}});
    // The header takes 512 bytes, so 1500 leaves 988 of the 4000 content bytes the header
    // announces.
    cut.resize(1500);
    EXPECT_EQ(read_tarball(test::bytes_of(cut)).error(), "the package is cut short");
}

TEST(Tarball, reads_files_folders_and_modes) {
    auto read = read_tarball(release_tar("new"));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 3u);
    // Entries keep the order of the archive: the folder, the browser with mode 0755, then the
    // notes with 0644, which is why only the browser is executable.
    EXPECT_TRUE((*read)[0].directory);
    EXPECT_EQ((*read)[1].path, "bin/tarnix-browser");
    EXPECT_TRUE((*read)[1].executable);
    EXPECT_EQ((*read)[2].contents, "notes");
    EXPECT_FALSE((*read)[2].executable);
}

TEST(Tarball, reads_gzip_compressed_packages) {
    testing::TempDir dir;
    testing::write_file(dir / "p.tar", std::string(test::make_tar({{"a.txt", "hello"}})));
    // gzip replaces `p.tar` with `p.tar.gz`. The same `read_tarball` call takes both forms, with
    // no hint from the caller.
    ASSERT_EQ(std::system(("gzip -n '" + (dir / "p.tar").string() + "'").c_str()), 0);
    auto read = read_tarball(test::bytes_of(testing::read_file(dir / "p.tar.gz")));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->at(0).contents, "hello");
}

TEST(LinuxInstall, switches_the_current_link_to_the_new_version) {
    testing::TempDir dir;
    test::make_installed_version(dir.path(), "2.0.13", "old");
    // The link still names the old version at every step before the switch.
    InstallOptions options;
    options.before_step = [&](InstallStep) -> Outcome<void> {
        EXPECT_EQ(test::current_target(dir.path()), "versions/2.0.13");
        return {};
    };
    auto done = install_tarball(dir.path(), "2.0.14", release_tar("new"), options);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::current_target(dir.path()), "versions/2.0.14");
    EXPECT_EQ(testing::read_file(dir / "current/bin/tarnix-browser"), "new");
    EXPECT_EQ(fs::status(dir / "current/bin/tarnix-browser").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(testing::read_file(dir / "versions/2.0.13/bin/tarnix-browser"), "old");
    // Nothing of the install is left lying about.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "current" || e.path().filename() == "versions") << e.path();
    // The iterator also lists names that begin with a dot, so a leftover staging folder would
    // raise the count above 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "versions"), fs::directory_iterator{}), 2);
}

TEST(LinuxInstall, after_the_switch_only_the_new_and_the_previous_version_stay) {
    testing::TempDir dir;
    for (const char* old : {"2.0.11", "2.0.12"}) test::make_installed_version(dir.path(), old, "older");
    test::make_installed_version(dir.path(), "2.0.13", "old");
    // What interrupted installs leave behind.
    fs::create_directories(dir / "versions/.incoming-2.0.14-0badf00d/bin");
    fs::create_symlink("versions/2.0.12", dir / ".current-0badf00d");
    ASSERT_TRUE(install_tarball(dir.path(), "2.0.14", release_tar("new")));
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "versions")) left.insert(e.path().filename().string());
    // 2.0.13 stays because `current` named it until the switch; the two versions before it are
    // removed along with the abandoned staging folder.
    EXPECT_EQ(left, (std::set<std::string>{"2.0.13", "2.0.14"}));
    // `is_symlink` looks at the link itself, so a leftover would be noticed even though its target
    // 2.0.12 is gone by now.
    EXPECT_FALSE(fs::is_symlink(dir / ".current-0badf00d"));
    EXPECT_EQ(testing::read_file(dir / "current/bin/tarnix-browser"), "new");
}

TEST(LinuxInstall, a_failure_at_any_step_leaves_the_old_version_in_place) {
    // Each pass starts from its own folder, so what one failure leaves behind cannot affect the
    // next.
    for (InstallStep failing : {InstallStep::Unpack, InstallStep::Seal, InstallStep::Link, InstallStep::Switch}) {
        testing::TempDir dir;
        test::make_installed_version(dir.path(), "2.0.13", "old");
        InstallOptions options;
        options.before_step = [&](InstallStep s) -> Outcome<void> {
            // The hook speaks before the step is carried out, so even a failure at `Switch` finds
            // the link not yet moved.
            if (s == failing) return std::unexpected(std::string("crashed"));
            return {};
        };
        auto done = install_tarball(dir.path(), "2.0.14", release_tar("new"), options);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), "crashed");
        EXPECT_EQ(test::current_target(dir.path()), "versions/2.0.13") << static_cast<int>(failing);
        EXPECT_EQ(testing::read_file(dir / "current/bin/tarnix-browser"), "old");
        // A later attempt gets over what the failed one left.
        ASSERT_TRUE(install_tarball(dir.path(), "2.0.14", release_tar("new")));
        EXPECT_EQ(testing::read_file(dir / "current/bin/tarnix-browser"), "new");
    }
}

TEST(LinuxInstall, a_refused_package_installs_nothing) {
    testing::TempDir dir;
    test::make_installed_version(dir.path(), "2.0.13", "old");
    // The first entry is acceptable on its own; the second must stop the install before a version
    // folder appears.
    auto tar = test::bytes_of(test::make_tar({{"bin/tarnix-browser", "new", '0', 0755}, {"../../escaped", "x"}}));
    EXPECT_FALSE(install_tarball(dir.path(), "2.0.14", tar));
    EXPECT_EQ(test::current_target(dir.path()), "versions/2.0.13");
    EXPECT_FALSE(fs::exists(dir / "versions/2.0.14"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped"));
    // The version becomes a folder name under `versions`, so one that holds a path is refused.
    EXPECT_FALSE(install_tarball(dir.path(), "../2.0.14", release_tar("new")));
    EXPECT_FALSE(install_tarball(dir.path(), "2.0.13", release_tar("new")));  // the running one
}

TEST(LinuxInstall, finds_the_root_from_the_running_program) {
    testing::TempDir dir;
    test::make_installed_version(dir.path(), "2.0.13", "old");
    // The program is reached through the `current` link. The expected root is made canonical too,
    // since the temporary folder may itself lie behind a link.
    EXPECT_EQ(find_install_root(dir / "current/bin/tarnix-browser"), fs::canonical(dir.path()));
    // This path resolves to the `versions` folder itself, which is not a program inside a version.
    EXPECT_FALSE(find_install_root(dir / "versions/2.0.13/../../versions"));
    testing::write_file(dir / "loose", "x");
    EXPECT_FALSE(find_install_root(dir / "loose"));
}

}  // namespace
}  // namespace tarnix::update
