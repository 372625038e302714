// The bundled ad-blocker's readiness wait and its extra-lists step, against an engine
// whose extension background answers as the test says.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "address/url_acceptance.hpp"
#include "ublock/builtin_adblock.hpp"
#include "webview_manager/manager_fixture.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// Must equal the manager's probe expression byte for byte, because the fixture tells a probe from
// the lists script by comparing the two. The literal is split after \xB5 because the B that
// follows is a hex digit and would be read as part of the escape.
constexpr std::string_view kProbe = "!!(self['\xC2\xB5" "Block'] && self['\xC2\xB5" "Block'].readyToFilter)";

// Answers the manager's browser protocol calls for one extension background page: it is listed as
// a target, attached to, and then asked to evaluate expressions. The counters are atomic and
// `lists_params` has a mutex because a test may read them while the engine is still answering.
struct AdblockProbe : test::ManagerFixture {
    std::atomic<int> probes{0};
    std::atomic<int> lists_runs{0};
    int not_ready_for = 0;  // probes answering false before the first true; -1: never ready
    std::string lists_params;
    std::mutex mutex;

    void SetUp() override {
        const auto folder = root / "ublock0";
        std::filesystem::create_directories(folder);
        manager->set_builtin_adblock(std::make_shared<ublock::BuiltinAdblock>(ublock::BuiltinAdblock{folder, "1.0", {}}));
        engine->answer_cdp_with("Target.getTargets", [](const std::string&) -> Result<std::string> {
            // The extension id is looked up at each call and not captured in SetUp; without one
            // the address holds "?".
            const std::string url = "chrome-extension://" + ublock::adblock_extension_id().value_or("?") + "/background.html";
            return json{{"targetInfos", json::array({{{"targetId", "B"}, {"type", "background_page"}, {"url", url}}})}}.dump();
        });
        engine->answer_cdp("Target.attachToTarget", std::string(R"({"sessionId":"S1"})"));
        engine->answer_cdp("Target.detachFromTarget", std::string("{}"));
        engine->answer_cdp_with("Runtime.evaluate", [this](const std::string& params) -> Result<std::string> {
            const json p = json::parse(params);
            const std::string expression = p.at("expression");
            if (expression == kProbe) {
                const int n = ++probes;
                // With not_ready_for = 2 the probes 1 and 2 answer false and probe 3 answers true.
                // A value of -1 fails the first condition, so the answer stays false.
                const bool ready = not_ready_for >= 0 && n > not_ready_for;
                return json{{"result", {{"type", "boolean"}, {"value", ready}}}}.dump();
            }
            // An expression other than the probe is counted as a run of the lists script.
            ++lists_runs;
            std::lock_guard lock(mutex);
            lists_params = params;
            // The promised answer arrives only for a call that waits for it.
            if (!p.value("awaitPromise", false)) return std::string(R"({"result":{"type":"object","subtype":"promise"}})");
            return json{{"result", {{"type", "string"}, {"value", "turned on IND-0"}}}}.dump();
        });
    }
    // This id is held outside the fixture, so it is cleared here and does not carry over into the
    // next test.
    void TearDown() override { address::set_builtin_adblock_id(std::nullopt); }

    // Polls for up to 2000 x 5 ms = 10 s, for effects that may come after create() has returned,
    // and reports the final state of the condition.
    bool eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
};

TEST_F(AdblockProbe, TheWaitRetriesUntilReadyThenTheListsAreTurnedOnOnce) {
    not_ready_for = 2;
    ASSERT_TRUE(create(request("t1")));
    EXPECT_EQ(probes, 3);  // creation waited for the third probe
    // The lists step may still be running when creation returns, so its log line is polled for
    // before its parameters are read.
    ASSERT_TRUE(eventually([&] { return !log_lines("uBlock Origin lists:").empty(); }));
    EXPECT_EQ(log_lines("uBlock Origin ready after").size(), 1u);
    // The fixture gives this text only to a call with awaitPromise set, so the line also proves
    // that the flag was sent.
    EXPECT_NE(log_lines("uBlock Origin lists: turned on IND-0").size(), 0u);
    {
        std::lock_guard lock(mutex);
        const json p = json::parse(lists_params);
        EXPECT_TRUE(p["returnByValue"].get<bool>());
        EXPECT_NE(p["expression"].get<std::string>().find(R"(const lists=["IND-0"];)"), std::string::npos);
    }

    // A second tab of the workspace: no probe, no lists step.
    ASSERT_TRUE(create(request("t2")));
    // An absent call gives nothing to wait for, so the test allows 200 ms for a stray probe or
    // lists run to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(probes, 3);
    EXPECT_EQ(lists_runs, 1);
}

TEST_F(AdblockProbe, AnExtensionNeverReadyEndsTheWaitAtTheLimitAndTheListsStepStillRuns) {
    not_ready_for = -1;
    manager->set_adblock_ready_limit(std::chrono::milliseconds(350));
    ASSERT_TRUE(create(request("t1")));
    // With a limit of 350 ms, tries at about 0, 100, 200 and 300 ms make four probes; the bounds
    // of 2 and 5 leave room for a slow machine.
    EXPECT_GE(probes, 2);  // it tried again, 100 ms apart
    EXPECT_LE(probes, 5);
    // This line is logged even when the limit, and not a ready answer, ended the wait.
    EXPECT_EQ(log_lines("uBlock Origin ready after").size(), 1u);
    ASSERT_TRUE(eventually([&] { return lists_runs == 1; }));
}

TEST_F(AdblockProbe, AdBlockingOffMeansNoProbeAndNoLists) {
    // The source says no whatever it is asked, and creation must then skip the wait altogether,
    // down to its log line.
    manager->set_ad_blocking_source([](const std::string&) { return false; });
    ASSERT_TRUE(create(request("t1")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(lists_runs, 0);
    EXPECT_TRUE(log_lines("uBlock Origin ready after").empty());
}

}  // namespace
