/*
 * Drives real tabs against loopback servers and checks the page events they report: load order,
 * titles, icons, addresses, history, find results, pop-ups, full screen and clicks. Events reach
 * the fixture's list only while its main loop spins, so each test acts, spins until the expected
 * event is there, and then checks the details. The list grows for the whole test and is not reset
 * between steps, so a step has to wait for something that earlier events cannot already satisfy.
 */
#include <variant>

#include "gtk/tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

// A 1x1 PNG.
const unsigned char kIcon[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                               0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                               0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                               0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Answers for the load and find tests. /one carries a title, an icon and the word "one" twice in
// its text; /two has a title but no icon link; other paths get a 404.
HttpResponse site(const HttpRequest& r) {
    // The size is passed because the image contains zero bytes; a string built from the pointer
    // alone would end after the first eight.
    if (r.path == "/icon.png") return {std::string(reinterpret_cast<const char*>(kIcon), sizeof kIcon), "image/png"};
    if (r.path == "/one") {
        return {"<html><head><title>First page</title><link rel=icon href=/icon.png></head>"
                "<body><p>one two one</p><a id=next href=/two>next</a></body></html>"};
    }
    if (r.path == "/two") return {"<html><head><title>Second page</title></head><body>two</body></html>"};
    return {"missing", "text/plain", {}, 404};
}

// Gives the position of the tab's first event of one kind in the list shared by all tabs, or -1 if
// there is none. The result is signed so that -1 compares as less than a real position; only the
// order of two results matters, not their distance.
template <class Kind>
std::ptrdiff_t first_index(const std::vector<PageEvent>& events, const std::string& tab) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].tab_id == tab && std::holds_alternative<Kind>(events[i].body)) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

TEST_F(TabTest, PageEventsOfALoadArriveInOrderWithTitleAndIcon) {
    LoopbackServer server(site);
    Webview& view = open(spec("events", server.url("/one")));
    // Load and icon are awaited together, so either may come first. The icon must arrive as an
    // inline PNG data address, not as the link the page named.
    ASSERT_TRUE(spin_until([&] {
        return loaded("tab-events", server.url("/one")) && !of_kind<page::Favicon>("tab-events").empty() &&
               of_kind<page::Favicon>("tab-events").back().favicon.starts_with("data:image/png;base64,");
    })) << "no load with its icon";

    bool ok = false;
    ASSERT_TRUE(loaded("tab-events", server.url("/one"), &ok));
    EXPECT_TRUE(ok);
    auto started = first_index<page::LoadStarted>(events, "tab-events");
    auto url = first_index<page::Url>(events, "tab-events");
    auto finished = first_index<page::LoadFinished>(events, "tab-events");
    // Checking only the first index is enough: with 0 <= started < url < finished, neither of the
    // other two can be the -1 of a missing event.
    ASSERT_GE(started, 0);
    EXPECT_LT(started, url);
    EXPECT_LT(url, finished);
    auto urls = of_kind<page::Url>("tab-events");
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back().url, server.url("/one"));
    EXPECT_FALSE(urls.back().same_document);
    EXPECT_TRUE(spin_until([&] {
        auto titles = of_kind<page::Title>("tab-events");
        return !titles.empty() && titles.back().title == "First page";
    }));

    // Within the document: an address change without a load.
    ASSERT_TRUE(view.run_script("history.pushState({}, '', '/one#part')"));
    // back() is safe on this list because it was found not to be empty above, and events are only
    // ever added.
    ASSERT_TRUE(spin_until([&] {
        auto u = of_kind<page::Url>("tab-events");
        return u.back().url == server.url("/one#part");
    }));
    EXPECT_TRUE(of_kind<page::Url>("tab-events").back().same_document);

    // A second page: back becomes possible; back returns to the first one.
    std::size_t before = of_kind<page::Url>("tab-events").size();
    ASSERT_TRUE(view.navigate(server.url("/two")));
    // The history state is awaited along with the load because it is a separate event and need not
    // have arrived when the load finishes.
    ASSERT_TRUE(spin_until([&] {
        auto h = of_kind<page::History>("tab-events");
        return loaded("tab-events", server.url("/two")) && !h.empty() && h.back().can_go_back;
    }));
    auto two = of_kind<page::Url>("tab-events");
    ASSERT_EQ(two.size(), before + 1);  // the address only once, when the load commits
    EXPECT_FALSE(two.back().same_document);
    EXPECT_FALSE(of_kind<page::History>("tab-events").back().can_go_forward);
    // pushState added a history entry of its own, so going back from /two lands on /one#part and
    // not on /one.
    ASSERT_TRUE(view.nav_action(TabAction::Back));
    EXPECT_TRUE(spin_until([&] {
        auto h = of_kind<page::History>("tab-events");
        return of_kind<page::Url>("tab-events").back().url == server.url("/one#part") && h.back().can_go_forward;
    }));
}

// The text "one two one" holds two matches, and the active index counts from 1. Passing no text
// repeats the last search, and the flag chooses forward or backward. The index goes 1, 2, 1 by
// wrapping, then 2 by stepping back past the first match. Each step expects a different index from
// the one before, so an old event cannot end the wait early.
TEST_F(TabTest, FindCountsMatchesAndFollowsTheActiveOne) {
    LoopbackServer server(site);
    Webview& view = open(spec("find", server.url("/one")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-find", server.url("/one")); }));
    ASSERT_TRUE(view.find(std::string("one"), true));
    ASSERT_TRUE(spin_until([&] {
        auto f = of_kind<page::Find>("tab-find");
        return !f.empty() && f.back().match_count == 2;
    }));
    EXPECT_EQ(of_kind<page::Find>("tab-find").back().active_match_index, 1);
    ASSERT_TRUE(view.find(std::nullopt, true));
    ASSERT_TRUE(spin_until([&] { return of_kind<page::Find>("tab-find").back().active_match_index == 2; }));
    ASSERT_TRUE(view.find(std::nullopt, true));  // wraps around
    ASSERT_TRUE(spin_until([&] { return of_kind<page::Find>("tab-find").back().active_match_index == 1; }));
    ASSERT_TRUE(view.find(std::nullopt, false));
    ASSERT_TRUE(spin_until([&] { return of_kind<page::Find>("tab-find").back().active_match_index == 2; }));

    // With no match both numbers fall to 0, which is why 0 cannot also stand for the first match.
    ASSERT_TRUE(view.find(std::string("absent words"), true));
    EXPECT_TRUE(spin_until([&] {
        auto f = of_kind<page::Find>("tab-find").back();
        return f.match_count == 0 && f.active_match_index == 0;
    }));
}

TEST_F(TabTest, PopUpsBecomeTabsOrAreBlocked) {
    LoopbackServer server([](const HttpRequest& r) -> HttpResponse {
        if (r.path == "/opener") {
            return {"<html><body><a id=l target=_blank href=/two>new</a>"
                    "<script>window.open('/blocked')</script></body></html>"};
        }
        return {"<html><body>x</body></html>"};
    });
    Webview& view = open(spec("popups", server.url("/opener")));
    // The script calls window.open while the page loads, without a click by the user, so the
    // pop-up is blocked. The event carries the full address, with /blocked resolved against the
    // page's server.
    ASSERT_TRUE(spin_until([&] { return !of_kind<page::PopupBlocked>("tab-popups").empty(); }));
    EXPECT_EQ(of_kind<page::PopupBlocked>("tab-popups").front().url, server.url("/blocked"));
    // A blocked pop-up must not be offered to the shell as a new tab as well.
    EXPECT_TRUE(of_kind<page::OpenTab>("tab-popups").empty());
    (void)view;
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

TEST_F(TabTest, AFailedLoadEndsUnsuccessfullyAndStaysSo) {
    int port = 0;
    {
        // This server exists only to obtain a port. It is gone at the end of the block, so the
        // load that follows finds nobody listening there.
        LoopbackServer gone([](const HttpRequest&) { return HttpResponse(); });
        port = gone.port();
    }
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/nothing";
    open(spec("fails", address));
    ASSERT_TRUE(spin_until([&] { return !of_kind<platform::page::LoadFinished>("tab-fails").empty(); }));
    spin_for(1.0);  // the engine's error page must not turn it into a success
    auto finished = of_kind<platform::page::LoadFinished>("tab-fails");
    // One start and one finish: the error page shown afterwards must not be reported as a load of
    // its own.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].success);
    EXPECT_EQ(of_kind<platform::page::LoadStarted>("tab-fails").size(), 1u);
    auto urls = of_kind<platform::page::Url>("tab-fails");
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back().url, address);  // the address bar keeps the failed address
}

// After a titled page, neither a refused connection nor a page without a title may keep
// the earlier title: each is known by its own address.
TEST_F(TabTest, AFailedOrUntitledPageIsTitledByItsAddress) {
    LoopbackServer server([](const HttpRequest& r) {
        if (r.path == "/untitled") return HttpResponse("<html><body>no title here</body></html>");
        return HttpResponse("<html><head><title>Beta Home</title></head><body>home</body></html>");
    });
    int port = 0;
    {
        LoopbackServer gone([](const HttpRequest&) { return HttpResponse(); });
        port = gone.port();
    }
    std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/";
    // Yields an empty string before the first title arrives, so the waits below can poll it from
    // the start.
    auto last_title = [&] {
        auto titles = of_kind<platform::page::Title>("tab-titles");
        return titles.empty() ? std::string() : titles.back().title;
    };
    platform::Webview& view = open(spec("titles", server.url("/home")));
    ASSERT_TRUE(spin_until([&] { return last_title() == "Beta Home"; }));

    ASSERT_TRUE(view.navigate(refused));
    EXPECT_TRUE(spin_until([&] { return last_title() == refused; }, 10))
        << "title after the refused load: " << last_title();
    spin_for(0.5);  // the error page that follows keeps it
    EXPECT_EQ(last_title(), refused);

    // The titled page is loaded again so that there is an earlier title for the untitled page to
    // replace. Otherwise the refused address would be the one left over.
    ASSERT_TRUE(view.navigate(server.url("/home")));
    // loaded() searches from the tab's first event and may already be satisfied by the first visit
    // to /home. The title is what shows that the page is back, since it was the refused address
    // until now.
    ASSERT_TRUE(spin_until([&] { return loaded("tab-titles", server.url("/home")) && last_title() == "Beta Home"; }));
    ASSERT_TRUE(view.navigate(server.url("/untitled")));
    EXPECT_TRUE(spin_until([&] { return loaded("tab-titles", server.url("/untitled")) && last_title() == server.url("/untitled"); }, 10))
        << "title of the untitled page: " << last_title();
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

TEST_F(TabTest, AnAddressChangedWhileThePageStillLoadsIsReported) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body><script>history.pushState({}, '', '/early#moved')</script>text</body></html>");
    });
    open(spec("early", server.url("/early")));
    // loaded() compares each Url event with the address and looks at the latest one when it meets
    // LoadFinished. It is therefore true only if the change to #moved was reported before the load
    // finished: /early, /early#moved, finished.
    ASSERT_TRUE(spin_until([&] { return loaded("tab-early", server.url("/early#moved")); }));
    auto urls = of_kind<platform::page::Url>("tab-early");
    ASSERT_GE(urls.size(), 2u);
    // The last two addresses are counted from the end, so the check does not depend on how many
    // came before them. The first belongs to the load, the second to the script's pushState.
    EXPECT_EQ(urls[urls.size() - 2].url, server.url("/early"));
    EXPECT_FALSE(urls[urls.size() - 2].same_document);
    EXPECT_EQ(urls.back().url, server.url("/early#moved"));
    EXPECT_TRUE(urls.back().same_document);
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

TEST_F(TabTest, FullScreenAndTheInspectorFollowThePage) {
    LoopbackServer server([](const HttpRequest&) { return HttpResponse("<html><body>page</body></html>"); });
    platform::Webview& view = open(spec("full", server.url("/p")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-full", server.url("/p")); }));
    ASSERT_TRUE(view.run_script("document.documentElement.requestFullscreen()"));
    // Entering full screen is answered later by an event, so the test waits for it before asking
    // to leave; the second wait then looks for the newest event to say false.
    ASSERT_TRUE(spin_until([&] { return !of_kind<platform::page::FullScreen>("tab-full").empty(); }));
    EXPECT_TRUE(of_kind<platform::page::FullScreen>("tab-full").back().full_screen);
    ASSERT_TRUE(view.run_script("document.exitFullscreen()"));
    ASSERT_TRUE(spin_until([&] { return !of_kind<platform::page::FullScreen>("tab-full").back().full_screen; }));

    ASSERT_TRUE(view.open_devtools());
    auto* web = WEBKIT_WEB_VIEW(gtk_widget_get_last_child(stage));
    // The inspector has a web view of its own only while it is open, so null stands for closed.
    // Opening and closing take effect over time, hence the waits.
    EXPECT_TRUE(spin_until([&] { return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(web)) != nullptr; }));
    // The same command again (a second F12) closes it.
    ASSERT_TRUE(view.open_devtools());
    EXPECT_TRUE(spin_until([&] { return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(web)) == nullptr; }));
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

// In split view the pane the user clicks into becomes the focused one: the click is
// reported, and the page still gets it.
TEST_F(TabTest, AClickIntoThePageIsReportedAndReachesThePage) {
    // The page turns the mouse press into a title change, so a Title event proves that the click
    // arrived. The body fills the height of the view, so a click halfway down still lands on it.
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body style='height:100vh' onmousedown='document.title=\"clicked\"'>x</body></html>");
    });
    open(spec("click", server.url("/p")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-click", server.url("/p")); }));
    spin_for(0.5);
    // This is a real pointer click through the xdotool program, which must be installed and able
    // to reach the display. The coordinates are those of the screen, so the window has to cover
    // the point 400,300, the middle of an 800 by 600 window placed at the corner. The call returns
    // once the program is started, before the click happens, so both results are awaited.
    ASSERT_TRUE(g_spawn_command_line_async("xdotool mousemove 400 300 click 1", nullptr));
    EXPECT_TRUE(spin_until([&] { return !of_kind<platform::page::Clicked>("tab-click").empty(); }, 10));
    EXPECT_TRUE(spin_until([&] {
        auto t = of_kind<platform::page::Title>("tab-click");
        return !t.empty() && t.back().title == "clicked";
    }, 10)) << "the page must see the click too";
}

}  // namespace
}  // namespace tarnix::test
