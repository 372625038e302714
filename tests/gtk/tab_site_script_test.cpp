// Site scripts in real pages: chosen for the address being loaded, whatever road the
// page takes there (a click, a redirect, a script, a meta refresh, back and forward),
// and doing in the page what they say (script blocking, the autoplay blocker, the host guard).
#include <nlohmann/json.hpp>

#include "gtk/shielded_tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;
using json = nlohmann::json;

struct SiteScriptTabTest : ShieldedTabTest {
    void click(int x, int y) {
        std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
        ASSERT_TRUE(g_spawn_command_line_async(command.c_str(), nullptr));
    }

    // The last address the tab reported, once its load finished.
    bool arrived(const std::string& tab, const std::string& url) {
        return spin_until([&] { return loaded(tab, url); }, 15);
    }
};

// The page's own inline script marks the page; the autoplay blocker marks the window.
constexpr const char* kMarkedBody = "<script>window.ran = 1;</script><p>page</p>";

TEST_F(SiteScriptTabTest, TheScriptsOfTheAddressBeingLoadedReachItOnEveryRoad) {
    // The strict site is another host of the loopback ("localhost"): shields differ by host.
    std::string strict_base;
    LoopbackServer strict([](const HttpRequest&) { return HttpResponse(std::string("<html><body>") + kMarkedBody + "</body></html>"); });
    strict_base = "http://localhost:" + std::to_string(strict.port());
    const std::string target = strict_base + "/s";
    LoopbackServer open_site([&](const HttpRequest& r) {
        if (r.path == "/redirect") return HttpResponse("", "text/html", {"Location: " + target}, 302);
        if (r.path == "/refresh")
            return HttpResponse("<html><head><meta http-equiv='refresh' content='0;url=" + target + "'></head></html>");
        // A link over the whole page.
        return HttpResponse("<html><body style='margin:0'><a href='" + target +
                            "' style='display:block;width:100vw;height:100vh'>go</a>" + kMarkedBody + "</body></html>");
    });
    set_policy(json::array({{{"origin", strict_base}, {"rules", {{"blockScripts", true}, {"blockAutoplay", true}}}}}));
    const std::string start = open_site.url("/a");
    Webview& view = open(shielded("roads", start));
    ASSERT_TRUE(arrived("tab-roads", start));
    ASSERT_EQ(eval(view, "[typeof window.ran, typeof window.__tbAutoplay]"), R"(["number","undefined"])");

    auto strict_page_is_shielded = [&](const std::string& road) {
        EXPECT_EQ(eval(view, "location.href"), json(target).dump()) << road;
        EXPECT_EQ(eval(view, "[typeof window.ran, typeof window.__tbAutoplay]"), R"(["undefined","number"])") << road;
    };
    auto back_to_start = [&] {
        events.clear();
        ASSERT_TRUE(view.navigate(start));
        ASSERT_TRUE(arrived("tab-roads", start));
    };

    ASSERT_TRUE(view.focus());
    events.clear();
    click(400, 300);
    ASSERT_TRUE(arrived("tab-roads", target));
    strict_page_is_shielded("link click");

    back_to_start();
    ASSERT_TRUE(view.run_script("location.href = " + json(open_site.url("/redirect")).dump()));
    ASSERT_TRUE(arrived("tab-roads", target));
    strict_page_is_shielded("redirect");

    back_to_start();
    ASSERT_TRUE(view.run_script("location.href = " + json(target).dump()));
    ASSERT_TRUE(arrived("tab-roads", target));
    strict_page_is_shielded("script navigation");

    back_to_start();
    ASSERT_TRUE(view.run_script("location.href = " + json(open_site.url("/refresh")).dump()));
    ASSERT_TRUE(arrived("tab-roads", target));
    strict_page_is_shielded("meta refresh");

    // Back to the open page and forward to the strict one: each gets its own scripts.
    back_to_start();
    ASSERT_TRUE(view.run_script("location.href = " + json(target).dump()));
    ASSERT_TRUE(arrived("tab-roads", target));
    events.clear();
    ASSERT_TRUE(view.nav_action(TabAction::Back));
    ASSERT_TRUE(arrived("tab-roads", start));
    EXPECT_EQ(eval(view, "[typeof window.ran, typeof window.__tbAutoplay]"), R"(["number","undefined"])");
    events.clear();
    ASSERT_TRUE(view.nav_action(TabAction::Forward));
    ASSERT_TRUE(arrived("tab-roads", target));
    strict_page_is_shielded("forward");
}

}  // namespace
}  // namespace tarnix::test
