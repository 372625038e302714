/*
 * Checks what one call of publish_snapshot sets off: a tb:state event to the shell, a wake-up for
 * the autosave and, only when the page policy changed, a refresh. Publisher holds the inputs and
 * the targets, and each publish() sends its current values. Tests edit those values between calls
 * and then count states, refreshes and wake-ups.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <spdlog/sinks/ostream_sink.h>

#include "app/publication/publish.hpp"
#include "headless/headless.hpp"
#include "util/log.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// The refresh callback captures this and the targets point at autosave, so a Publisher must stay
// where it was built. The engine and autosave are declared before targets, which uses them in its
// initializer.
struct Publisher {
    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();
    util::Notify autosave;
    int refreshes = 0;
    app::PublishTargets targets{platform::WindowHandle(engine, "main"), std::make_shared<address::PagePolicyLock>(),
                                &autosave, [this] { ++refreshes; }};

    std::vector<state::Workspace> workspaces;
    json settings = state::default_settings();
    std::vector<state::Boost> boosts;

    void publish() {
        // The state text carries only ids and names. Shields, settings and boosts reach the
        // publication as separate arguments, from which the policy is built.
        json text = {{"workspaces", json::array()}, {"activeWorkspaceId", nullptr}};
        for (const auto& ws : workspaces) text["workspaces"].push_back({{"id", ws.id}, {"name", ws.name}});
        app::publish_snapshot(targets, workspaces, settings, boosts, text.dump());
    }

    std::vector<json> states() {
        engine->sync();
        std::vector<json> out;
        for (auto& [name, payload] : engine->emitted("main"))
            if (name == "tb:state") out.push_back(payload);
        return out;
    }

    // Whether the autosave signal holds a wake-up, consuming it.
    bool autosave_woken() {
        asio::io_context ctx;
        bool woken = false;
        asio::co_spawn(ctx, [&]() -> asio::awaitable<void> {
            co_await autosave.wait();
            woken = true;
        }, asio::detached);
        // A held wake-up ends the wait at once. Otherwise the 20 ms run out and woken stays false.
        ctx.run_for(std::chrono::milliseconds(20));
        return woken;
    }
};

state::Workspace workspace(std::string id, std::string name) {
    state::Workspace ws;
    ws.id = std::move(id);
    ws.name = std::move(name);
    return ws;
}

}  // namespace

TEST(Publish, EachChangeSendsOneStateAndWakesTheAutosave) {
    Publisher p;
    p.workspaces = {workspace("ws_1", "Personal")};
    p.publish();
    EXPECT_EQ(p.refreshes, 1) << "the first policy differs from the empty one";
    EXPECT_TRUE(p.autosave_woken());

    // A name changes nothing the pages read: state and save, no refresh.
    p.workspaces[0].name = "Work";
    p.publish();
    auto states = p.states();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1]["workspaces"][0]["name"], "Work");
    EXPECT_EQ(p.refreshes, 1);
    EXPECT_TRUE(p.autosave_woken());
    EXPECT_FALSE(p.autosave_woken()) << "one wake-up per publication, consumed by one wait";
}

TEST(Publish, PolicyChangesStartARefresh) {
    Publisher p;
    p.workspaces = {workspace("ws_1", "Personal")};
    p.publish();
    p.settings["adBlockerEnabled"] = false;
    p.publish();
    p.workspaces[0].extra["shieldDefaults"] = {{"blockScripts", true}};
    p.publish();
    p.publish();  // nothing new
    // The first publication, the ad blocker and the shield defaults each start a refresh. The
    // fourth call repeats the same policy and starts none, yet it still sends its state.
    EXPECT_EQ(p.refreshes, 3);
    EXPECT_EQ(p.states().size(), 4u);
}

TEST(Publish, AFailedSendIsLoggedAndTheSaveStillHappens) {
    std::ostringstream out;
    log::init("warn", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
    Publisher p;
    // With the event loop ended the send must fail, which is the only failure this test sets up.
    p.engine->end_loop();
    p.publish();
    EXPECT_NE(out.str().find("could not send tb:state to the shell: the window's event loop has ended"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(p.autosave_woken());
    // Turns logging off again, because the sink writes to a stream that is local to this test.
    log::init("off", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
}
