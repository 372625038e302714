// One state-changing call with its publication, on 20 workspaces x 200 tabs:
// lock, activate a tab, unlock, then publish (snapshot under the lock, text
// form, page policy rebuilt and compared, "tb:state" posted, autosave woken).
// The goal: the whole call costs at most 1.5 times writing the state's text
// form alone, so publication adds no hidden copies.
//
// The event goes to a window label the engine does not have: the call's side
// is measured, not the headless engine parsing the text back on its thread.

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <string>

#include "app/publication/publish.hpp"
#include "headless/headless.hpp"
#include "state/app_state.hpp"
#include "state/settings.hpp"
#include "state/state_ops.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

constexpr int workspace_count = 20;
constexpr int tabs_per_workspace = 200;

state::AppState make_state() {
    state::AppState s;
    s.settings = state::default_settings();
    const std::string favicon = "data:image/png;base64," + std::string(120, 'Q');
    for (int w = 0; w < workspace_count; ++w) {
        state::Workspace ws;
        ws.id = "ws_" + std::to_string(1000 + w) + std::string(28, 'a');
        ws.name = "Workspace " + std::to_string(w);
        ws.color = "#7c5cff";
        ws.icon = "briefcase";
        ws.partition = "persist:" + ws.id;
        ws.fingerprint = state::Fingerprint{};
        ws.extra["siteShields"] = json::array({{{"origin", "https://a.example"}, {"rules", {{"blockScripts", true}}}}});
        ws.extra["shieldDefaults"] = {{"httpsUpgrade", true}};
        for (int t = 0; t < tabs_per_workspace; ++t) {
            state::Tab tab;
            tab.id = "tab_" + std::to_string(w) + "_" + std::to_string(t) + std::string(24, 'b');
            tab.workspace_id = ws.id;
            tab.url = "https://site" + std::to_string(t) + ".example/articles/" + std::to_string(t * 7919);
            tab.title = "An article about \"things\" number " + std::to_string(t);
            tab.favicon = favicon;
            tab.last_active_at = 1767225600000 + t;
            ws.tabs.push_back(std::move(tab));
        }
        ws.active_tab_id = ws.tabs.front().id;
        s.workspaces.push_back(std::move(ws));
    }
    s.active_workspace_id = s.workspaces.front().id;
    for (int b = 0; b < 5; ++b) {
        state::Boost boost;
        boost.id = "boost_" + std::to_string(b);
        boost.origin = "https://b" + std::to_string(b) + ".example";
        boost.css = "body { font-size: 18px; }";
        boost.enabled = b % 2 == 0;
        s.boosts.push_back(std::move(boost));
    }
    return s;
}

void BM_SerializeStateText(benchmark::State& bench) {
    const auto s = make_state();
    for (auto _ : bench) {
        std::string text;
        state::app_state_to_json_text(s, text);
        benchmark::DoNotOptimize(text.data());
    }
    bench.counters["bytes"] = [&] {
        std::string text;
        state::app_state_to_json_text(s, text);
        return static_cast<double>(text.size());
    }();
}
BENCHMARK(BM_SerializeStateText)->Unit(benchmark::kMillisecond);

void BM_ActivateTabAndPublish(benchmark::State& bench) {
    auto engine = platform::headless::HeadlessPlatform::create();
    util::Notify autosave;
    app::PublishTargets targets{platform::WindowHandle(engine, "bench-elsewhere"),
                                std::make_shared<address::PagePolicyLock>(), &autosave, {}};
    std::mutex mutex;
    state::AppState live = make_state();

    // Alternate between two tabs of two workspaces, so every call changes the state.
    const std::string ws_a = live.workspaces[3].id, tab_a = live.workspaces[3].tabs[17].id;
    const std::string ws_b = live.workspaces[11].id, tab_b = live.workspaces[11].tabs[150].id;
    bool flip = false;
    // The text form alone is timed beside each call, on the same state, so that
    // the ratio holds on a busy machine too.
    double call_seconds = 0;
    double text_seconds = 0;
    for (auto _ : bench) {
        auto t0 = std::chrono::steady_clock::now();
        state::AppState snapshot;
        {
            std::lock_guard lock(mutex);
            auto r = state::activate_tab_in_state(live, flip ? ws_a : ws_b, flip ? tab_a : tab_b, true);
            benchmark::DoNotOptimize(r);
        }
        {
            std::lock_guard lock(mutex);
            snapshot = live;
        }
        app::publish_state_snapshot(targets, snapshot);
        auto t1 = std::chrono::steady_clock::now();
        flip = !flip;

        bench.PauseTiming();
        auto t2 = std::chrono::steady_clock::now();
        std::string text;
        state::app_state_to_json_text(snapshot, text);
        benchmark::DoNotOptimize(text.data());
        auto t3 = std::chrono::steady_clock::now();
        bench.ResumeTiming();
        call_seconds += std::chrono::duration<double>(t1 - t0).count();
        text_seconds += std::chrono::duration<double>(t3 - t2).count();
    }
    bench.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
    bench.counters["ratio_to_text"] = text_seconds > 0 ? call_seconds / text_seconds : 0;
    engine->end_loop();
}
BENCHMARK(BM_ActivateTabAndPublish)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
