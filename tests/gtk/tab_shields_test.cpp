// The shields and page scripts in real pages: content rules compiled from the
// workspace's shields, the timezone and language, canvas noise, WebRTC and boosts.
#include <nlohmann/json.hpp>

#include "address/content_rules.hpp"
#include "address/page_scripts.hpp"
#include "gtk/shielded_tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;
using json = nlohmann::json;

// Adds a look into a server's request log and real key presses to the shielded fixture, so the
// tests judge by what was fetched and what a page received, not by what was configured.
struct ShieldTabTest : ShieldedTabTest {
    // Answers for this moment only: a path not in the log may still be requested later, so a test
    // of absence spins the loop first.
    bool requested(const LoopbackServer& server, const std::string& path) {
        for (auto& r : server.requests()) {
            if (r.path == path) return true;
        }
        return false;
    }

    // Keys typed on the display, from the loop so that events keep flowing.
    void type_key(const std::string& key) {
        std::string command = "xdotool mousemove 400 300 key " + key;
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(g_spawn_command_line_async(command.c_str(), nullptr));
        // Nothing reports that the key has arrived, so this wait covers the start of the process
        // and the delivery; callers can then read the page directly.
        spin_for(0.8);
    }
};

// A page that loads a script and a video poster from another host.
std::string third_party_page(int other_port) {
    std::string base = "http://localhost:" + std::to_string(other_port);
    return "<html><head><script src='" + base + "/t.js'></script></head><body><img src='" + base +
           "/video/poster.png'></body></html>";
}

TEST_F(ShieldTabTest, ThirdPartyScriptAndVideoAreBlockedOnlyWhereTheSiteSaysSo) {
    // Declared before the two sites because their handlers ask it for its port.
    LoopbackServer other([](const HttpRequest& r) {
        if (r.path == "/t.js") return HttpResponse("window.thirdParty = 1;", "text/javascript");
        return HttpResponse("", "image/png");
    });
    LoopbackServer strict([&](const HttpRequest&) { return HttpResponse(third_party_page(other.port())); });
    LoopbackServer relaxed([&](const HttpRequest&) { return HttpResponse(third_party_page(other.port())); });
    // Names the strict site with its port. The relaxed site serves the same page from the same
    // host, so the port alone decides which of them is blocked.
    set_policy(json::array({{{"origin", "http://127.0.0.1:" + std::to_string(strict.port())},
                             {"rules", {{"blockScripts", true}, {"blockMedia", true}}}}}));

    Webview& blocked = open(shielded("strict", strict.url("/page")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-strict", strict.url("/page")); }));
    // Leaves time for a late request, since the two checks that follow are about requests that
    // must not come.
    spin_for(0.3);
    EXPECT_FALSE(requested(other, "/t.js"));
    EXPECT_FALSE(requested(other, "/video/poster.png"));
    // The log shows that nothing was fetched; this shows that nothing ran either.
    EXPECT_EQ(eval(blocked, "String(window.thirdParty)"), "\"undefined\"");

    Webview& allowed = open(shielded("relaxed", relaxed.url("/page")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-relaxed", relaxed.url("/page")); }));
    // The image may be requested after the load is reported, so it is waited for instead of
    // checked once.
    EXPECT_TRUE(spin_until([&] { return requested(other, "/video/poster.png"); }, 5));
    EXPECT_TRUE(requested(other, "/t.js"));
    EXPECT_EQ(eval(allowed, "String(window.thirdParty)"), "\"1\"");

    // One compiled list for both tabs (the same shields), kept on disk.
    std::size_t files = 0;
    // Adds 1 for a regular file and 0 for anything else; a separate list for each tab would give
    // 2.
    for (auto& e : std::filesystem::directory_iterator(root / "content-rules")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    // A live change reaches the next loads.
    set_policy(json::array(), {{"blockScripts", true}});
    // Changing the policy does not touch the open tab in this test: the rules are built from it
    // again and handed to the view here. The site list is now empty, so the block comes from the
    // general setting in the second argument.
    ASSERT_TRUE(allowed.set_content_rules(address::shield_content_rules(*policy, "ws")));
    spin_for(0.5);
    // The log still holds /t.js from the first relaxed load, so only entries from this index on
    // are judged.
    std::size_t before = other.requests().size();
    // A new path, so that the wait cannot be satisfied by the earlier load of /page.
    ASSERT_TRUE(allowed.navigate(relaxed.url("/again")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-relaxed", relaxed.url("/again")); }));
    spin_for(0.3);
    for (std::size_t i = before; i < other.requests().size(); ++i) EXPECT_NE(other.requests()[i].path, "/t.js");
}

// (With the setting on, this engine build still offers no RTCPeerConnection: only the
// blocked side can be seen.)
TEST_F(ShieldTabTest, PagesReportTheWorkspaceTimezoneAndLanguageAndWebRtcIsOff) {
    LoopbackServer server([](const HttpRequest& r) {
        if (r.path == "/p") return HttpResponse("<html><body>x<iframe src='/frame'></iframe></body></html>");
        return HttpResponse("<html><body>x</body></html>");
    });
    WebviewSpec s = spec("zone", server.url("/p"));
    s.timezone = "Asia/Tokyo";
    s.locale = "de-DE";
    s.block_webrtc = true;
    Webview& view = open(s);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-zone", server.url("/p")); }));
    EXPECT_EQ(eval(view, "Intl.DateTimeFormat().resolvedOptions().timeZone"), "\"Asia/Tokyo\"");
    // The offset is UTC minus local time in minutes: Tokyo is nine hours ahead, so 0 - 9 * 60 =
    // -540.
    EXPECT_EQ(eval(view, "new Date(0).getTimezoneOffset()"), "-540");
    EXPECT_EQ(eval(view, "new Date(0).toString().includes('+0900')"), "true");
    // The joined list shows that de-DE is the sole entry, with no further language behind it.
    EXPECT_EQ(eval(view, "[navigator.language, navigator.languages.join()]"), R"(["de-DE","de-DE"])");
    EXPECT_EQ(eval(view, "new Intl.NumberFormat().resolvedOptions().locale"), "\"de-DE\"");
    // Default formatting follows it too, in the page and in its frames.
    const std::string formatted =
        "(w => [(1234.5).toLocaleString(), new w.Date(Date.UTC(2020, 0, 15)).toLocaleDateString(undefined, "
        "{month: 'long', day: 'numeric', timeZone: 'UTC'}), [1234.5, 2].toLocaleString(), w.Intl.NumberFormat().format(1234.5),"
        " new w.Date(Date.UTC(2020, 0, 15, 12)).toLocaleString(undefined, {timeZone: 'UTC'}), (12345678901234567890n).toLocaleString(),"
        " w.navigator.language])";
    // The array formats its elements and joins them with a comma, so "1.234,5" and "2" give
    // "1.234,5,2". The explicit UTC option must win over the tab's zone: noon stays 12:00:00,
    // where Tokyo would show 21:00:00.
    const std::string german = R"(["1.234,5","15. Januar","1.234,5,2","1.234,5","15.1.2020, 12:00:00","12.345.678.901.234.567.890","de-DE"])";
    EXPECT_EQ(eval(view, formatted + "(window)"), german);
    // While there is no frame the expression yields 0 instead of throwing, so the polling simply
    // goes on.
    ASSERT_TRUE(spin_until([&] { return eval(view, "frames.length && frames[0].document.readyState") == "\"complete\""; }, 10));
    // Literals such as (1234.5) take their methods from the realm that evaluates them, so the text
    // goes through the frame's own eval, where window is the frame's too. Dumping it as JSON
    // quotes and escapes it into a script string.
    EXPECT_EQ(eval(view, "frames[0].eval(" + json(formatted + "(window)").dump() + ")"), german);
    // typeof gives "undefined" for a name that does not exist, where reading the name itself would
    // throw.
    EXPECT_EQ(eval(view, "typeof RTCPeerConnection"), "\"undefined\"");
    // The creation's protocol call for the language answers as done; another language cannot be had.
    std::optional<Result<std::string>> answer;
    ASSERT_TRUE(view.call_cdp("Emulation.setLocaleOverride", R"({"locale":"de-DE"})", [&](auto r) { answer = r; }));
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "{}");
    // Refused by the call itself, so there is no answer to wait for.
    EXPECT_FALSE(view.call_cdp("Emulation.setLocaleOverride", R"({"locale":"fr-FR"})", [](auto) {}));

    // A second tab with another zone, opened while the first is still there: the zone belongs to
    // the tab, not to the whole process.
    WebviewSpec other = spec("open", server.url("/q"));
    other.timezone = "America/New_York";
    Webview& open_view = open(other);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-open", server.url("/q")); }));
    EXPECT_EQ(eval(open_view, "Intl.DateTimeFormat().resolvedOptions().timeZone"), "\"America/New_York\"");
}

TEST_F(ShieldTabTest, CanvasReadsCarryStableWorkspaceNoiseAndThePageCanvasStaysAsDrawn) {
    // Canvases a and b get the same drawing, so their data URLs can be compared with each other as
    // well as with themselves.
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse(
            "<html><body><canvas id=a width=40 height=20></canvas><canvas id=b width=40 height=20></canvas>"
            "<canvas id=g width=8 height=8></canvas><script>"
            "for (const id of ['a','b']) { const c = document.getElementById(id).getContext('2d');"
            " c.fillStyle = 'rgb(100,150,200)'; c.fillRect(0, 0, 40, 20); }"
            "window.gl = !!document.getElementById('g').getContext('webgl');"
            "</script></body></html>");
    });
    // Reads both canvases twice and calls the result stable if all four URLs agree. The loop steps
    // by 4 over RGBA values and checks that the pixels of canvas a are still 100, 150, 200 after
    // the reads, so noise must not be written back into it.
    const std::string read =
        "(() => { const a = document.getElementById('a'), b = document.getElementById('b');"
        " const r = [a.toDataURL(), a.toDataURL(), b.toDataURL(), b.toDataURL()];"
        " const px = a.getContext('2d').getImageData(0, 0, 40, 20).data; let same = true;"
        " for (let i = 0; i < px.length; i += 4) same = same && px[i] === 100 && px[i+1] === 150 && px[i+2] === 200;"
        " return {stable: r.every(x => x === r[0]), url: r[0], untouched: same}; })()";
    // Opens a fresh tab with its own name and path and returns the parsed reading. Without a seed
    // no script is added, which gives the drawing as the engine encodes it.
    auto reading = [&](const std::string& name, std::optional<std::uint32_t> seed) {
        WebviewSpec s = spec(name, server.url("/" + name));
        if (seed) s.init_scripts = {{address::canvas_noise_script(*seed), false}};
        Webview& view = open(s);
        EXPECT_TRUE(spin_until([&] { return loaded("tab-" + name, server.url("/" + name)); }));
        return json::parse(eval(view, read));
    };
    // The seed 1111 is used in two tabs to show that the noise follows from the seed; 2222 and the
    // plain reading show that it differs by seed and is there at all.
    json one = reading("one", 1111u);
    json again = reading("again", 1111u);
    json two = reading("two", 2222u);
    json plain = reading("plain", std::nullopt);
    // The plain tab is included: it shows that the reading script itself neither disturbs the
    // canvas nor varies between reads.
    for (const json* r : {&one, &again, &two, &plain}) {
        EXPECT_TRUE((*r)["stable"].get<bool>());
        EXPECT_TRUE((*r)["untouched"].get<bool>());
    }
    EXPECT_EQ(one["url"], again["url"]);
    EXPECT_NE(one["url"], two["url"]);
    EXPECT_NE(one["url"], plain["url"]);
    EXPECT_NE(two["url"], plain["url"]);
}

// Each read-around answers what a plain read answers: the noised copy, never the canvas
// as drawn, whatever the page replaced and whichever frame's methods it borrows.
TEST_F(ShieldTabTest, CanvasNoiseHoldsAgainstReadsAroundItAndInEveryFrame) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse(
            "<html><body><canvas id=a width=40 height=20></canvas><iframe id=f></iframe>"
            "<iframe id=s srcdoc='<p>x</p>'></iframe><script>"
            "const c = document.getElementById('a').getContext('2d');"
            "c.fillStyle = 'rgb(100,150,200)'; c.fillRect(0, 0, 40, 20);"
            "</script></body></html>");
    });
    // Collects one data URL of the same drawing for each way of reading it. broken() swaps a
    // built-in for one that throws, reads, and restores it in finally; a read that fails yields
    // 'threw', which matches no URL. The other entries borrow methods from frames. Those made here
    // by appendChild or insertAdjacentHTML are used in the same run of the script, so the noise
    // must already be in them, with no load event in between.
    const std::string reads = R"JS((() => {
      const a = document.getElementById('a'), out = {plain: a.toDataURL()};
      const fresh = () => { const c = document.createElement('canvas'); c.width = 40; c.height = 20; return c; };
      const paint = (x) => { x.fillStyle = 'rgb(100,150,200)'; x.fillRect(0, 0, 40, 20); };
      const broken = (o, k, f) => { const was = o[k]; o[k] = () => { throw new Error('broken'); };
        try { return f(); } catch (e) { return 'threw'; } finally { o[k] = was; } };
      out.createElement = broken(document, 'createElement', () => a.toDataURL());
      out.getImageData = broken(CanvasRenderingContext2D.prototype, 'getImageData', () => a.toDataURL());
      out.apply = broken(Function.prototype, 'apply', () => a.toDataURL());
      const f = document.getElementById('f').contentWindow;
      const b = fresh(); paint(f.HTMLCanvasElement.prototype.getContext.call(b, '2d'));
      out.otherGetContext = b.toDataURL();
      out.otherToDataURL = f.HTMLCanvasElement.prototype.toDataURL.call(a);
      out.staticFrame = frames[0].HTMLCanvasElement.prototype.toDataURL.call(a);
      out.srcdocFrame = frames[1].HTMLCanvasElement.prototype.toDataURL.call(a);
      const made = document.createElement('iframe'); document.body.appendChild(made);
      out.appendedFrame = frames[frames.length - 1].HTMLCanvasElement.prototype.toDataURL.call(a);
      document.body.insertAdjacentHTML('beforeend', '<iframe></iframe>');
      out.htmlFrame = frames[frames.length - 1].HTMLCanvasElement.prototype.toDataURL.call(a);
      const inner = frames[frames.length - 1].document;
      inner.body.appendChild(inner.createElement('iframe'));
      out.nestedFrame = frames[frames.length - 1][0].HTMLCanvasElement.prototype.toDataURL.call(a);
      return out; })())JS";
    // Both tabs load the same page and run the same reads; the init script is the one difference
    // between them.
    auto reading = [&](const std::string& name, bool noise) {
        WebviewSpec s = spec(name, server.url("/" + name));
        if (noise) s.init_scripts = {{address::canvas_noise_script(1111u), false}};
        Webview& view = open(s);
        EXPECT_TRUE(spin_until([&] { return loaded("tab-" + name, server.url("/" + name)); }));
        return json::parse(eval(view, reads));
    };
    json plain = reading("plain", false);
    json noised = reading("noised", true);
    std::string raw = plain["plain"];
    // Stops here if the noise changed nothing, because then the loops below would only compare the
    // raw drawing with itself.
    ASSERT_NE(noised["plain"], raw);
    // The key names the way of reading and is printed on a mismatch; 'threw' fails here as well.
    for (auto& [road, url] : noised.items()) EXPECT_EQ(url, noised["plain"]) << road;
    // Without the noise every road reads the canvas as drawn.
    for (auto& [road, url] : plain.items()) EXPECT_EQ(url, raw) << road;
}

TEST_F(ShieldTabTest, ABoostActsOnItsSiteOnly) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><head><title>start</title></head><body>text</body></html>");
    });
    state::Boost b;
    b.id = "b1";
    // Host and port without a scheme, unlike the origins in the shield rules above.
    b.origin = "127.0.0.1:" + std::to_string(server.port());
    b.label = "Test";
    b.css = "body { background-color: rgb(1, 2, 3) }";
    b.js = "document.documentElement.dataset.boosted = 'yes';";
    b.shortcuts = {state::BoostShortcut{"K", "js", "document.title = 'pressed';"}};
    b.enabled = true;
    set_policy(json::array(), json::object(), {b});

    std::string on_site = server.url("/p");
    // The same server and page under another host name, so a difference between the two loads
    // comes from the site alone.
    std::string off_site = "http://localhost:" + std::to_string(server.port()) + "/p";
    Webview& view = open(shielded("boost", on_site));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-boost", on_site); }));
    EXPECT_EQ(eval(view, "getComputedStyle(document.body).backgroundColor"), "\"rgb(1, 2, 3)\"");
    EXPECT_EQ(eval(view, "document.documentElement.dataset.boosted || ''"), "\"yes\"");
    // The typed key goes to whatever has the focus, so the page must have it first.
    ASSERT_TRUE(view.focus());
    type_key("k");
    EXPECT_TRUE(spin_until([&] { return eval(view, "document.title") == "\"pressed\""; }, 5));

    ASSERT_TRUE(view.navigate(off_site));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-boost", off_site); }));
    // A fully transparent background is the CSS initial value, so no rule of the boost is left.
    EXPECT_EQ(eval(view, "getComputedStyle(document.body).backgroundColor"), "\"rgba(0, 0, 0, 0)\"");
    // The fallback turns a missing mark into an empty string, which would otherwise read as null.
    EXPECT_EQ(eval(view, "document.documentElement.dataset.boosted || ''"), "\"\"");
    // Off its site the boost does not even leave its helper object in the page.
    EXPECT_EQ(eval(view, "typeof window.__tbBoosts"), "\"undefined\"");
    type_key("k");
    // The shortcut worked on the first page, so an unchanged title here means that it is gone, not
    // that the key was lost.
    EXPECT_EQ(eval(view, "document.title"), "\"start\"");
}


// Typed keys on a real page: which shortcuts a field lets through, and what each action does.
TEST_F(ShieldTabTest, BoostShortcutsFollowTheFieldRuleAndDoTheirActions) {
    LoopbackServer server([](const HttpRequest& r) {
        if (r.path == "/other") return HttpResponse("<html><body>other</body></html>");
        return HttpResponse(
            "<html><body><input id='f' placeholder='Search'><button onclick=\"document.body.dataset.clicked='1'\">Go"
            "</button><div style='height:5000px'>tall</div></body></html>");
    });
    state::Boost b;
    b.id = "b1";
    b.origin = "127.0.0.1:" + std::to_string(server.port());
    b.label = "Keys";
    // Key, action and argument. Here click finds the button by its text and focus finds the field
    // by its placeholder. K counts its runs, so a press handled twice would show as 2. M and J are
    // meant to fail, to show what the page reports then.
    b.shortcuts = {
        {"K", "js", "document.body.dataset.k = String((+document.body.dataset.k || 0) + 1);"},
        {"F2", "click", "Go"},
        {"S", "focus", "Search"},
        {"B", "bottom", ""},
        {"T", "top", ""},
        {"M", "click", "Missing"},
        {"J", "js", "throw new Error('boom');"},
        {"O", "open", "/other"},
    };
    b.enabled = true;
    set_policy(json::array(), json::object(), {b});

    const std::string page = server.url("/p");
    Webview& view = open(shielded("keys", page));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-keys", page); }));
    ASSERT_TRUE(view.focus());
    // Reads the message shown by the boost script, or an empty string while there is none.
    auto said = [&] { return eval(view, "window.__tbBoosts && window.__tbBoosts.note ? window.__tbBoosts.note.textContent : ''"); };

    // Moves the focus into the field, which the next two key presses depend on.
    type_key("s");
    EXPECT_EQ(eval(view, "document.activeElement.id"), "\"f\"");
    // A plain key in a field is the field's; an F-key is still a shortcut there.
    type_key("k");
    // The value is "k" and not "sk": the shortcut S did not type its own letter into the field it
    // focused.
    EXPECT_EQ(eval(view, "[document.getElementById('f').value, document.body.dataset.k || '']"), "[\"k\",\"\"]");
    type_key("F2");
    EXPECT_EQ(eval(view, "document.body.dataset.clicked || ''"), "\"1\"");
    // Takes the focus out of the field, or the next k would be typed there again.
    eval(view, "document.activeElement.blur(); 0");
    type_key("k");
    // Exactly 1: the k typed into the field was not counted, and this press ran once.
    EXPECT_EQ(eval(view, "document.body.dataset.k || ''"), "\"1\"");

    // Must come before t: returning to 0 shows something only after the page has left the top.
    type_key("b");
    EXPECT_TRUE(spin_until([&] { return eval(view, "scrollY > 1000") == "true"; }, 5));
    type_key("t");
    EXPECT_TRUE(spin_until([&] { return eval(view, "scrollY") == "0"; }, 5));

    // A missing target and a throwing script both end in a message that names the key; the second
    // replaces the first.
    type_key("m");
    EXPECT_EQ(said(), "\"Shortcut M: \u201cMissing\u201d is not on this page\"");
    type_key("j");
    EXPECT_EQ(said(), "\"Shortcut J: Error: boom\"");

    // Comes last because it leaves the page the other shortcuts act on; the path is resolved
    // against that page's address.
    type_key("o");
    EXPECT_TRUE(spin_until([&] { return loaded("tab-keys", server.url("/other")); }, 5));
}

}  // namespace
}  // namespace tarnix::test
