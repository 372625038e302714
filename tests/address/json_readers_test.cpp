/*
 * Writes small files into a temporary folder, reads them back as JSON, and checks how stored
 * settings are laid over the defaults and read as flags. Problems are not reported as errors: a
 * file that can't be used comes back as JSON null, and settings that aren't an object count as
 * empty. The tests therefore compare whole values, with null standing for failure. Each file test
 * owns its folder through a local object, so the files go away when the test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "address/json_readers.hpp"
#include "state/settings.hpp"

using nlohmann::json;
namespace fs = std::filesystem;
using namespace tarnix::address;

namespace {

class TempDir {
public:
    // The process id and the running test's name keep folders apart when test programs run side by
    // side. It must be created inside a test, because current_test_info() is null outside one.
    TempDir() {
        path_ = fs::temp_directory_path() / ("tarnix-json-readers-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    // The unnamed stream is closed at the end of its statement, so the text is on disk before the
    // path is returned. Binary mode keeps "\r\n" and the lone 0xFF byte as written, and a second
    // write to the same name replaces the first.
    fs::path write(const std::string& name, const std::string& text) const {
        auto p = path_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Depth must be at least 1, since depth - 1 is unsigned. Depth 3 gives {"a":{"a":{}}}: two
// openings from the loop, the innermost {} and two closing braces.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 1; i < depth; ++i) text += R"({"a":)";
    return text + "{}" + std::string(depth - 1, '}');
}

}  // namespace

TEST(ReadJsonFile, GivesTheValueOrNull) {
    TempDir dir;
    struct Row {
        const char* name;
        std::string text;
        json expected;
    };
    // The limit is on nesting and is the same for arrays and objects: 127 levels are read, 128
    // give null.
    const Row rows[] = {
        {"object", R"({"profile":{"info_cache":{"Default":{"name":"Me"}}}})",
         {{"profile", {{"info_cache", {{"Default", {{"name", "Me"}}}}}}}}},
        {"white space around", " \n[1, 2]\r\n\t", json::array({1, 2})},
        {"later duplicate wins", R"({"a":1,"a":2})", {{"a", 2}}},
        {"empty file", "", nullptr},
        {"trailing text", "{} x", nullptr},
        {"two values", "1 2", nullptr},
        {"cut off", R"({"a":[1,)", nullptr},
        {"invalid utf-8 in a string", "\"\xff\"", nullptr},
        {"number beyond a double", "[1e999]", nullptr},
        {"127 levels", nested(127), json::parse(nested(127))},
        {"128 levels", nested(128), nullptr},
        {"128 levels of objects", nested_objects(128), nullptr},
        {"127 levels of objects", nested_objects(127), json::parse(nested_objects(127))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_json_file(dir.write("f.json", row.text)), row.expected);
    }
}

TEST(ReadJsonFile, MissingFolderOrOversizedFileGiveNull) {
    TempDir dir;
    EXPECT_EQ(read_json_file(dir.path() / "absent.json"), json(nullptr));
    EXPECT_EQ(read_json_file(dir.path()), json(nullptr));  // a folder, not a file
    auto big = dir.write("big.json", "[]");
    // The file starts as valid JSON and is then stretched to one byte over the limit.
    fs::resize_file(big, max_json_file_bytes + 1);  // sparse, cheap
    EXPECT_EQ(read_json_file(big), json(nullptr));
}

TEST(SettingsWithDefaults, StoredValuesOverTheDefaults) {
    const json defaults = tarnix::state::default_settings();
    EXPECT_EQ(settings_with_defaults(json::object()), defaults);
    EXPECT_EQ(settings_with_defaults(nullptr), defaults);
    EXPECT_EQ(settings_with_defaults("garbage"), defaults);

    const json s = settings_with_defaults(
        {{"homePage", ""}, {"reader", {{"theme", "dark"}}}, {"tabRailExpanded", true}, {"archiveMinutes", "x"}});
    EXPECT_EQ(s["homePage"], "");  // an empty text is a value
    // Nested objects are merged too: the stored theme replaces its default while font and
    // fontScale stay.
    EXPECT_EQ(s["reader"], (json{{"font", "serif"}, {"fontScale", 1}, {"theme", "dark"}}));
    EXPECT_EQ(s["tabRailExpanded"], true);
    EXPECT_EQ(s["archiveMinutes"], "x");  // kinds are not checked on the way in
    // The total is pinned, so adding a default setting means raising this number.
    EXPECT_EQ(s.size(), 39u);
}

TEST(SettingFlag, OnlyJsonTrueCounts) {
    const json s = {{"t", true}, {"f", false}, {"text", "true"}, {"one", 1}, {"null", nullptr}};
    EXPECT_TRUE(setting_flag(s, "t"));
    for (const char* key : {"f", "text", "one", "null", "absent"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(setting_flag(s, key));
    }
    // An array is not searched by key, so the text "0" doesn't reach its first element.
    EXPECT_FALSE(setting_flag(json::array({true}), "0"));
}
