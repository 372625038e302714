// The tab tools as a user meets them: real clicks and keys through the X server's
// test input, and the pixels of a capture.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

// Runs xdotool; its standard output in `out`.
bool xdotool(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* text = nullptr;
    gint status = 0;
    gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &text, nullptr,
                                &status, nullptr);
    if (out && text) *out = text;
    g_free(text);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

struct UserTest : TabTest {
    std::string window_id;

    // The test window on the display, in front, with the keyboard.
    bool find_window(const std::string& title) {
        gtk_window_set_title(window, title.c_str());
        bool found = spin_until([&] {
            std::string out;
            if (!xdotool({"search", "--onlyvisible", "--name", title}, &out) || out.empty()) return false;
            window_id = out.substr(0, out.find('\n'));
            return true;
        }, 10);
        return found && xdotool({"windowfocus", "--sync", window_id});
    }
    bool click(int x, int y) {
        return xdotool({"mousemove", "--window", window_id, std::to_string(x), std::to_string(y), "click", "1"});
    }
    bool key(const std::string& combo) { return xdotool({"key", "--window", window_id, "--clearmodifiers", combo}); }
    // The notice shown over the pages; null for none.
    GtkWidget* notice() const {
        for (GtkWidget* c = gtk_widget_get_first_child(stage); c; c = gtk_widget_get_next_sibling(c)) {
            if (GTK_IS_LABEL(c) && gtk_widget_get_visible(c)) return c;
        }
        return nullptr;
    }
    std::string shown_notice() const {
        GtkWidget* n = notice();
        return n ? gtk_label_get_text(GTK_LABEL(n)) : "";
    }
    // A tab that downloads into downloads().
    std::filesystem::path downloads() const { return root / "downloads"; }
    WebviewSpec downloading(const std::string& name, const std::string& url) {
        std::filesystem::create_directories(downloads());
        WebviewSpec s = spec(name, url);
        s.downloads_folder = [folder = downloads()] { return folder.string(); };
        return s;
    }
};

// /page: its timer asks for twenty downloads, and its button over the whole page asks
// for one and then five more from timers. Any other path is a file to download.
HttpResponse downloading_page(const HttpRequest& r) {
    if (r.path == "/page") {
        return {"<html><body style='margin:0'><button id=b style='position:fixed;inset:0'>get</button><script>"
                "const get = name => { const a = document.createElement('a'); a.href = '/' + name;"
                " a.download = name; document.body.append(a); a.click(); };"
                "let n = 0; const t = setInterval(() => { get('timer' + n); if (++n == 20) clearInterval(t); }, 50);"
                "document.getElementById('b').onclick = () => { get('click');"
                " for (let i = 1; i <= 5; ++i) setTimeout(() => get('after' + i), 50 * i); };"
                "</script></body></html>"};
    }
    return HttpResponse("file " + r.path, "application/octet-stream", {"Content-Disposition: attachment"});
}

TEST_F(UserTest, AClickedLinkWithATargetOpensATabAndAScriptsPopUpFollowsTheShield) {
    LoopbackServer server([](const HttpRequest& r) -> HttpResponse {
        if (r.path == "/opener") {
            return {"<html><body style='margin:0'><a target=_blank href=/two "
                    "style='display:block;position:fixed;inset:0'>new</a>"
                    "<script>setTimeout(() => window.open('/scripted'), 0)</script></body></html>"};
        }
        return {"<html><body>x</body></html>"};
    });
    ASSERT_TRUE(find_window("tarnix-tab-clicks"));
    WebviewSpec s = spec("clicks", server.url("/opener"));
    std::vector<std::string> asked;
    s.popup_shield = [&](std::string_view opener) {
        asked.emplace_back(opener);
        return true;
    };
    open(s);
    ASSERT_TRUE(spin_until([&] { return !of_kind<page::PopupBlocked>("tab-clicks").empty(); }));
    EXPECT_EQ(of_kind<page::PopupBlocked>("tab-clicks").front().url, server.url("/scripted"));
    EXPECT_EQ(asked, (std::vector<std::string>{server.url("/opener")}));
    EXPECT_TRUE(of_kind<page::OpenTab>("tab-clicks").empty());

    ASSERT_TRUE(click(300, 300));
    ASSERT_TRUE(spin_until([&] { return !of_kind<page::OpenTab>("tab-clicks").empty(); }));
    auto opened = of_kind<page::OpenTab>("tab-clicks");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url, server.url("/two"));
    EXPECT_FALSE(opened[0].background);
    EXPECT_EQ(asked.size(), 1u) << "a click is never put to the shield";
    EXPECT_EQ(of_kind<page::PopupBlocked>("tab-clicks").size(), 1u);
    // The pointer over the link made the engine open a spare connection: the tab goes
    // before the server, which would wait for it.
    tabs.clear();
    spin_for(0.2);
    factory.reset();
    spin_for(0.2);
}

// WebKit counts every window.open of a click handler as the click's: the tab lets
// one press open one pop-up, the rest meet the shield (and are reported once).
TEST_F(UserTest, OneClickOpensAtMostOnePopUp) {
    LoopbackServer server([](const HttpRequest& r) -> HttpResponse {
        if (r.path == "/opener") {
            return {"<html><body style='margin:0'><button id=b style='position:fixed;inset:0'>go</button><script>"
                    "document.getElementById('b').onclick = () => { for (let i = 0; i < 40; ++i) window.open('/p' + i); };"
                    "</script></body></html>"};
        }
        return {"<html><body>x</body></html>"};
    });
    ASSERT_TRUE(find_window("tarnix-tab-burst"));
    open(spec("burst", server.url("/opener")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-burst", server.url("/opener")); }));
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(click(300, 300));
        ASSERT_TRUE(spin_until([&] { return of_kind<page::OpenTab>("tab-burst").size() >= std::size_t(press); }));
        spin_for(1.0);
        auto opened = of_kind<page::OpenTab>("tab-burst");
        ASSERT_EQ(opened.size(), std::size_t(press));
        EXPECT_EQ(opened.back().url, server.url("/p0"));
        EXPECT_EQ(of_kind<page::PopupBlocked>("tab-burst").size(), std::size_t(press));
    }
}

// A sign-in pop-up from a click: the opener keeps its window, each side posts to the
// other, and the opener's close() closes the pop-up's tab. One the application
// refuses is closed for the page as well.
TEST_F(UserTest, APopUpOpenedFromAClickIsThePagesWindow) {
    LoopbackServer server([](const HttpRequest& r) -> HttpResponse {
        if (r.path == "/opener") {
            return {"<html><body style='margin:0'><button id=b style='position:fixed;inset:0'>sign in</button><script>"
                    "window.got = [];"
                    "addEventListener('message', e => { window.got.push(e.data); e.source.postMessage('welcome', '*'); });"
                    "document.getElementById('b').onclick = () => {"
                    "  window.popup = window.open('/signin', 'signin', 'width=400,height=300'); };"
                    "</script></body></html>"};
        }
        return {"<html><head><title>Sign in</title></head><body><script>"
                "window.got = []; addEventListener('message', e => window.got.push(e.data));"
                "window.opener.postMessage('signed in', '*');"
                "</script></body></html>"};
    });
    ASSERT_TRUE(find_window("tarnix-tab-signin"));
    WebviewSpec first = spec("signin", server.url("/opener"));
    first.locale = "de-DE";  // the workspace's: its pop-ups' pages get it as well
    Webview& opener = open(first);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-signin", server.url("/opener")); }));
    ASSERT_TRUE(click(300, 300));
    ASSERT_TRUE(spin_until([&] { return !of_kind<page::OpenTab>("tab-signin").empty(); }));
    page::OpenTab asked = of_kind<page::OpenTab>("tab-signin").front();
    EXPECT_EQ(asked.url, server.url("/signin"));
    EXPECT_EQ(eval(opener, "window.popup !== null && !window.popup.closed"), "true");
    ASSERT_NE(asked.popup, 0u) << "the page's window waits for its tab";

    // The application's tab takes the view over, in the opener's workspace.
    WebviewSpec taken = first;
    taken.url = "about:blank";
    taken.label = "tab-popup";
    taken.popup = asked.popup;
    Webview& popup = open(taken);
    ASSERT_TRUE(spin_until([&] { return eval(opener, "window.got") == R"(["signed in"])"; }));
    ASSERT_TRUE(spin_until([&] { return eval(popup, "window.got") == R"(["welcome"])"; }));
    EXPECT_EQ(eval(popup, "window.opener !== null && window.opener === window.opener.window"), "true");
    EXPECT_EQ(eval(popup, "navigator.language + ' ' + (1234.5).toLocaleString()"), R"("de-DE 1.234,5")");
    EXPECT_TRUE(loaded("tab-popup", server.url("/signin"))) << "what it did before its tab was there is reported";
    EXPECT_EQ(std::ranges::count(server.requests(), std::string("/signin"), &HttpRequest::path), 1)
        << "the pop-up's page is loaded once";

    EXPECT_EQ(eval(opener, "window.popup.close(), 1"), "1");
    ASSERT_TRUE(spin_until([&] { return !of_kind<page::CloseRequested>("tab-popup").empty(); }));
    std::erase_if(tabs, [&](const auto& t) { return t.get() == &popup; });
    ASSERT_TRUE(spin_until([&] { return eval(opener, "window.popup.closed") == "true"; }));

    // A second press, a second pop-up, which the application does not open.
    ASSERT_TRUE(click(300, 300));
    ASSERT_TRUE(spin_until([&] { return of_kind<page::OpenTab>("tab-signin").size() == 2; }));
    std::uint64_t refused = of_kind<page::OpenTab>("tab-signin").back().popup;
    ASSERT_NE(refused, 0u);
    EXPECT_NE(refused, asked.popup);
    EXPECT_EQ(eval(opener, "window.popup.closed"), "false");
    factory->drop_popup(refused);
    EXPECT_TRUE(spin_until([&] { return eval(opener, "window.popup.closed") == "true"; }));
}

TEST_F(UserTest, AScriptsPopUpOpensATabWhereTheShieldIsDown) {
    LoopbackServer server([](const HttpRequest& r) -> HttpResponse {
        if (r.path == "/opener") return {"<html><body><script>window.open('/scripted')</script></body></html>"};
        return {"<html><body>x</body></html>"};
    });
    WebviewSpec s = spec("down", server.url("/opener"));
    s.popup_shield = [](std::string_view) { return false; };
    open(s);
    ASSERT_TRUE(spin_until([&] { return !of_kind<page::OpenTab>("tab-down").empty(); }));
    EXPECT_EQ(of_kind<page::OpenTab>("tab-down").front().url, server.url("/scripted"));
    EXPECT_TRUE(of_kind<page::PopupBlocked>("tab-down").empty());
}

TEST_F(UserTest, AShellShortcutTypedInThePageReachesTheShellOnceAndTheRestStayThePages) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body><input id=f autofocus>"
                            "<script>window.keys = [];"
                            "addEventListener('keydown', e => window.keys.push((e.ctrlKey ? 'ctrl+' : '') + e.key))"
                            "</script></body></html>");
    });
    ASSERT_TRUE(find_window("tarnix-tab-keys"));
    Webview& view = open(spec("typed", server.url("/p")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-typed", server.url("/p")); }));
    ASSERT_TRUE(view.focus());
    ASSERT_TRUE(click(100, 100));  // into the page, as a user does first
    spin_for(0.2);

    ASSERT_TRUE(key("ctrl+t"));
    ASSERT_TRUE(key("ctrl+c"));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(spin_until([&] { return of_kind<page::Key>("tab-typed").size() >= 2; }));
    spin_for(0.3);
    auto keys = of_kind<page::Key>("tab-typed");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, (platform::KeyCombo{"t", true, false, false}));
    EXPECT_EQ(keys[1].key, (platform::KeyCombo{"Escape", false, false, false}));
    // The page got Ctrl+C and Escape, never Ctrl+T.
    EXPECT_EQ(eval(view, "window.keys.filter(k => k !== 'Control')"), R"(["ctrl+c","Escape"])");
}

TEST_F(TabTest, ACaptureIsAPngOfThePagesPixels) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body style='margin:0;background:#0000ff'></body></html>");
    });
    Webview& view = open(spec("shot", server.url("/blue")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-shot", server.url("/blue")); }));
    spin_for(0.3);
    std::optional<Result<std::string>> answer;
    ASSERT_TRUE(view.call_cdp("Page.captureScreenshot", R"({"format":"png"})",
                              [&](Result<std::string> r) { answer = std::move(r); }));
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer) << answer->error().display();
    std::string data = nlohmann::json::parse(**answer).at("data").get<std::string>();
    gsize size = 0;
    guchar* png = g_base64_decode(data.c_str(), &size);
    GBytes* bytes = g_bytes_new_take(png, size);
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_bytes(bytes, &error);
    g_bytes_unref(bytes);
    ASSERT_NE(texture, nullptr) << (error ? error->message : "");
    int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(w) * 4);
    g_object_unref(texture);
    // Cairo's ARGB32 as the texture downloads it: B, G, R, A in memory on little-endian machines.
    for (auto [x, y] : {std::pair{10, 10}, std::pair{w / 2, h / 2}, std::pair{w - 10, h - 10}}) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255})) << x << "," << y;
    }
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

// Counts the page's print requests that get past the tab and stops them there,
// before WebKit would open its dialog.
gboolean count_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
    ++*static_cast<int*>(data);
    return TRUE;
}

TEST_F(UserTest, APageOpensThePrintDialogOnlyOnceForEachClick) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body style='margin:0'>"
                            "<button style='position:fixed;inset:0' onclick='print()'>print</button>"
                            "<script>setInterval(() => print(), 100)</script></body></html>");
    });
    ASSERT_TRUE(find_window("tarnix-tab-print"));
    open(spec("print", server.url("/p")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-print", server.url("/p")); }));
    GtkWidget* web = gtk_widget_get_last_child(stage);
    ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(web));
    int prints = 0;
    g_signal_connect(web, "print", G_CALLBACK(count_print), &prints);

    spin_for(1.0);
    EXPECT_EQ(prints, 0) << "the page's timer asked for the dialog without the user";
    ASSERT_TRUE(click(300, 300));
    ASSERT_TRUE(spin_until([&] { return prints > 0; }, 5));
    spin_for(1.0);
    EXPECT_EQ(prints, 1) << "one click, one dialog: a Cancel does not let the timer reopen it";
}

// A page's timer asks for twenty downloads; a click asks for one and then five more
// from timers. The page's first goes through (a "your download starts shortly" page),
// the click gets its one, and the rest are cancelled before they reach the folder,
// with a notice over the page.
TEST_F(UserTest, APageGetsOneDownloadOnItsOwnAndOneMoreForEachClick) {
    LoopbackServer server(downloading_page);
    ASSERT_TRUE(find_window("tarnix-tab-downloads"));
    open(downloading("dls", server.url("/page")));
    auto started = [&] {
        std::vector<std::string> urls;
        for (auto& d : of_kind<page::Download>("tab-dls")) {
            if (auto* st = std::get_if<download::Started>(&d.download)) urls.push_back(st->url);
        }
        return urls;
    };
    auto files = [&] {
        return std::distance(std::filesystem::directory_iterator(downloads()), std::filesystem::directory_iterator());
    };
    ASSERT_TRUE(spin_until([&] { return !started().empty(); }));
    spin_for(2.0);  // the timer has asked for all twenty
    // WebKit lets a later a.click() replace one still starting, so the one that
    // gets through is the first that reached the tab, not always timer0.
    const std::vector<std::string> first = started();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].starts_with(server.url("/timer"))) << first[0];
    EXPECT_EQ(shown_notice(), "Download blocked: 127.0.0.1 started it without a click.");

    ASSERT_TRUE(click(300, 300));
    ASSERT_TRUE(spin_until([&] { return started().size() >= 2; }, 10));
    spin_for(1.0);
    EXPECT_EQ(started(), (std::vector<std::string>{first[0], server.url("/click")}));
    EXPECT_EQ(files(), 2);
}

// The downloads popover opened for the page's first download; the notice of the
// blocked next one stands clear of it, as of a menu opened while the notice is up:
// the shell page shows them through holes in the view, beneath the notice.
TEST_F(UserTest, TheBlockedDownloadNoticeLeavesTheShellsOpenPopoversInSight) {
    LoopbackServer server(downloading_page);
    // As a window 800 wide has them: the popover under the toolbar's right end, a menu
    // from its left over the top of the page.
    const Hole popover{424, 8, 360, 320, 12}, menu{0, 0, 520, 380, 8};
    Webview& view = open(downloading("blocked", server.url("/page")));
    ASSERT_TRUE(view.place(ContentPlacement{0, 0, 800, 600, {popover}}));
    auto in_sight = [&](const Hole& hole) {
        graphene_rect_t at;
        GtkWidget* n = notice();
        if (!n || !gtk_widget_compute_bounds(n, stage, &at) || at.size.width <= 0) return false;
        const float left = at.origin.x, top = at.origin.y, right = left + at.size.width, bottom = top + at.size.height;
        const bool in_view = left >= 0 && top >= 0 && right <= 800 && bottom <= 600;
        const bool apart = right <= hole.x || hole.x + hole.width <= left || bottom <= hole.y || hole.y + hole.height <= top;
        return in_view && apart;
    };
    ASSERT_TRUE(spin_until([&] { return !shown_notice().empty(); }, 15));
    EXPECT_EQ(shown_notice(), "Download blocked: 127.0.0.1 started it without a click.");
    EXPECT_TRUE(spin_until([&] { return in_sight(popover); }, 2)) << "the notice covers the popover";

    ASSERT_TRUE(view.place(ContentPlacement{0, 0, 800, 600, {menu}}));
    EXPECT_TRUE(spin_until([&] { return in_sight(menu); }, 2)) << "the notice covers the menu";
}

// The shell page is covered in full screen: the notice over the page says how to
// leave, and Escape does.
TEST_F(UserTest, AFullScreenPageIsNoticedAndEscapeLeavesIt) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body style='margin:0'><button id=b style='position:fixed;inset:0'>full</button>"
                            "<script>document.getElementById('b').onclick = () => document.body.requestFullscreen();"
                            "</script></body></html>");
    });
    ASSERT_TRUE(find_window("tarnix-tab-fullscreen"));
    Webview& view = open(spec("full", server.url("/p")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-full", server.url("/p")); }));
    auto states = [&] {
        std::vector<bool> out;
        for (auto& f : of_kind<page::FullScreen>("tab-full")) out.push_back(f.full_screen);
        return out;
    };
    EXPECT_EQ(shown_notice(), "");
    ASSERT_TRUE(click(300, 300));
    ASSERT_TRUE(spin_until([&] { return !states().empty(); }, 10));
    EXPECT_EQ(shown_notice(), "127.0.0.1 is full screen. Press Esc to exit.");
    ASSERT_TRUE(spin_until([&] { return eval(view, "document.fullscreenElement !== null") == "true"; }, 10));

    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(spin_until([&] { return states().size() >= 2; }, 10));
    EXPECT_EQ(states(), (std::vector<bool>{true, false}));
    EXPECT_EQ(shown_notice(), "");
    EXPECT_TRUE(spin_until([&] { return eval(view, "document.fullscreenElement === null") == "true"; }, 10));
}

}  // namespace
}  // namespace tarnix::test
