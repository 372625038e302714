// The page-event pump on a state of 20 workspaces x 200 tabs: 100,000 mixed events
// (addresses, titles, loads, favicons, download progress, shield counts) through the
// real pump with its store writes, against the bare store writes of the same events.
// Goal: at least 100,000 events per second through the pump. The pump's run also
// carries the autosave's whole-state saves that its events wake, as in the program.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>

#include "../tests/store/temp_dir.hpp"
#include "address/url_acceptance.hpp"
#include "app/build_app.hpp"
#include "app/page_events/page_events.hpp"
#include "desktop/data_protection.hpp"
#include "headless/headless.hpp"
#include "store/history.hpp"
#include "store/store.hpp"
#include "util/channel.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

using namespace tarnix;
using namespace tarnix::platform;

namespace {

// Makes one repeatable list of events and runs it twice: through the app's pump, then through a
// plain loop of store calls, each on a database of its own. `ws_id` and `tab_id` tie the parts
// together, since the sample state, the events and the bare loop all derive their ids from them,
// and so the events name tabs that exist. Setting up the stores and the sample happens before each
// clock starts. The closing lines turn the two times into rates and a ratio.
constexpr int kWorkspaces = 20;
constexpr int kTabs = 200;
constexpr int kEvents = 100000;
constexpr double kGoal = 100000.0;

std::string ws_id(int w) { return fmt::format("ws_{:032x}", w); }
// The workspace fills the first 16 hex digits and the tab the last 16, so tab 5 of workspace 1 and
// tab 5 of workspace 2 differ.
std::string tab_id(int w, int t) { return fmt::format("tab_{:016x}{:016x}", w, t); }

state::AppState sample_state(state::AppState base) {
    // A copy, because the next line clears the list it comes from. Fields not set below keep the
    // values of the app's own first workspace; `at` throws if there is none.
    state::Workspace proto = base.workspaces.at(0);
    base.workspaces.clear();
    for (int w = 0; w < kWorkspaces; ++w) {
        state::Workspace ws = proto;
        ws.id = ws_id(w);
        ws.name = fmt::format("Workspace {}", w);
        ws.tabs.clear();
        for (int t = 0; t < kTabs; ++t) {
            state::Tab tab;
            tab.id = tab_id(w, t);
            tab.workspace_id = ws.id;
            tab.url = fmt::format("https://site{}.test/", t);
            tab.title = "Site";
            ws.tabs.push_back(std::move(tab));
        }
        ws.active_tab_id = ws.tabs.front().id;
        base.workspaces.push_back(std::move(ws));
    }
    base.active_workspace_id = ws_id(0);
    return base;
}

std::vector<PageEvent> mixed_events() {
    // The fixed seed makes each call return the same list, which `main` relies on when it builds
    // the events a second time.
    std::mt19937 rng(7);
    std::vector<PageEvent> out;
    out.reserve(kEvents + kWorkspaces);
    std::vector<std::int64_t> received(kWorkspaces, 0);
    // One download per workspace starts before the mix, so that each later progress report names a
    // download already announced.
    for (int w = 0; w < kWorkspaces; ++w)
        out.push_back({ws_id(w), tab_id(w, 0),
                       page::Download{download::Started{fmt::format("dl_{:032x}", w), "https://files.test/f.bin",
                                                        fmt::format("/tmp/f{}.bin", w), 1 << 30}}});
    for (int i = 0; i < kEvents; ++i) {
        int w = static_cast<int>(rng() % kWorkspaces);
        int t = static_cast<int>(rng() % kTabs);
        PageEvent e{ws_id(w), tab_id(w, t), page::LoadStarted{}};
        // Six kinds with equal chances, about 16,700 events each. Whether a load event is a start
        // or a finish depends on the parity of i, not on the generator.
        switch (rng() % 6) {
        case 0: e.body = page::Url{fmt::format("https://site{}.test/page{}", t, rng() % 50), false}; break;
        case 1: e.body = page::Title{fmt::format("Page {}", rng() % 1000)}; break;
        case 2: e.body = (i % 2) ? PageEventBody(page::LoadStarted{}) : PageEventBody(page::LoadFinished{true}); break;
        case 3: e.body = page::Favicon{"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"}; break;
        case 4:
            // A running total per workspace, so reports never go backwards: the 16th says
            // 1,048,576 bytes. Around 830 reports per workspace come to some 55 MB, well below the
            // 1 << 30 given as the size.
            received[w] += 65536;
            e.body = page::Download{download::Progress{fmt::format("dl_{:032x}", w), received[w], 1 << 30}};
            break;
        default: e.body = page::ShieldBlock{fmt::format("https://site{}.test/", t), ShieldKind::Script}; break;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The store writes the same events make, without the pump.
double bare_writes(const store::Store& store, const std::vector<PageEvent>& events) {
    // Every tab starts on its site's front page, as in `sample_state`.
    std::map<std::pair<std::string, std::string>, std::string> tab_urls;
    // Fills in all 4,000 tabs before the clock starts. Without this, `at` below would throw for a
    // title that arrives before its tab's first address.
    for (int w = 0; w < kWorkspaces; ++w)
        for (int t = 0; t < kTabs; ++t) tab_urls[{ws_id(w), tab_id(w, t)}] = fmt::format("https://site{}.test/", t);
    auto start = std::chrono::steady_clock::now();
    std::int64_t at = 1;
    // Just addresses and titles write here; the other kinds pass through the loop without a store
    // call. A title is filed under the address its tab shows at that moment, which is why an
    // address event updates `tab_urls`. `++at` gives the visits the times 2, 3, 4 and so on.
    for (const auto& e : events) {
        if (const auto* u = std::get_if<page::Url>(&e.body)) {
            tab_urls[{e.workspace_id, e.tab_id}] = u->url;
            if (!store::record_visit(store, e.workspace_id, u->url, "", ++at)) throw std::runtime_error("visit");
        } else if (const auto* t = std::get_if<page::Title>(&e.body)) {
            if (!store::update_visit_title(store, e.workspace_id, tab_urls.at({e.workspace_id, e.tab_id}), t->title))
                throw std::runtime_error("title");
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    log::init("warn", false);
    testing::TempDir pump_dir;
    testing::TempDir bare_dir;
    auto events = mixed_events();

    // Declared outside the block so that the app, its runtime and its database go out of scope
    // before the bare run begins.
    double pump_seconds = 0;
    {
        auto db = store::open_store(pump_dir.path() / "tarnix.db");
        if (!db) throw std::runtime_error(db.error().display());
        auto engine = headless::HeadlessPlatform::create();
        util::Runtime runtime{2, 1};
        auto built = app::build_browser_app(
            {engine, nullptr, *db, std::make_shared<desktop::TestDataProtection>(), pump_dir.path() / "profiles"}, runtime);
        if (!built) throw std::runtime_error(built.error().display());
        auto app = built->app;
        {
            // `sample_state` takes its argument by value, so the old state is not read while it is
            // being overwritten. The lock ends with this block, before the save.
            auto s = app::lock_state(*app);
            *s = sample_state(*s);
        }
        // Saving here keeps the first write of the 4,000 sample tabs out of the pump's time.
        if (auto r = app::save_state(*app); !r) throw std::runtime_error(r.error().display());

        auto [sender, receiver] = util::make_channel<PageEvent>();
        // The whole list is queued before the pump starts, so the clock measures draining, not
        // sending. Moving the sender into `gone` then destroys it, which is the one sign given
        // here that no more events will come; `get` below waits until the pump returns.
        for (auto& e : events) sender.send(std::move(e));
        { auto gone = std::move(sender); }
        auto start = std::chrono::steady_clock::now();
        auto done = asio::co_spawn(runtime.executor(),
                                   app::run_page_event_pump(app, std::move(receiver), runtime.executor()),
                                   asio::use_future);
        done.get();
        pump_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        runtime.shutdown();
        engine->end_loop();
    }
    // The events were moved into the channel, so the list is made afresh, with the same contents.
    events = mixed_events();
    double bare_seconds = 0;
    {
        auto db = store::open_store(bare_dir.path() / "tarnix.db");
        if (!db) throw std::runtime_error(db.error().display());
        // The visits' workspaces need rows of their own; the bare loop writes them directly.
        {
            auto c = db->connection();
            if (!c) throw std::runtime_error(c.error().display());
            for (int w = 0; w < kWorkspaces; ++w) {
                auto s = (*c)->prepare(
                    "INSERT INTO profiles (id, name, accent_color, created_at) VALUES (?, ?, '#000', '')");
                if (!s || !s->bind_all(ws_id(w), ws_id(w)) || !s->run()) throw std::runtime_error("profile row");
            }
        }
        bare_seconds = bare_writes(*db, events);
    }
    // The count is 100,020, as it includes the 20 download starts. Both rates divide this same
    // number, though the bare loop writes for about a third of the events. A pump time of 0.8 s
    // would print 125,025 events/s.
    const double n = static_cast<double>(events.size());
    std::printf("page events: %d mixed events on %d workspaces x %d tabs\n", static_cast<int>(n), kWorkspaces, kTabs);
    std::printf("  pump with store writes: %10.0f events/s (%.3f s)  goal: at least %.0f/s\n", n / pump_seconds,
                pump_seconds, kGoal);
    std::printf("  bare store writes     : %10.0f events/s (%.3f s)\n", n / bare_seconds, bare_seconds);
    std::printf("  pump / bare time      : %.2f\n", pump_seconds / bare_seconds);
    return 0;
}
