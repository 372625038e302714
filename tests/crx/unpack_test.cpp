/*
 * Checks how a package is unpacked into a folder and how that folder's manifest is read
 * afterwards. Most tests build a zip in memory, run unpack_crx into a temporary folder and compare
 * the files on disk or the error text; the rest write a manifest by hand and ask for its extension
 * id or popup page. Covered are entry paths, size limits, the rewritten manifest and the popup
 * shim.
 */
#include "crx/unpack.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crx/crx_fixtures.hpp"
#include "crx/manifest_text.hpp"
#include "crx/popup_shim.hpp"
#include "util/child_sockets.hpp"

namespace tarnix::crx {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::read_text;
using test::write_text;

// The key is just five bytes, as unpacking does not need a real one. Their base64 form,
// "AQIDBAU=", is what turns up in the rewritten manifest.
CrxPackage package_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    return CrxPackage{"", Bytes{1, 2, 3, 4, 5}, test::make_zip(entries)};
}

json manifest_in(const fs::path& folder) { return json::parse(read_text(folder / "manifest.json")); }

// Every regular file under `root`, relative.
std::set<std::string> files_under(const fs::path& root) {
    // Folders are left out, so an empty one has to be checked separately.
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
    return out;
}

TEST(Unpack, EntriesThatLeaveTheFolderAreSkippedAndTheRestIsWritten) {
    test::TempDir dir;
    // Lies two levels below the temporary folder, so an entry that climbs one level, such as
    // "../escaped.txt", would still land where files_under() sees it. Absolute names would not,
    // hence the separate check in /tmp.
    const fs::path target = dir.path() / "extensions" / "_new_x";
    auto pkg = package_of({
        {"manifest.json", R"({"name":"n"})"},
        {"js/app.js", "app"},
        {"../escaped.txt", "no"},
        {"js/../../escaped2.txt", "no"},
        {"/tmp/tarnix-absolute.txt", "no"},
        {"C:/windows.txt", "no"},
        {"c:windows2.txt", "no"},
        {"..\\back.txt", "no"},
        {"\\rooted.txt", "no"},
        {"a/./b/../c.txt", "kept"},
        {"empty/", ""},
    });
    auto r = unpack_crx(pkg, target);
    // Refused entries are skipped silently; they do not make the unpacking fail.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(files_under(dir.path()),
              (std::set<std::string>{"extensions/_new_x/manifest.json", "extensions/_new_x/js/app.js",
                                     "extensions/_new_x/a/c.txt"}));
    EXPECT_TRUE(fs::is_directory(target / "empty"));
    EXPECT_FALSE(fs::exists("/tmp/tarnix-absolute.txt"));
    EXPECT_EQ(read_text(target / "a/c.txt"), "kept");
}

// Going up is allowed as long as the path stays inside: "a/../b" gives "b", while "a/../.." ends
// above the start and is refused. Backslashes count as separators, and drive letters are refused
// on every platform. The name with a NUL has an explicit length because a C string would end at
// the NUL.
TEST(Unpack, ContainedEntryPathTable) {
    struct Case {
        std::string_view name;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"a/b.js", "a/b.js"},       {"a\\b.js", "a/b.js"},  {"a/../b", "b"},         {"./x", "x"},
        {"..", std::nullopt},       {"a/../..", std::nullopt}, {"/etc/passwd", std::nullopt},
        {"D:\\x", std::nullopt},    {"", std::nullopt},     {std::string_view("a\0b", 3), std::nullopt},
        {"a/", "a"},
    };
    for (const Case& c : cases) {
        auto p = contained_entry_path(c.name);
        EXPECT_EQ(p ? std::optional(p->generic_string()) : std::nullopt, c.path) << c.name;
    }
}

TEST(Unpack, SizesAndCountsAreCapped) {
    test::TempDir dir;
    // A zip bomb in small: 4 MiB of zeros compress to a few KiB.
    auto bomb = package_of({{"manifest.json", "{}"}, {"zeros.bin", std::string(4 << 20, '\0')}});
    // The packed size stays far below the 1 MiB limit, so the failure that follows can only come
    // from counting unpacked bytes.
    ASSERT_LT(bomb.payload.size(), 64u << 10);
    auto r = unpack_crx(bomb, dir.path() / "a", {.max_entries = 100, .max_total_bytes = 1 << 20});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "it unpacks to more than 1048576 bytes");
    // The partly written file is within the limit too, which shows that the limit works during
    // writing and not just afterwards.
    EXPECT_LE(fs::file_size(dir.path() / "a" / "zeros.bin"), 1u << 20);

    // The manifest counts as an entry, so there are four against a limit of three. The other files
    // are empty, which keeps the byte limit out of play.
    auto many = package_of({{"manifest.json", "{}"}, {"1", ""}, {"2", ""}, {"3", ""}});
    r = unpack_crx(many, dir.path() / "b", {.max_entries = 3, .max_total_bytes = 1 << 20});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "it holds more than 3 files");
}

TEST(Unpack, FailuresCarryTheirTexts) {
    test::TempDir dir;
    const fs::path target = dir.path() / "t";
    auto r = unpack_crx(CrxPackage{"", {}, test::bytes_of("not a zip")}, target);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("it could not be opened (")) << r.error();

    // A manifest in a subfolder does not count; it has to be at the top.
    r = unpack_crx(package_of({{"sub/manifest.json", "{}"}, {"x.js", "x"}}), target);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "it has no manifest.json");
    EXPECT_TRUE(fs::exists(target / "x.js"));  // what was written stays

    // The JSON is cut short. The parser's wording is left open, but some text has to reach the
    // user.
    r = unpack_crx(package_of({{"manifest.json", "{\"a\":"}}), target);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());

    // This one is valid JSON, but an array is not a manifest.
    r = unpack_crx(package_of({{"manifest.json", "[1]"}}), target);
    EXPECT_FALSE(r);
}

TEST(Unpack, TargetIsReplacedAndManifestGetsTheKeySortedWithoutBom) {
    test::TempDir dir;
    const fs::path target = dir.path() / "t";
    fs::create_directories(target);
    write_text(target / "old.txt", "old");
    // Starts with two byte order marks, and both have to go. The package's own "key" value is
    // replaced by the real key, and names are sorted at every level.
    auto r = unpack_crx(package_of({{"manifest.json", "\xEF\xBB\xBF\xEF\xBB\xBF{\"zeta\":1,\"alpha\":{\"y\":1,\"b\":2},\"key\":\"x\"}"}}),
                        target);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(fs::exists(target / "old.txt"));
    EXPECT_EQ(read_text(target / "manifest.json"),
              "{\n  \"alpha\": {\n    \"b\": 2,\n    \"y\": 1\n  },\n  \"key\": \"AQIDBAU=\",\n  \"zeta\": 1\n}");
    EXPECT_FALSE(fs::exists(target / popup_shim_file));  // no popup, no shim
}

// Wherever the shim is added, it comes before the extension's own code so that it runs first. How
// it is added depends on the background: workers get a new wrapper file, a script list gets one
// more entry and a page gets a tag at its top.
TEST(Unpack, PopupShimIsWiredIntoEachKindOfBackground) {
    test::TempDir dir;
    const std::string shim_tag = "<script src=\"/tarnix-popup-shim.js\"></script>\n";
    struct Case {
        const char* name;
        std::string manifest;
        std::vector<std::pair<std::string, std::string>> extra;
    };
    // `extra` holds files besides the manifest. The last two rows differ in whether the background
    // page exists in the package. The "//sw.js" in the first row has to come out as "/sw.js",
    // since two slashes would make the import read it as a host name.
    const Case cases[] = {
        {"module worker", R"({"action":{"default_popup":"p.html"},"background":{"service_worker":"//sw.js","type":"module"}})", {}},
        {"classic worker", R"({"browser_action":{"default_popup":"p.html"},"background":{"service_worker":"sw.js"}})", {}},
        {"scripts", R"({"action":{"default_popup":"p.html"},"background":{"scripts":["a.js"]}})", {}},
        {"page", R"({"action":{"default_popup":"p.html"},"background":{"page":"/bg.html"}})", {{"bg.html", "<p>bg</p>"}}},
        {"page missing", R"({"action":{"default_popup":"p.html"},"background":{"page":"gone.html"}})", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = c.extra;
        entries.emplace_back("manifest.json", c.manifest);
        const fs::path target = dir.path() / std::to_string(n++);
        auto r = unpack_crx(package_of(entries), target);
        ASSERT_TRUE(r) << r.error();
        json m = manifest_in(target);
        const std::string name = c.name;
        // With no page to put the tag in, unpacking still succeeds, and no unused shim file is
        // written.
        if (name == "page missing") {
            EXPECT_FALSE(fs::exists(target / popup_shim_file));
            continue;
        }
        EXPECT_EQ(read_text(target / popup_shim_file), popup_shim);
        if (name == "module worker") {
            EXPECT_EQ(read_text(target / "tarnix-background.js"),
                      "import \"/tarnix-popup-shim.js\";\nimport \"/sw.js\";\n");
            EXPECT_EQ(m["background"]["service_worker"], "tarnix-background.js");
        } else if (name == "classic worker") {
            EXPECT_EQ(read_text(target / "tarnix-background.js"), "importScripts(\"/tarnix-popup-shim.js\", \"/sw.js\");\n");
        } else if (name == "scripts") {
            EXPECT_EQ(m["background"]["scripts"], json::array({"tarnix-popup-shim.js", "a.js"}));
        } else {
            EXPECT_EQ(read_text(target / "bg.html"), shim_tag + "<p>bg</p>");
        }
    }
}

// A shim file that is already there marks a folder that uses it, so only its content is refreshed.
TEST(Unpack, ShimFileIsKeptCurrentButNeverCreated) {
    test::TempDir dir;
    ensure_popup_shim_file(dir.path());
    EXPECT_FALSE(fs::exists(dir.path() / popup_shim_file));
    write_text(dir.path() / popup_shim_file, "old shim");
    ensure_popup_shim_file(dir.path());
    EXPECT_EQ(read_text(dir.path() / popup_shim_file), popup_shim);
}

TEST(Unpack, FolderIdComesFromTheKeyOrThePath) {
    test::TempDir dir;
    const Bytes key = test::bytes_of("some public key bytes");
    // Inside the raw string, \n is a JSON escape, so the base64 text holds a line break that
    // decoding has to ignore.
    write_text(dir.path() / "manifest.json", R"({"key":"c29tZSBwdWJs\naWMga2V5IGJ5dGVz"})");
    EXPECT_EQ(folder_extension_id(dir.path()), extension_id_from_key(key));

    write_text(dir.path() / "manifest.json", "\xEF\xBB\xBF{}");
    // A byte order mark gives no id at all, not even the one from the path that a plain "{}" gets
    // below.
    EXPECT_EQ(folder_extension_id(dir.path()), std::nullopt);
    write_text(dir.path() / "manifest.json", R"({"key":"not base64!"})");
    EXPECT_EQ(folder_extension_id(dir.path()), std::nullopt);

    // Without a key: the path's UTF-16 code units, little-endian.
    write_text(dir.path() / "manifest.json", "{}");
    const std::string path = dir.path().string();
    Bytes units;
    // Each character becomes its own byte followed by 0, so '/' gives 2F 00. This equals UTF-16
    // only for ASCII, so the temporary path has to be ASCII.
    for (char c : path) units.insert(units.end(), {static_cast<std::uint8_t>(c), 0});
    EXPECT_EQ(folder_extension_id(dir.path()), extension_id_from_key(units));
}

TEST(Unpack, PopupPageIsRegisteredBare) {
    test::TempDir dir;
    write_text(dir.path() / "manifest.json", R"({"action":{"default_popup":"//ui/popup.html?tab=1#x"}})");
    register_popup_page("ext-a", dir.path());
    // Leading slashes, the query and the fragment are all removed, which leaves the bare file
    // path.
    EXPECT_EQ(registered_popup_page("ext-a"), "ui/popup.html");
    // A manifest without a popup leaves the earlier pair alone.
    write_text(dir.path() / "manifest.json", "{}");
    register_popup_page("ext-a", dir.path());
    EXPECT_EQ(registered_popup_page("ext-a"), "ui/popup.html");
    write_text(dir.path() / "manifest.json", R"({"browser_action":{"default_popup":"b.html"}})");
    register_popup_page("ext-a", dir.path());
    EXPECT_EQ(registered_popup_page("ext-a"), "b.html");
}

// A web process the engine starts while a manifest is read gets no copy of the file.
TEST(Unpack, AManifestIsReadThroughADescriptorThatIsCloseOnExec) {
    test::TempDir dir;
    const fs::path manifest = dir.path() / "manifest.json";
    // JSON allows leading white space, so 32 MiB of spaces keep the manifest valid while the read
    // lasts long enough for its descriptor to be observed.
    write_text(manifest, std::string(32 << 20, ' ') + "{}");
    auto close_on_exec = tarnix::test::read_is_close_on_exec(manifest, [&] { (void)read_manifest_text(manifest); });
    // An empty result means the read was missed, which must fail the test and not pass as a good
    // answer.
    ASSERT_TRUE(close_on_exec.has_value()) << "the read was never seen";
    EXPECT_TRUE(*close_on_exec);
}

}  // namespace
}  // namespace tarnix::crx
