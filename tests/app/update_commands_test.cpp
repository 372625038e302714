// The update methods through the page's IPC entry, and installing on close.

#include "app/commands/update_commands.hpp"

#include "app/app_fixture.hpp"

namespace tarnix::test {
namespace {

using nlohmann::json;

// An application with its own update service and a captured log. The log capture is the first
// base, so it is built before the application and outlives it.
struct UpdateApp : LogCapture, AppFixture {
    UpdateApp() {
        config::UpdaterSettings settings;
        settings.endpoints = {"https://127.0.0.1:9/latest.json"};
        // Not a usable key, so a parked package cannot pass its signature check and a test can
        // never really install one.
        settings.pubkey = "not a key";
        app->set_update_service(app::make_update_service(engine, settings, runtime.blocking()));
    }
    // Puts a downloaded package into the waiting place by hand, without a check or a download.
    void park_unverifiable_update() {
        update::UpdateRelease release;
        release.version_text = "2.0.14";
        release.signature = "c2ln";
        app->update_service()->updates().park({release, {1, 2, 3}});
    }
};

TEST(UpdateMethods, answer_the_state_and_refuse_an_install_with_nothing_ready) {
    UpdateApp f;
    EXPECT_EQ(f.ok("getUpdateState", json::array()), (json{{"status", "idle"}, {"currentVersion", "2.0.13"}}));
    EXPECT_EQ(f.error("installUpdate", json::array()), "No update is ready.");
    // The state is sent without a version; the event must arrive with currentVersion added.
    f.app->update_service()->updates().emit_state({{"status", "not-available"}, {"lastCheckedAt", 1}});
    auto sent = f.events("tb:update-state");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (json{{"status", "not-available"}, {"lastCheckedAt", 1}, {"currentVersion", "2.0.13"}}));
}

TEST(UpdateMethods, a_check_while_an_update_waits_answers_ready_at_once) {
    UpdateApp f;
    f.app->update_service()->updates().emit_state({{"status", "ready"}, {"nextVersion", "2.0.14"}, {"releaseNotes", nullptr}});
    f.park_unverifiable_update();
    EXPECT_EQ(f.ok("checkForUpdates", json::array())["status"], "ready");
    // The one event is the ready state sent above; the check only answers and sends nothing of its
    // own.
    EXPECT_EQ(f.events("tb:update-state").size(), 1u);
}

TEST(UpdateOnClose, follows_the_automatic_update_setting) {
    // installs says whether closing must try the installation, not whether it succeeds.
    struct Case {
        const char* name;
        std::optional<json> setting;  // none: the key is missing
        bool waiting;
        bool installs;
    } cases[] = {
        {"nothing waiting", std::nullopt, false, false},
        {"setting missing", std::nullopt, true, true},
        {"setting true", json(true), true, true},
        {"setting false", json(false), true, false},
        {"setting the text false", json("false"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so neither the log nor a waiting package carries over.
        UpdateApp f;
        {
            auto state = app::lock_state(*f.app);
            if (c.setting) state->settings["updateAutoCheck"] = *c.setting;
            else state->settings.erase("updateAutoCheck");
        }
        if (c.waiting) f.park_unverifiable_update();
        app::install_pending_on_close(*f.app);
        const std::string log = f.log_text.str();
        EXPECT_EQ(log.find("installing Tarnix Browser 2.0.14 on close") != std::string::npos, c.installs) << log;
        // The package fails its check: logged, dropped, nothing installed.
        EXPECT_EQ(log.find("installing the update failed: ") != std::string::npos, c.installs) << log;
        // Only the setting false leaves the package waiting. Where an installation was tried it is
        // gone, even though the check failed.
        EXPECT_EQ(f.app->update_service()->updates().has_pending(), c.waiting && !c.installs);
    }
}

}  // namespace
}  // namespace tarnix::test
