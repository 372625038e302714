/*
 * Writes small extension folders and checks what read_extension_info makes of them: the localised
 * name, the icon as a data URL, the pages, the warnings and the refusal texts. permission_warnings
 * is tested on parsed JSON alone. Many cases plant a readable file behind a link or an odd path,
 * so that a null icon or an error comes from the containment rules and not from a missing file.
 */
#include "crx/extension_info.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "crx/crx_fixtures.hpp"

namespace tarnix::crx {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::write_text;

using Warnings = std::vector<std::string>;

TEST(ExtensionInfo, PermissionWarnings) {
    struct Case {
        const char* manifest;
        Warnings warnings;
    };
    // Hosts are deduplicated and sorted before they are worded: three are listed by name, while
    // the six patterns with five different hosts become "a number of websites". Access to all
    // sites absorbs the history line that "tabs" gives otherwise, and "debugger" brings the
    // all-sites line with it. Entries of the wrong type, such as 5 and "x", are skipped, as are
    // patterns without a host.
    const Case cases[] = {
        {R"({"permissions":["tabs","https://example.com/*"]})",
         {"Read and change your data on example.com", "Read your browsing history"}},
        {R"({"host_permissions":["https://*.example.org/*"]})", {"Read and change your data on all example.org sites"}},
        {R"({"permissions":["tabs","<all_urls>"]})", {"Read and change all your data on all websites"}},
        {R"({"permissions":["debugger"]})", {"Read and change all your data on all websites", "Use the page debugger"}},
        {R"({"host_permissions":["https://e.com/","https://d.com/","https://c.com/","https://b.com/","https://a.com/","https://a.com/x"]})",
         {"Read and change your data on a number of websites"}},
        {R"({"host_permissions":["https://b.com/","https://a.com:8080/"]})",
         {"Read and change your data on a.com:8080 and b.com"}},
        {R"({"content_scripts":[{"matches":["https://c.com/*","https://a.com/*"]},"x"],"host_permissions":["https://b.com/"]})",
         {"Read and change your data on a.com, b.com and c.com"}},
        {R"({"permissions":["clipboardWrite","history","bookmarks","storage",5]})",
         {"Change what you copy and paste", "Read and change your browsing history", "Read and change your bookmarks"}},
        {R"({"permissions":["clipboardRead","clipboardWrite","declarativeNetRequest"]})",
         {"Read and change what you copy and paste", "Block content on any page"}},
        {R"({"host_permissions":["*://*/*"],"permissions":["webNavigation"]})",
         {"Read and change all your data on all websites"}},
        {R"({"host_permissions":["nohost","file:///x"]})", {}},
        {R"({})", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(permission_warnings(json::parse(c.manifest)), c.warnings) << c.manifest;
}

TEST(ExtensionInfo, NameIsLocalisedFromTheDefaultLocale) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "_locales/en");
    // The key is "appname" while the manifest asks for appName, so the lookup ignores case. The
    // leading bytes are a UTF-8 byte order mark, and the manifest below has two of them.
    write_text(dir.path() / "_locales/en/messages.json", "\xEF\xBB\xBF{\"appname\":{\"message\":\"Foo\"}}");
    write_text(dir.path() / "manifest.json",
               "\xEF\xBB\xBF\xEF\xBB\xBF{\"name\":\"__MSG_appName__\",\"default_locale\":\"en\",\"description\":\"__MSG_none__\"}");
    auto info = read_extension_info(dir.path());
    ASSERT_TRUE(info) << info.error().display();
    EXPECT_EQ((*info)["name"], "Foo");
    // A placeholder with no matching message stays as written, while a missing version becomes an
    // empty string.
    EXPECT_EQ((*info)["description"], "__MSG_none__");
    EXPECT_EQ((*info)["version"], "");

    // Without default_locale no messages are read, even though the file is still there.
    write_text(dir.path() / "manifest.json", R"({"name":"__MSG_appName__"})");
    EXPECT_EQ((*read_extension_info(dir.path()))["name"], "__MSG_appName__");
    // A locale that is not one plain folder name is not followed.
    write_text(dir.path() / "manifest.json", R"({"name":"__MSG_appName__","default_locale":"../_locales/en"})");
    // Joined to the _locales folder, this value would reach the real messages file, so the
    // unchanged name shows that the value itself was refused.
    EXPECT_EQ((*read_extension_info(dir.path()))["name"], "__MSG_appName__");
}

TEST(ExtensionInfo, FullObjectFromAManifest) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "img");
    write_text(dir.path() / "img/128.png", "big");
    write_text(dir.path() / "img/16.png", "small");
    // The leading slash in "/img/128.png" means the extension's folder, not the file system root.
    // options_ui is preferred to options_page when both are given.
    write_text(dir.path() / "manifest.json", R"({"name":"N","version":"1.2","icons":{"16":"img/16.png","128":"/img/128.png","48":"img/none.png"},
        "action":{"default_popup":"p.html"},"options_ui":{"page":"o.html"},"options_page":"old.html","permissions":["notifications"]})");
    auto info = read_extension_info(dir.path());
    ASSERT_TRUE(info) << info.error().display();
    // Keys in text order are 128, 16, 48: 128 is the largest and its file is read.
    EXPECT_EQ(*info, json({{"path", dir.path().string()},
                           {"name", "N"},
                           {"version", "1.2"},
                           {"description", ""},
                           {"iconUrl", "data:image/png;base64,Ymln"},
                           {"popup", "p.html"},
                           {"optionsPage", "o.html"},
                           {"warnings", {"Show notifications"}}}));
}

TEST(ExtensionInfo, IconChoiceAndContainment) {
    test::TempDir dir;
    write_text(dir.path() / "a.SVG", "svg");
    write_text(dir.path() / "b.png", "png");
    // The file exists next to the extension's folder, so a null icon means that it was refused,
    // not that it wasn't found.
    write_text(dir.path().parent_path() / "outside.png", "secret");
    // Links out of the folder, a folder linked out, a FIFO, and an icon over the cap.
    fs::create_directory(dir.path() / "real");
    write_text(dir.path() / "real" / "c.png", "png");
    fs::create_symlink(dir.path().parent_path() / "outside.png", dir.path() / "link.png");
    // The target lies inside the extension's folder, so refusing linked/c.png while real/c.png
    // works shows that a linked folder is not followed even when it stays inside.
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that didn't
    // check the file type could hang here.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.png").c_str(), 0600), 0);
    // One byte over 4 MiB: 4194304 + 1.
    write_text(dir.path() / "big.png", std::string((4 << 20) + 1, 'x'));
    struct Case {
        const char* icons;
        json url;
    };
    // "+48" and "48" both count as size 48, and the later key in text order wins, so b.png is
    // used. "-1", "" and "+" are not sizes, and 5 is not a path. The upper-case .SVG extension is
    // still recognised.
    const Case cases[] = {
        {R"({"48":"b.png","+48":"a.SVG"})", "data:image/png;base64,cG5n"},  // "48" comes after "+48"
        {R"({"16":"/a.SVG"})", "data:image/svg+xml;base64,c3Zn"},
        {R"({"16":"../outside.png"})", nullptr},
        {R"({"16":"x/../b.png"})", nullptr},
        {R"({"-1":"b.png","":"b.png","+":"b.png","16":5})", nullptr},
        {R"({"16":"missing.png"})", nullptr},
        {R"({"16":"real/c.png"})", "data:image/png;base64,cG5n"},
        {R"({"16":"link.png"})", nullptr},
        {R"({"16":"linked/c.png"})", nullptr},
        {R"({"16":"fifo.png"})", nullptr},
        {R"({"16":"big.png"})", nullptr},
    };
    for (const Case& c : cases) {
        write_text(dir.path() / "manifest.json", std::string(R"({"name":"n","icons":)") + c.icons + "}");
        EXPECT_EQ((*read_extension_info(dir.path()))["iconUrl"], c.url) << c.icons;
    }
    // TempDir removes only its own folder, and this file lies beside it.
    fs::remove(dir.path().parent_path() / "outside.png");
}

TEST(ExtensionInfo, BadFoldersAreRefusedWithTheirTexts) {
    test::TempDir dir;
    auto text = [&] { return read_extension_info(dir.path()).error().display(); };
    EXPECT_EQ(text(), "this folder has no manifest.json file. Pick the folder that has it.");
    // The byte 0xFF can't occur in UTF-8, and such a manifest gets the same text as a missing one.
    write_text(dir.path() / "manifest.json", "\xFF{}");
    EXPECT_EQ(text(), "this folder has no manifest.json file. Pick the folder that has it.");
    write_text(dir.path() / "manifest.json", "{\"name\":");
    // Only the start is compared, because the details in the brackets depend on the parser.
    EXPECT_TRUE(text().starts_with("its manifest.json file has a mistake in it (")) << text();
    write_text(dir.path() / "manifest.json", R"({"name":""})");
    EXPECT_EQ(text(), "its manifest.json file doesn't give the extension a name.");
    EXPECT_EQ(read_extension_info(dir.path()).error().kind(), ErrorKind::Invalid);
    // A manifest linked in from elsewhere is not the folder's.
    test::TempDir other;
    write_text(other.path() / "manifest.json", R"({"name":"elsewhere"})");
    // The old manifest must go first, since create_symlink fails when the name is taken.
    fs::remove(dir.path() / "manifest.json");
    fs::create_symlink(other.path() / "manifest.json", dir.path() / "manifest.json");
    EXPECT_EQ(text(), "this folder has no manifest.json file. Pick the folder that has it.");
}

}  // namespace
}  // namespace tarnix::crx
