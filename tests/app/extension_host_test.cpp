/*
 * Checks how the extension host guards the stored list of user extensions and how an install waits
 * for the user's answer. The host is built on the fixture's app, so a request made through it can
 * be answered by a bridge command, and the outcome read back through the host.
 */
#include "app/extensions/extension_host.hpp"

#include <fstream>
#include <thread>

#include "app/app_fixture.hpp"

namespace tarnix::test {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Opening the stream truncates an existing manifest, so staging into the same folder again
// replaces the version.
void stage(const fs::path& folder, const std::string& manifest) {
    fs::create_directories(folder);
    std::ofstream(folder / "manifest.json") << manifest;
}

TEST(ExtensionHost, ConcurrentListWritersLoseNothing) {
    AppFixture f;
    app::AppExtensionHost host(f.app);
    EXPECT_EQ(host.extensions_dir(), f.dir / "extensions");
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            // The entries run from "0-0" to "3-24", 4 times 25 or 100 in all. If two writers
            // started from the same old list, one entry would be lost and the count would fall
            // short.
            for (int i = 0; i < 25; ++i)
                ASSERT_TRUE(host.change_user_extensions([&](json& list) -> Result<void> {
                    list.push_back({{"path", fmt::format("{}-{}", w, i)}});
                    return {};
                }));
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(host.user_extensions().size(), 100u);
    // A failing change writes nothing.
    auto failed = host.change_user_extensions([](json& list) -> Result<void> {
        // The list is emptied before the error is returned, so the 100 entries survive only if a
        // failed change is thrown away.
        list.clear();
        return std::unexpected(AppError::invalid("no"));
    });
    EXPECT_FALSE(failed);
    EXPECT_EQ(host.user_extensions().size(), 100u);
    EXPECT_TRUE(f.eventually([&] { return !f.states().empty(); }));
}

TEST(ExtensionHost, ConfirmExtensionInstallThroughTheBridge) {
    AppFixture f;
    app::AppExtensionHost host(f.app);
    const std::string id(32, 'b');
    // Nothing has been staged for this id yet, so even a well-formed yes is refused.
    EXPECT_EQ(f.error("confirmExtensionInstall", {id, true}), "Extension download not found");
    EXPECT_EQ(f.error("confirmExtensionInstall", {5}), "argument 1 must be text");

    const fs::path staging = host.extensions_dir() / ("_new_" + id);
    stage(staging, R"({"name":"Foo","version":"1.0"})");
    crx::request_install_confirmation(host, id, staging, json{{"name", "Foo"}}, false);
    EXPECT_TRUE(f.eventually([&] { return f.events("tb:extension-install").size() == 1; }));
    EXPECT_EQ(f.ok("confirmExtensionInstall", {id, true}), json(nullptr));
    auto list = host.user_extensions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["storeId"], id);
    // Accepting moves the extension to a folder named by id and version, away from the staging
    // folder.
    EXPECT_EQ(list[0]["path"], (host.extensions_dir() / id / "1.0").string());
    EXPECT_TRUE(f.eventually([&] {
        auto n = f.events("tb:notice");
        return !n.empty() && n.back() == "Foo was added";
    }));

    // Only the id: a decline. The staged files go, the list stays.
    stage(staging, R"({"name":"Foo","version":"2.0"})");
    crx::request_install_confirmation(host, id, staging, json{{"name", "Foo"}}, true);
    EXPECT_EQ(f.ok("confirmExtensionInstall", {id}), json(nullptr));
    EXPECT_FALSE(fs::exists(staging));
    list = host.user_extensions();
    ASSERT_EQ(list.size(), 1u);
    // The declined version is noted on the existing entry, whose installed version remains 1.0.
    EXPECT_EQ(list[0]["skipVersion"], "2.0");
    EXPECT_EQ(list[0]["version"], "1.0");
}

}  // namespace
}  // namespace tarnix::test
