/*
 * Opens real tabs with the browser's address rule as their navigation filter and checks that
 * refused addresses do not load, whether given at creation, tried by the page itself or passed to
 * navigate(). The verdict comes from the page events the fixture collects while it spins the main
 * loop, and from the page's own answers through eval().
 */
#include "address/url_acceptance.hpp"
#include "gtk/tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

// The browser's own rule for what a tab may show.
WebviewSpec filtered(WebviewSpec s) {
    s.navigation_filter = [](std::string_view url) { return address::parse_allowed_url(url).has_value(); };
    return s;
}

constexpr const char* kRefused[] = {"file:///etc/hostname", "javascript:document.title='ran'", "ftp://127.0.0.1/x"};

TEST_F(TabTest, RefusedAddressesAreNeverLoadedAtCreation) {
    for (const char* address : kRefused) {
        SCOPED_TRACE(address);
        std::string name = "first" + std::to_string(tabs.size());
        Webview& view = open(filtered(spec(name, address)));
        // No event marks a load that does not happen, so the loop has to run for a while before
        // the absence of LoadStarted means something.
        spin_for(0.3);
        EXPECT_TRUE(of_kind<page::LoadStarted>("tab-" + name).empty());
        EXPECT_EQ(eval(view, "location.href"), "\"about:blank\"");
    }
}

TEST_F(TabTest, RefusedAddressesAreNeverLoadedOnNavigation) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body><a id=f href='file:///etc/hostname'>f</a></body></html>");
    });
    Webview& view = open(filtered(spec("nav", server.url("/page"))));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-nav", server.url("/page")); }));
    // The page's own attempts: a script and a followed link.
    ASSERT_TRUE(view.run_script("location.href = 'ftp://127.0.0.1/x'"));
    ASSERT_TRUE(view.run_script("document.getElementById('f').click()"));
    spin_for(0.5);
    for (const char* address : kRefused) {
        SCOPED_TRACE(address);
        auto went = view.navigate(address);
        ASSERT_FALSE(went);
        EXPECT_EQ(went.error().kind(), ErrorKind::Webview);
    }
    EXPECT_EQ(eval(view, "location.href"), "\"" + server.url("/page") + "\"");
    // The one start is the first load of /page; an attempt that got through would add a second.
    EXPECT_EQ(of_kind<page::LoadStarted>("tab-nav").size(), 1u);
    // The page has no title of its own, so "ran" here would mean the javascript: address was
    // executed.
    EXPECT_EQ(eval(view, "document.title"), "\"\"");
}

}  // namespace
}  // namespace tarnix::test
