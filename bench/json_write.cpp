// Writing 50 workspaces of 100 tabs as text: the field-table writer straight into
// a buffer against building the same document as nlohmann::ordered_json and
// dumping it (the route every state publication would otherwise take).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/workspace.hpp"

using namespace tarnix::state;
using nlohmann::ordered_json;

namespace {

// Builds one fixed set of workspaces, turns it into JSON text by two routes and times each.
// `workspace_document` and `tab_document` make the ordered_json side, `to_text` the other. The
// texts are compared byte for byte, so the functions here must add their keys in the order
// `to_text` writes them. `main` makes that comparison first and returns 1 on a difference; then it
// runs the benchmarks through a reporter that keeps their times for the closing ratio.
const std::vector<Workspace>& workspaces() {
    // Built on the first call, which `main` makes for its check, so the cost stays out of both
    // timed loops.
    static const std::vector<Workspace> list = [] {
        std::vector<Workspace> out;
        for (int w = 0; w < 50; ++w) {
            Workspace ws;
            // Repeats one digit 32 times: w = 17 gives "ws_" and 32 ones. Ids therefore recur
            // every 16 workspaces.
            ws.id = "ws_" + std::string(32, "0123456789abcdef"[w % 16]);
            ws.name = "Workspace " + std::to_string(w);
            ws.color = "#7c5cff";
            ws.icon = "briefcase";
            ws.partition = "persist:" + ws.id;
            ws.fingerprint = Fingerprint{};
            ws.split_ratio = 0.5;
            ws.created_at = 1767139200000 + w;
            ws.extra["siteShields"] = nlohmann::json::array();
            for (int i = 0; i < 100; ++i) {
                Tab t;
                t.id = "tab_" + std::string(32, "fedcba9876543210"[i % 16]);
                t.workspace_id = ws.id;
                t.url = "https://www.example.com/articles/" + std::to_string(i) + "?ref=home";
                t.title = "Example article " + std::to_string(i) + " \u2014 News";
                if (i % 3 == 0) t.favicon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQ";
                t.asleep = i % 2 == 0;
                t.last_active_at = 1767139200000 + i;
                ws.tabs.push_back(std::move(t));
            }
            ws.active_tab_id = ws.tabs.front().id;
            out.push_back(std::move(ws));
        }
        return out;
    }();
    return list;
}

// An empty optional becomes null, so its key stays in the document.
ordered_json optional_text(const std::optional<std::string>& s) { return s ? ordered_json(*s) : ordered_json(); }

ordered_json tab_document(const Tab& t) {
    ordered_json j;
    j["id"] = t.id;
    j["workspaceId"] = t.workspace_id;
    j["url"] = t.url;
    j["title"] = t.title;
    j["favicon"] = optional_text(t.favicon);
    j["loading"] = t.loading;
    j["pinned"] = t.pinned;
    j["muted"] = t.muted;
    j["asleep"] = t.asleep;
    j["groupId"] = optional_text(t.group_id);
    j["canGoBack"] = t.can_go_back;
    j["canGoForward"] = t.can_go_forward;
    j["lastActiveAt"] = t.last_active_at;
    return j;
}

ordered_json workspace_document(const Workspace& ws) {
    ordered_json j;
    j["id"] = ws.id;
    j["name"] = ws.name;
    j["color"] = ws.color;
    j["icon"] = ws.icon;
    j["partition"] = ws.partition;
    j["muted"] = ws.muted;
    j["incognito"] = ws.incognito;
    j["timezone"] = optional_text(ws.timezone);
    j["locale"] = optional_text(ws.locale);
    j["fingerprint"] = ws.fingerprint ? ordered_json{{"blockWebRTC", ws.fingerprint->block_web_rtc},
                                                     {"canvasNoise", ws.fingerprint->canvas_noise}}
                                      : ordered_json();
    // Constants, like the groups, linked profile and archived tabs below: the samples set none of
    // these. A sample that did would need its values written here for the texts to match.
    j["proxy"] = nullptr;
    j["proxyStatus"] = nullptr;
    j["pinnedAppUrls"] = ws.pinned_app_urls;
    j["activeTabId"] = optional_text(ws.active_tab_id);
    j["focusedTabId"] = optional_text(ws.focused_tab_id);
    j["splitTabId"] = optional_text(ws.split_tab_id);
    j["splitRatio"] = ws.split_ratio ? ordered_json(*ws.split_ratio) : ordered_json();
    // ordered_json holds an object's members in a vector, so adding a key may move them. This
    // reference must be finished with before `groups` is added.
    auto& tabs = j["tabs"] = ordered_json::array();
    for (const auto& t : ws.tabs) tabs.push_back(tab_document(t));
    j["groups"] = ordered_json::array();
    j["createdAt"] = ws.created_at;
    j["linkedProfile"] = nullptr;
    j["archivedTabs"] = ordered_json::array();
    // The value goes through text to become an ordered_json. Extras land after the fixed keys,
    // except that one sharing a fixed key's name would replace its value in place.
    for (const auto& [k, v] : ws.extra) j[k] = ordered_json::parse(v.dump());
    return j;
}

void BM_FieldTableWriter(benchmark::State& state) {
    const auto& list = workspaces();
    std::string out;
    for (auto _ : state) {
        out.clear();
        to_text(list, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_FieldTableWriter)->Unit(benchmark::kMillisecond);

// The tree and its text are built and freed in each round, inside the timed stretch; `size`
// outlives them for the byte count.
void BM_OrderedJsonDump(benchmark::State& state) {
    const auto& list = workspaces();
    std::size_t size = 0;
    for (auto _ : state) {
        ordered_json doc = ordered_json::array();
        for (const auto& ws : list) doc.push_back(workspace_document(ws));
        auto text = doc.dump();
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OrderedJsonDump)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // In milliseconds, as both benchmarks set that unit. Aggregate rows such as means are skipped,
    // and a repeated run overwrites the earlier time under its name.
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The two routes must give the same text, or the comparison means nothing.
    ordered_json doc = ordered_json::array();
    for (const auto& ws : workspaces()) doc.push_back(workspace_document(ws));
    if (doc.dump() != to_text(workspaces())) {
        std::fprintf(stderr, "the two writers disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // `[]` yields 0 for a benchmark that a filter left out, and the test below then drops the
    // ratio. With 2 ms against 9 ms it prints 4.50x.
    const double ours = reporter.times["BM_FieldTableWriter"];
    const double theirs = reporter.times["BM_OrderedJsonDump"];
    if (ours > 0 && theirs > 0)
        std::printf("50 workspaces x 100 tabs: field-table writer %.3f ms, ordered_json build+dump %.3f ms, ratio %.2fx\n",
                    ours, theirs, theirs / ours);
    benchmark::Shutdown();
    return 0;
}
