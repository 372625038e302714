// Reading 5,000 tabs from one JSON array text: our record reader against the
// library's parse of the same text into a value tree (which still would have to
// be read into records).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/tab.hpp"

using namespace tarnix::state;

namespace {

// Compares from_text, which fills Tab records, with nlohmann::json::parse on the same text. The
// text is made once by writing 5000 generated tabs with to_text, and both benchmarks fetch it
// before their loop, so making it is not timed. RatioReporter keeps each benchmark's time by name,
// and main looks the two up to print the ratio.
const std::string& tabs_text() {
    static const std::string text = [] {
        std::vector<Tab> tabs;
        for (int i = 0; i < 5000; ++i) {
            Tab t;
            // Only 16 different ids occur: i = 10 and i = 26 both give 32 times the letter a.
            t.id = "tab_" + std::string(32, "0123456789abcdef"[i % 16]);
            t.workspace_id = "ws_3f2a9c1e7b5d4f6a8c0e2b4d6f8a0c1e";
            t.url = "https://www.example.com/articles/" + std::to_string(i) + "?ref=home&page=2";
            t.title = "Example article number " + std::to_string(i) + " \u2014 Example News";
            if (i % 3 == 0) t.favicon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAA";
            t.loading = i % 7 == 0;
            t.pinned = i % 11 == 0;
            t.asleep = i % 2 == 0;
            if (i % 4 == 0) t.group_id = "grp_0c1e3f2a9c1e7b5d4f6a8c0e2b4d6f8a";
            t.can_go_back = true;
            t.last_active_at = 1767139200000 + i;
            tabs.push_back(std::move(t));
        }
        return to_text(tabs);
    }();
    return text;
}

void BM_OurReader(benchmark::State& state) {
    const auto& text = tabs_text();
    for (auto _ : state) {
        auto tabs = from_text<std::vector<Tab>>(text);
        // The number has to match the loop in tabs_text. A failed or short read is reported as an
        // error.
        if (!tabs || tabs->size() != 5000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tabs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OurReader)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
    const auto& text = tabs_text();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    // Aggregate rows such as the mean are not stored, and the base class still prints the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // For a benchmark that was filtered out, operator[] inserts 0, which the test below takes as
    // missing.
    const double ours = reporter.times["BM_OurReader"];
    const double theirs = reporter.times["BM_NlohmannParse"];
    if (ours > 0 && theirs > 0) {
        // Above 1 means the record reader is faster: 3 ms against 6 ms prints 2.00x.
        std::printf("5000 tabs, %zu bytes: our reader %.3f ms, nlohmann::json::parse %.3f ms, ratio %.2fx (goal >= 1.00x)\n",
                    tabs_text().size(), ours, theirs, theirs / ours);
    }
    benchmark::Shutdown();
    return 0;
}
