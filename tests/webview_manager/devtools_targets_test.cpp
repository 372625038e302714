#include <gtest/gtest.h>

#include "webview_manager/devtools_targets.hpp"
#include "manager_fixture.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;
using nlohmann::json;

namespace {

constexpr const char* kId = "abcdefghijklmnopabcdefghijklmnop";

struct BackgroundEval : test::ManagerFixture {
    platform::WebviewHandle view() {
        EXPECT_TRUE(create(request("t1")));
        return *run(manager->tab_webview("t1"));
    }
    void targets(const std::string& extension_url) {
        engine->answer_cdp("Target.getTargets",
                           json{{"targetInfos", json::array({{{"targetId", "P"}, {"type", "page"}, {"url", "https://a.test/"}},
                                                             {{"targetId", "B"}, {"type", "background_page"}, {"url", extension_url}}})}}
                               .dump());
        engine->answer_cdp("Target.attachToTarget", std::string(R"({"sessionId":"S9"})"));
        engine->answer_cdp("Target.detachFromTarget", std::string("{}"));
    }
    Result<json> eval(const platform::WebviewHandle& v) {
        return run(evaluate_in_extension_background(v, kId, "1 + 1"));
    }
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (auto& c : engine->calls_of("tab-t1")) {
            if (c.op == "call_cdp" && c.args["method"].get<std::string>().starts_with("Target."))
                out.push_back(c.args["method"].get<std::string>() + " " + c.args["params"].dump());
            if (c.op == "call_cdp_for_session")
                out.push_back(c.args["session"].get<std::string>() + " " + c.args["method"].get<std::string>() + " " +
                              c.args["params"].get<std::string>());
        }
        return out;
    }
};

}  // namespace

TEST_F(BackgroundEval, AttachesToTheBackgroundPageEvaluatesAndLeaves) {
    auto v = view();
    targets(std::string("chrome-extension://") + kId + "/background.html");
    engine->answer_cdp("Runtime.evaluate", std::string(R"({"result":{"type":"object","value":{"ok":2}}})"));
    auto value = eval(v);
    ASSERT_TRUE(value) << value.error().display();
    EXPECT_EQ(*value, (json{{"ok", 2}}));
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "Target.getTargets {}",
                          R"(Target.attachToTarget {"flatten":true,"targetId":"B"})",
                          R"(S9 Runtime.evaluate {"awaitPromise":true,"expression":"1 + 1","returnByValue":true})",
                          R"(Target.detachFromTarget {"sessionId":"S9"})",
                      }));
}

TEST_F(BackgroundEval, FailuresAreTheProtocolsTextsAndTheSessionIsLeftAfterAThrow) {
    auto v = view();
    // Another extension's background page, or one whose id only begins the same.
    targets(std::string("chrome-extension://") + kId + "x/background.html");
    auto none = eval(v);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), std::string("the extension ") + kId + " has no background page");

    targets(std::string("chrome-extension://") + kId + "/bg.html");
    engine->answer_cdp("Runtime.evaluate",
                       std::string(R"({"result":{},"exceptionDetails":{"text":"Uncaught","exception":{"description":"ReferenceError: x"}}})"));
    auto threw = eval(v);
    ASSERT_FALSE(threw);
    EXPECT_EQ(threw.error().display(), "ReferenceError: x");
    EXPECT_EQ(sent().back(), R"(Target.detachFromTarget {"sessionId":"S9"})");

    engine->answer_cdp("Target.getTargets", std::unexpected(AppError::webview("not supported by this engine: Target.getTargets")));
    auto unsupported = eval(v);
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error().display(), "not supported by this engine: Target.getTargets");
}

TEST(BackgroundTarget, IsABackgroundPageUnderTheExtensionsOwnAddress) {
    const std::string id = kId;
    EXPECT_TRUE(is_background_page_target({{"type", "background_page"}, {"url", "chrome-extension://" + id + "/b.html"}}, id));
    EXPECT_FALSE(is_background_page_target({{"type", "page"}, {"url", "chrome-extension://" + id + "/b.html"}}, id));
    EXPECT_FALSE(is_background_page_target({{"type", "background_page"}, {"url", "chrome-extension://" + id}}, id));
    EXPECT_FALSE(is_background_page_target(json::array(), id));
}
