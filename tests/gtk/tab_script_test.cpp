/*
 * Opens real tabs and checks what the webview hands back: script results as JSON text, globals set
 * by init scripts, protocol calls, zoom, mute and autofill, and silence once a tab is closed.
 * Answers arrive in callbacks while the main loop runs, so a test starts a call and then spins the
 * loop until a condition holds. The pages come from loopback servers, created before the view
 * because their address goes into its spec.
 */
#include <nlohmann/json.hpp>

#include "gtk/tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

// Starts a protocol call and waits for its answer.
Result<std::string> cdp(Webview& view, const std::string& method, const std::string& params,
                        const std::function<bool(const std::function<bool()>&)>& spin) {
    // Stays empty until the callback runs, so an answer that is itself an error still ends the
    // wait.
    std::optional<Result<std::string>> answer;
    auto started = view.call_cdp(method, params, [&](Result<std::string> r) { answer = std::move(r); });
    // A call refused at the start returns its own error here, without spinning the loop.
    if (!started) return std::unexpected(started.error());
    if (!spin([&] { return answer.has_value(); })) return std::unexpected(AppError::webview("no answer"));
    return *answer;
}

TEST_F(TabTest, ScriptsAnswerWithJsonText) {
    Webview& view = open(spec("script"));
    struct Case {
        const char* script;
        const char* json;
    } cases[] = {
        {"1 + 2", "3"},
        {"({a: [1, 'x'], b: null})", R"({"a":[1,"x"],"b":null})"},
        {"'text'", "\"text\""},
        {"undefined", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The result is compared as JSON text, so a string keeps its quotes, and undefined, which
        // JSON lacks, reads as null.
        EXPECT_EQ(eval(view, c.script), c.json);
    }
    EXPECT_TRUE(eval(view, "throw new Error('boom')").starts_with("error: "));
}

TEST_F(TabTest, InitScriptsRunBeforeThePageInTheirFrames) {
    LoopbackServer server([](const HttpRequest& r) {
        if (r.path == "/frame") return HttpResponse("<html><body>frame</body></html>");
        return HttpResponse("<html><head><script>document.title = 'early ' + window.tarnixTop + window.tarnixAll</script>"
                            "</head><body><iframe src=/frame></iframe></body></html>");
    });
    WebviewSpec s = spec("init", server.url("/top"));
    // The flag limits a script to the top frame: tarnixTop is true and missing from the iframe
    // below, tarnixAll is false and present in both.
    s.init_scripts = {{"window.tarnixTop = 1", true}, {"window.tarnixAll = 2", false}};
    Webview& view = open(s);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-init", server.url("/top")); }));
    // The sum runs left to right from a string, so 1 and 2 are appended as "12"; a global set too
    // late would show as "undefined".
    EXPECT_EQ(eval(view, "document.title"), "\"early 12\"");
    ASSERT_TRUE(spin_until([&] { return eval(view, "frames[0].document.readyState") == "\"complete\""; }));
    // String() keeps a missing global visible, since a bare undefined inside a JSON array would
    // become null.
    EXPECT_EQ(eval(view, "[String(frames[0].tarnixTop), String(frames[0].tarnixAll)]"), R"(["undefined","2"])");
}

TEST_F(TabTest, ProtocolCallsMapToTheEngineOrFailAtOnce) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body style='background:#00f'>shot</body></html>");
    });
    WebviewSpec s = spec("cdp", server.url("/p"));
    s.timezone = "Asia/Tokyo";
    Webview& view = open(s);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-cdp", server.url("/p")); }));
    auto spin = [&](const std::function<bool()>& f) { return spin_until(f); };

    auto shot = cdp(view, "Page.captureScreenshot", R"({"format":"png"})", spin);
    ASSERT_TRUE(shot) << shot.error().display();
    auto data = nlohmann::json::parse(*shot).at("data").get<std::string>();
    gsize size = 0;
    guchar* png = g_base64_decode(data.c_str(), &size);
    // Checked before the first 8 bytes, the PNG signature, are read from the buffer.
    ASSERT_GT(size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(png), 8), "\x89PNG\r\n\x1a\n");
    g_free(png);

    // The zone must be the one the spec was opened with; another zone is refused by the call
    // itself.
    EXPECT_EQ(cdp(view, "Emulation.setTimezoneOverride", R"({"timezoneId":"Asia/Tokyo"})", spin), "{}");
    auto other_zone = view.call_cdp("Emulation.setTimezoneOverride", R"({"timezoneId":"Europe/Paris"})", [](auto) {});
    ASSERT_FALSE(other_zone);
    EXPECT_TRUE(other_zone.error().display().starts_with("not supported by this engine: Emulation.setTimezoneOverride"));

    EXPECT_EQ(cdp(view, "Emulation.setUserAgentOverride", R"({"userAgent":"TarnixTest/1"})", spin), "{}");
    EXPECT_EQ(eval(view, "navigator.userAgent"), "\"TarnixTest/1\"");

    // Counted before the reload, so that requests of the first load cannot satisfy the wait.
    std::size_t before = server.requests().size();
    EXPECT_EQ(cdp(view, "Page.reload", R"({"ignoreCache":true})", spin), "{}");
    EXPECT_TRUE(spin_until([&] { return server.requests().size() > before; }));

    for (const char* method : {"Browser.getWindowForTarget", "Target.setAutoAttach", "Emulation.setLocaleOverride"}) {
        SCOPED_TRACE(method);
        bool called = false;
        auto r = view.call_cdp(method, "{}", [&](auto) { called = true; });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), std::string("not supported by this engine: ") + method);
        // Gives a late callback time to show itself: a refused call must not answer a second time.
        spin_for(0.05);
        EXPECT_FALSE(called);
    }
    EXPECT_FALSE(view.watch_attached_targets({}));
    EXPECT_FALSE(view.list_extensions([](auto) {}));
}

TEST_F(TabTest, ZoomMuteAndAutofillAnswerAsTheEngineCan) {
    Webview& view = open(spec("zoom"));
    ASSERT_TRUE(view.set_zoom_factor(1.5));
    EXPECT_DOUBLE_EQ(*view.zoom_factor(), 1.5);
    EXPECT_FALSE(view.set_zoom_factor(0));
    // The refused factor 0 leaves the earlier 1.5 in force.
    EXPECT_DOUBLE_EQ(*view.zoom_factor(), 1.5);
    EXPECT_TRUE(view.set_muted(true));
    EXPECT_TRUE(view.set_autofill(false, false));
    EXPECT_FALSE(view.set_autofill(true, false));
    EXPECT_FALSE(view.set_autofill(false, true));
}

TEST_F(TabTest, AClosedTabDropsItsPendingAnswers) {
    Webview& view = open(spec("closing"));
    bool answered = false;
    ASSERT_TRUE(view.execute_script("new Promise(r => setTimeout(() => r(1), 200))", [&](auto) { answered = true; }));
    tabs.clear();
    // The promise settles after 200 ms, so 500 ms is long enough for an undropped answer to
    // arrive.
    spin_for(0.5);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tarnix::test
