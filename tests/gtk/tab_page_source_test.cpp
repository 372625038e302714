/*
 * Loads a small page from a loopback server, then asks for its view-source: address from three
 * places: a second tab of the same workspace, a tab of another workspace, and a link inside a
 * page. The page's script leaves two marks when it runs, a new title and a data attribute, which
 * tells markup shown as text from markup that ran. The server's request list tells whether the
 * source came from the page already open or from a second fetch.
 */
#include <string>

#include <nlohmann/json.hpp>

#include "gtk/tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

const std::string kPage =
    "<html><head><title>Source me</title></head><body>"
    "<p id=p>shown</p><script>document.title = 'script ran'; document.body.dataset.ran = '1';</script>"
    "</body></html>";

HttpResponse site(const HttpRequest& r) {
    if (r.path == "/page") return {kPage, "text/html; charset=utf-8"};
    return {"missing", "text/plain", {}, 404};
}

int page_loads(const LoopbackServer& server) {
    int n = 0;
    for (const HttpRequest& r : server.requests()) n += r.path == "/page";
    return n;
}

TEST_F(TabTest, ViewSourceShowsTheOpenPagesMarkupAsTextWithoutRunningIt) {
    LoopbackServer server(site);
    const std::string url = server.url("/page");
    open(spec("page", url));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-page", url); }));

    // The menu's new tab: the same workspace, another view.
    WebviewSpec s = spec("page", "view-source:" + url);
    // Events are looked up by label, so this tab needs one other than the "tab-page" its spec
    // would share with the first.
    s.label = "tab-source";
    Webview& source = open(s);
    bool ok = false;
    ASSERT_TRUE(spin_until([&] { return loaded("tab-source", "view-source:" + url, &ok); }));
    EXPECT_TRUE(ok);

    EXPECT_EQ(eval(source, "document.contentType"), "\"text/plain\"");
    // eval answers in JSON, so dump() puts the same quotes and escapes around the expected markup.
    EXPECT_EQ(eval(source, "document.body.innerText.trim()"), nlohmann::json(kPage).dump());
    // The page's script is shown, not run.
    EXPECT_EQ(eval(source, "document.body.dataset.ran === undefined && document.title !== 'script ran'"), "true");
    // The source is the page as it was loaded: nothing asked of the server again.
    EXPECT_EQ(page_loads(server), 1);
}

TEST_F(TabTest, ViewSourceOfAPageNotOpenInTheWorkspaceFails) {
    LoopbackServer server(site);
    const std::string url = server.url("/page");
    open(spec("other", url));  // another workspace
    ASSERT_TRUE(spin_until([&] { return loaded("tab-other", url); }));

    Webview& source = open(spec("mine", "view-source:" + url));
    // Waits for a load to end either way, since this one is meant to fail.
    ASSERT_TRUE(spin_until([&] {
        return !of_kind<page::LoadFinished>("tab-mine").empty();
    }));
    EXPECT_FALSE(of_kind<page::LoadFinished>("tab-mine").back().success);
    EXPECT_EQ(eval(source, "document.body ? document.body.innerText.includes('<script>') : false"), "false");
    // The one request is the other workspace's own load.
    EXPECT_EQ(page_loads(server), 1);
}

TEST_F(TabTest, APageCannotOpenAnotherTabsSource) {
    LoopbackServer server(site);
    const std::string url = server.url("/page");
    open(spec("page", url));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-page", url); }));
    WebviewSpec s = spec("page", "about:blank");
    s.label = "tab-linker";
    Webview& linker = open(s);
    ASSERT_TRUE(spin_until([&] { return !of_kind<page::LoadFinished>("tab-linker").empty(); }));

    // A link of the page's own does not lead to the other tab's markup.
    eval(linker, "var a = document.createElement('a'); a.href = 'view-source:" + url +
                     "'; document.body.appendChild(a); a.click(); 1");
    // A navigation that never happens sends no event to wait for, so a fixed second passes before
    // the checks.
    spin_for(1.0);
    for (const page::Url& u : of_kind<page::Url>("tab-linker")) EXPECT_FALSE(u.url.starts_with("view-source:")) << u.url;
    EXPECT_EQ(eval(linker, "location.href"), "\"about:blank\"");
}

}  // namespace
}  // namespace tarnix::test
