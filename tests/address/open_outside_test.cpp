/*
 * Checks what is handed to the desktop when a link, file or folder is opened outside the browser,
 * and which message comes back when it isn't. A recording launcher takes the place of the desktop,
 * so the tests see the exact text passed on and can make the launch fail. A refused request must
 * leave the record empty, while a failed launch is recorded and its reason is added to the
 * message. The last test takes the same path through the headless platform's own launcher.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "address/open_outside.hpp"
#include "headless/headless.hpp"

namespace a = tarnix::address;
namespace fs = std::filesystem;

namespace {

// Set fail_with to make later calls fail with that text; while it is empty they succeed. The kind
// of call is kept as the first word of each entry, so one list shows both what was called and in
// which order.
class RecordingLauncher final : public tarnix::platform::DesktopLauncher {
public:
    std::vector<std::string> calls;
    std::optional<std::string> fail_with;

    std::expected<void, std::string> open_uri(const std::string& uri) override { return record("uri " + uri); }
    std::expected<void, std::string> open_path(const fs::path& path) override { return record("open " + path.string()); }
    std::expected<void, std::string> show_item(const fs::path& path) override { return record("show " + path.string()); }

private:
    // The call is stored before the failure is returned, so a failing launch still leaves an
    // entry.
    std::expected<void, std::string> record(std::string call) {
        calls.push_back(std::move(call));
        if (fail_with) return std::unexpected(*fail_with);
        return {};
    }
};

struct TempDir {
    // The name holds just the process id, so two of these alive in one process would share a
    // folder and the first to go would delete it for both. The member is initialised before the
    // constructor body uses it.
    fs::path path = fs::temp_directory_path() / ("tarnix-open-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(OpenOutside, OnlyWebAndMailLinksLeave) {
    struct Row {
        const char* text;
        const char* error;     // nullptr: opened
        const char* launched;  // what reached the desktop
    };
    const Row rows[] = {
        {"HTTPS://Example.COM/a b", nullptr, "uri https://example.com/a%20b"},
        {"http://example.com", nullptr, "uri http://example.com/"},
        {"mailto:someone@example.com", nullptr, "uri mailto:someone@example.com"},
        {"tel:+15551234", "Only web and mail links can be opened outside the browser.", nullptr},
        {"file:///etc/passwd", "Only web and mail links can be opened outside the browser.", nullptr},
        {"javascript:alert(1)", "Only web and mail links can be opened outside the browser.", nullptr},
        {"not a link", "Not a valid link.", nullptr},
        {"http://exa mple.com/", "Not a valid link.", nullptr},
    };
    for (const auto& r : rows) {
        // A new launcher for each row lets the list be compared as a whole, with exactly one entry
        // or none.
        RecordingLauncher launcher;
        auto result = a::open_external(r.text, launcher);
        if (r.error) {
            ASSERT_FALSE(result.has_value()) << r.text;
            EXPECT_EQ(result.error().kind(), tarnix::ErrorKind::Invalid);
            EXPECT_EQ(result.error().display(), r.error);
            EXPECT_TRUE(launcher.calls.empty()) << r.text;
        } else {
            ASSERT_TRUE(result.has_value()) << r.text;
            EXPECT_EQ(launcher.calls, std::vector<std::string>{r.launched});
        }
    }
    RecordingLauncher failing;
    failing.fail_with = "no handler";
    EXPECT_EQ(a::open_external("https://x/", failing).error().display(), "Could not open the link: no handler");
}

TEST(OpenOutside, ShowInFolderFallsBackToTheFolder) {
    TempDir dir;
    const fs::path file = dir.path / "report.pdf";
    std::ofstream(file) << "x";

    RecordingLauncher launcher;
    ASSERT_TRUE(a::show_in_folder(file, launcher).has_value());
    EXPECT_EQ(launcher.calls.back(), "show " + file.string());

    // With the file gone but its folder still there, the call changes from show_item to open_path
    // on the parent.
    fs::remove(file);
    ASSERT_TRUE(a::show_in_folder(file, launcher).has_value());
    EXPECT_EQ(launcher.calls.back(), "open " + dir.path.string());

    // Here the parent is missing as well, so the error must come before the launcher is reached;
    // the unchanged count proves it.
    const std::size_t before = launcher.calls.size();
    auto gone = a::show_in_folder(dir.path / "missing" / "report.pdf", launcher);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().display(), "The folder no longer exists.");
    EXPECT_EQ(launcher.calls.size(), before);

    // The folder exists, so this error is the launcher's own reason after the prefix.
    launcher.fail_with = "no file manager";
    EXPECT_EQ(a::show_in_folder(dir.path, launcher).error().display(), "Could not open the folder: no file manager");
}

TEST(OpenOutside, OpenFolderDoesNotCheckThePath) {
    RecordingLauncher launcher;
    ASSERT_TRUE(a::open_folder("/no/such/file.txt", launcher).has_value());
    EXPECT_EQ(launcher.calls, std::vector<std::string>{"open /no/such/file.txt"});
    launcher.fail_with = "denied";
    EXPECT_EQ(a::open_folder("/x", launcher).error().display(), "Could not open the file: denied");
}

// The headless platform's launcher is what the application hands out in tests.
TEST(OpenOutside, HeadlessDesktopRecordsAndFails) {
    auto engine = tarnix::platform::headless::HeadlessPlatform::create();
    auto& desktop = engine->desktop();
    ASSERT_TRUE(a::open_external("https://example.com/x", desktop).has_value());
    // The failure applies to the next open_path alone, so the same call succeeds right after it.
    // The failed one is still recorded: it is calls[1], which is why there are three entries and
    // the successful one is calls[2].
    engine->fail_next("open_path", 1, "no handler");
    EXPECT_EQ(a::open_folder("/tmp/report.pdf", desktop).error().display(), "Could not open the file: no handler");
    ASSERT_TRUE(a::open_folder("/tmp/report.pdf", desktop).has_value());
    auto calls = engine->calls_of("desktop");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, "open_uri");
    EXPECT_EQ(calls[0].args["uri"], "https://example.com/x");
    EXPECT_EQ(calls[2].op, "open_path");
    EXPECT_EQ(calls[2].args["path"], "/tmp/report.pdf");
}
