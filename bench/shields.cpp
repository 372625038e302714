// The cost of the shields on page loads: a loopback page with 200 sub-resources
// (images, scripts, style sheets) loaded in real tabs of the desktop engine, with a
// workspace's shields on (rule list of 40 sites, third-party cookies, HTTPS upgrade,
// video sites; site scripts with autoplay blocking and a boost; canvas noise) and
// off, in alternating rounds of one run. Prints the median load times and their
// ratio; goal: at most 1.1x. Needs a display (run it under xvfb-run).

#include <cstdio>
#include <cstdlib>

#if TARNIX_BENCH_GTK

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "address/page_policy.hpp"
#include "address/page_scripts.hpp"
#include "gtk/stage.hpp"
#include "gtk/tab_factory.hpp"
#include "util/channel.hpp"
#include "webview_manager/webview_manager.hpp"

#include "gtk/loopback_server.hpp"

using namespace tarnix;
using json = nlohmann::json;

namespace {

// The page links 50 style sheets and 50 scripts, and images make up the rest: 200 - 100 = 100. A
// value below 100 would leave no images and more sub-resources than this number says.
constexpr int kSubresources = 200;
// Odd, so that the sorted times have one true middle: with 41 rounds it is index 20, with 20 times
// on either side.
constexpr int kRounds = 41;

std::string page_html() {
    std::string html = "<html><head>";
    for (int i = 0; i < 50; ++i) html += "<link rel=stylesheet href='/s" + std::to_string(i) + ".css'>";
    for (int i = 0; i < 50; ++i) html += "<script src='/j" + std::to_string(i) + ".js'></script>";
    html += "</head><body>";
    for (int i = 0; i < kSubresources - 100; ++i) html += "<img src='/i" + std::to_string(i) + ".svg'>";
    return html + "</body></html>";
}

// The page and its small sub-resources, never cached.
test::HttpResponse serve_page(const test::HttpRequest& request, const std::string& page) {
    const std::vector<std::string> fresh{"Cache-Control: no-store"};
    if (request.path.ends_with(".css")) return {"p{margin:0}", "text/css", fresh};
    if (request.path.ends_with(".js")) return {"window.n=(window.n||0)+1;", "text/javascript", fresh};
    if (request.path.ends_with(".svg"))
        return {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>", "image/svg+xml", fresh};
    // Any path without one of the three endings gets the page itself, so /page?r=0 and /page?r=1
    // answer with the same HTML.
    return {page, "text/html", fresh};
}

// Runs the GTK main loop by hand until done() holds, and returns false if the time runs out first.
// The tabs' events need this loop to turn, so a plain sleep would stall the load being waited for.
bool spin_until(const std::function<bool()>& done, double seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // FALSE keeps the iteration from blocking, so that done() and the deadline are looked at
        // again soon. The half-millisecond sleep comes only when nothing was dispatched.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    return true;
}

// Builds the one policy that all loads with shields share. The page-wide settings come first, then
// the site rules of workspace "ws", then a boost.
std::shared_ptr<address::PagePolicyLock> shield_policy() {
    auto policy = std::make_shared<address::PagePolicyLock>();
    address::PagePolicy p = address::page_policy_from_settings(
        {{"httpsOnlyMode", true}, {"blockThirdPartyCookiesDefault", true}, {"videoSiteBlockMode", "presets"},
         {"videoBlockPresets", json::array({"youtube", "tiktok"})}});
    json sites = json::array();
    // Sites with an even number block scripts and every third blocks media: site0 has both rules,
    // site2 scripts only, site3 media only, site1 neither.
    for (int i = 0; i < 40; ++i) {
        sites.push_back({{"origin", "https://site" + std::to_string(i) + ".example"},
                         {"rules", {{"blockScripts", i % 2 == 0}, {"blockMedia", i % 3 == 0}}}});
    }
    // The key must equal the workspace id that load_once passes to shield_tab_spec, or these rules
    // would belong to another workspace.
    p.workspaces["ws"] = address::workspace_shields_from(sites, json::object());
    state::Boost b;
    b.id = "b";
    b.origin = "127.0.0.1";
    b.css = "img{outline:1px solid red}";
    b.enabled = true;
    p.boosts.push_back(b);
    policy->replace(std::move(p));
    return policy;
}

}  // namespace

int main() {
    // Without a display the run ends with 0, so a skipped run does not count as a failure.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::puts("shields: skipped, no display (run under xvfb-run)");
        return 0;
    }
    gtk_init();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tarnix-bench-shields-XXXXXX";
    std::filesystem::path root = ::mkdtemp(tmpl);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 1000, 700);
    GtkWidget* stage = platform::gtk::stage_new();
    gtk_window_set_child(window, stage);
    platform::gtk::stage_set_shell(stage, gtk_drawing_area_new());
    gtk_window_present(window);
    auto factory = std::make_unique<platform::gtk::TabFactory>(stage, window, [] { return 1.0; });
    auto [tx, rx] = util::make_channel<platform::PageEvent>();
    // The HTML is built once, when the handler is made, so building it adds nothing to a load's
    // time.
    test::LoopbackServer server(
        [page = page_html()](const test::HttpRequest& request) { return serve_page(request, page); }, 64);
    auto policy = shield_policy();

    // Loads the page once in a new tab and returns the milliseconds from navigate to the end of
    // the load, or -1 if that did not come within 60 seconds. Making the tab and dropping it both
    // lie outside the measured time.
    auto load_once = [&](bool shields, int round) -> double {
        platform::WebviewSpec s;
        s.label = "tab-" + std::to_string(round) + (shields ? "-on" : "-off");
        s.url = "about:blank";
        // Each side keeps its own data folder through all rounds, so what one side's loads leave
        // there is not found by the other's.
        s.data_folder = root / (shields ? "on" : "off");
        s.bounds = {0, 0, 1000, 700};
        if (shields) {
            webview_manager::shield_tab_spec(s, policy, "ws");
            s.content_rules_folder = root / "rules";
            s.init_scripts = {{address::canvas_noise_script(12345u), false}};
        }
        auto made = factory->create(s);
        if (!made) std::abort();
        (void)(*made)->install_page_events(platform::PageEventSink{"ws", s.label, tx});
        (void)(*made)->set_visible(true);
        spin_until([] { return false; }, 0.2);  // the rule list is in place
        // All tabs send into this one channel, so whatever is queued from the blank page or an
        // earlier tab is thrown away before the clock starts.
        while (rx.try_receive()) {
        }
        std::string url = server.url("/page?r=" + std::to_string(round));
        auto start = std::chrono::steady_clock::now();
        (void)(*made)->navigate(url);
        bool seen_url = false, finished = false;
        spin_until([&] {
            while (auto e = rx.try_receive()) {
                // A LoadFinished counts only after the address has become this round's URL, so a
                // late one from about:blank cannot end the measurement. The r= number makes the
                // URL differ from round to round.
                if (auto* u = std::get_if<platform::page::Url>(&e->body)) seen_url = u->url == url;
                if (std::holds_alternative<platform::page::LoadFinished>(e->body) && seen_url) finished = true;
            }
            return finished;
        });
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        made->reset();
        return finished ? ms : -1;
    };

    load_once(true, -1);  // warm-up: processes, caches, the compiled list
    load_once(false, -2);
    std::vector<double> on, off;
    // Alternating which goes first, so that neither gains from the other's warm-up.
    for (int r = 0; r < kRounds; ++r) {
        // Even rounds start with shields off, odd ones with shields on; of 41 rounds, 21 start
        // with off and 20 with on.
        if (r % 2) {
            on.push_back(load_once(true, r));
            off.push_back(load_once(false, r));
        } else {
            off.push_back(load_once(false, r));
            on.push_back(load_once(true, r));
        }
    }
    // Takes the list by value, because sorting would otherwise reorder the caller's times. The
    // list must not be empty.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double m_on = median(on), m_off = median(off);
    std::printf("page with %d sub-resources, %d rounds: shields off %.1f ms, on %.1f ms (median)\n", kSubresources,
                kRounds, m_off, m_on);
    std::printf("shields cost: %.3fx (goal: at most 1.1x)\n", m_on / m_off);
    // The factory was given the stage and the window, so it goes before they are destroyed.
    factory.reset();
    gtk_window_destroy(window);
    std::error_code ec;
    // With the error code a folder that cannot be removed does not throw; the results are already
    // printed by then.
    std::filesystem::remove_all(root, ec);
    return 0;
}

#else

int main() {
    std::puts("shields: skipped, this build has no desktop engine");
    return 0;
}

#endif
