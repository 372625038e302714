// The "tb:state" payload: the whole state as compact text in field order.
// Compares writing it straight into a buffer with building the same document
// as nlohmann::ordered_json and dumping it, and prints the ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "state/app_state.hpp"
#include "state/settings.hpp"

using nlohmann::json;
using nlohmann::ordered_json;
using namespace tarnix::state;

namespace {

// Builds one large, fixed AppState and times two ways of turning it into text:
// app_state_to_json_text writing into a reused buffer, and library_text, which builds an
// ordered_json tree through the ordered() overloads and dumps it. Both benchmarks take their input
// from state(), which makes the fixture once and ends the program if the two texts differ. The
// order of keys in the ordered() functions therefore has to follow the direct writer.
// RatioReporter passes results on to the console and keeps the times from which main prints the
// ratio.
constexpr int workspace_count = 50;
constexpr int tabs_per_workspace = 100;

// The values are fixed, so each run of the program measures the same text. Some optional fields
// are filled by the remainder of an index, which puts both their present and their null form into
// the document: the timezone is set for workspaces 0, 3, 6 and so on, the proxy for 0, 5, 10 and
// so on.
AppState make_state() {
    AppState s;
    s.settings = default_settings();
    s.settings["userExtensions"] = json::array({{{"storeId", "abcdefghijklmnopabcdefghijklmnop"}, {"path", "/x"}}});
    const std::string favicon = "data:image/png;base64," + std::string(160, 'Q');
    for (int w = 0; w < workspace_count; ++w) {
        Workspace ws;
        ws.id = "ws_" + std::to_string(100000 + w) + std::string(26, 'a');
        // The quotation marks here, the long dash in the tab titles and the newline in the boost
        // css bring escapes and multi-byte characters into the text, so the two routes have to
        // agree on those too.
        ws.name = "Workspace \"" + std::to_string(w) + "\"";
        ws.color = "#7c5cff";
        ws.icon = "briefcase";
        ws.partition = "persist:" + ws.id;
        ws.timezone = w % 3 == 0 ? std::optional<std::string>("Europe/Berlin") : std::nullopt;
        ws.fingerprint = Fingerprint{};
        if (w % 5 == 0) {
            ProxyConfig p;
            p.protocol = "socks5";
            p.host = "proxy.example.net";
            p.port = 1080;
            p.username = "user";
            p.password = "secret";
            ws.proxy = p;
            ProxyStatus st;
            st.timezone_detected = "Europe/Berlin";
            st.health_errors = 1;
            st.updated_at = 1'700'000'000'000;
            ws.proxy_status = st;
        }
        ws.pinned_app_urls = {"https://mail.example.com/", "https://calendar.example.com/"};
        ws.split_ratio = 0.5;
        ws.created_at = 1'700'000'000'000 + w;
        for (int g = 0; g < 3; ++g) {
            TabGroup group;
            group.id = "grp_" + std::to_string(g) + std::string(31, 'b');
            group.workspace_id = ws.id;
            group.name = "Group " + std::to_string(g);
            group.color = "#33aa77";
            ws.groups.push_back(group);
        }
        for (int t = 0; t < tabs_per_workspace; ++t) {
            Tab tab;
            // Ids stay distinct across workspaces as long as a workspace has at most 1000 tabs:
            // workspace 2, tab 7 gives 2007.
            tab.id = "tab_" + std::to_string(w * 1000 + t) + std::string(24, 'c');
            tab.workspace_id = ws.id;
            tab.url = "https://www.example.com/articles/" + std::to_string(t) + "?ref=home&page=2";
            tab.title = "An article title with some words — number " + std::to_string(t);
            if (t % 2 == 0) tab.favicon = favicon;
            tab.pinned = t < 2;
            tab.asleep = t % 7 == 0;
            // Reads ws.groups, so the groups have to be pushed before this loop. Tabs 0, 4, 8 and
            // 12 go to groups 0, 1, 2 and 0; the tabs between them have no group.
            if (t % 4 == 0) tab.group_id = ws.groups[static_cast<std::size_t>(t % 3)].id;
            tab.can_go_back = t % 3 == 0;
            tab.last_active_at = 1'700'000'000'000 + t;
            ws.tabs.push_back(tab);
        }
        // The index is not checked, so this needs at least six tabs per workspace; workspaces[3]
        // below needs at least four workspaces in the same way.
        ws.active_tab_id = ws.tabs[5].id;
        ws.focused_tab_id = ws.active_tab_id;
        for (int a = 0; a < 5; ++a) {
            ArchivedTab at;
            at.id = "tab_archived" + std::to_string(a);
            at.url = "https://old.example.org/" + std::to_string(a);
            at.title = "Old page";
            at.archived_at = 1'690'000'000'000;
            ws.archived_tabs.push_back(at);
        }
        ws.extra["avatar"] = nullptr;
        ws.extra["siteShields"] = json::array({{{"origin", "https://ads.example"}, {"rules", {{"blockScripts", true}}}}});
        ws.extra["shieldDefaults"] = {{"blockMedia", false}};
        s.workspaces.push_back(std::move(ws));
    }
    s.active_workspace_id = s.workspaces[3].id;
    for (int b = 0; b < 5; ++b) {
        Boost boost;
        boost.id = "boost_" + std::to_string(b);
        boost.origin = "https://news.example.com";
        boost.label = "Dark mode";
        boost.css = "body { background: #111; color: #eee; }\n";
        boost.js = "console.log('hi');";
        boost.shortcuts = {BoostShortcut{"Ctrl+K", "focus", "input[type=search]"}};
        boost.enabled = true;
        boost.created_at = 1'700'000'000'000;
        s.boosts.push_back(boost);
    }
    return s;
}

// ---- the library route: the same document as an ordered_json tree

ordered_json ordered(const Tab& t);
ordered_json ordered(const TabGroup& g);
ordered_json ordered(const ArchivedTab& a);
// Workspace, BoostShortcut and Boost have their bodies below list(), whose call ordered(x) sees
// only overloads declared above it. Argument-dependent lookup does not help, since it searches the
// namespace of the state types and not this unnamed one.
ordered_json ordered(const Workspace& w);
ordered_json ordered(const BoostShortcut& s);
ordered_json ordered(const Boost& b);

// Copies a json value into an ordered_json one by recursion, because the two are different types.
// A json object iterates its keys in sorted order, so settings come out alphabetically, while the
// records below keep the order in which their keys are written.
ordered_json ordered(const json& v) {
    switch (v.type()) {
    case json::value_t::object: {
        ordered_json o = ordered_json::object();
        for (const auto& [k, x] : v.items()) o[k] = ordered(x);
        return o;
    }
    case json::value_t::array: {
        ordered_json a = ordered_json::array();
        for (const auto& x : v) a.push_back(ordered(x));
        return a;
    }
    case json::value_t::string: return v.get_ref<const std::string&>();
    case json::value_t::boolean: return v.get<bool>();
    // The three number kinds are kept apart so that each prints as it would from the source: a
    // float 1.0 stays 1.0 and does not become 1, and large unsigned values do not turn negative.
    case json::value_t::number_integer: return v.get<std::int64_t>();
    case json::value_t::number_unsigned: return v.get<std::uint64_t>();
    case json::value_t::number_float: return v.get<double>();
    default: return nullptr;
    }
}

// An empty optional becomes an explicit null, so the key stays in the document.
template <class T>
ordered_json opt(const std::optional<T>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

ordered_json ordered(const Tab& t) {
    // A braced list becomes an object only because each inner list is a pair that starts with a
    // string; one entry of another shape would turn the whole value into an array. The order of
    // the pairs is the order in the text.
    return ordered_json{{"id", t.id},
                        {"workspaceId", t.workspace_id},
                        {"url", t.url},
                        {"title", t.title},
                        {"favicon", opt(t.favicon)},
                        {"loading", t.loading},
                        {"pinned", t.pinned},
                        {"muted", t.muted},
                        {"asleep", t.asleep},
                        {"groupId", opt(t.group_id)},
                        {"canGoBack", t.can_go_back},
                        {"canGoForward", t.can_go_forward},
                        {"lastActiveAt", t.last_active_at}};
}

ordered_json ordered(const TabGroup& g) {
    return ordered_json{{"id", g.id},
                        {"workspaceId", g.workspace_id},
                        {"name", g.name},
                        {"color", g.color},
                        {"collapsed", g.collapsed}};
}

ordered_json ordered(const ArchivedTab& a) {
    return ordered_json{{"id", a.id},          {"url", a.url},     {"title", a.title},
                        {"favicon", opt(a.favicon)}, {"groupId", opt(a.group_id)}, {"muted", a.muted},
                        {"archivedAt", a.archived_at}};
}

ordered_json ordered(const ProxyConfig& p) {
    ordered_json o{{"protocol", p.protocol},
                   {"host", p.host},
                   {"port", p.port},
                   {"username", p.username},
                   {"password", p.password}};
    // Unlike the fields that go through opt(), these two keys are left out when they have no
    // value.
    if (p.timezone_manual) o["timezoneManual"] = *p.timezone_manual;
    if (p.timezone) o["timezone"] = *p.timezone;
    return o;
}

ordered_json ordered(const ProxyStatus& s) {
    return ordered_json{{"timezoneDetected", opt(s.timezone_detected)},
                        {"overrideApplied", s.override_applied},
                        {"healthErrors", s.health_errors},
                        {"lastError", opt(s.last_error)},
                        {"updatedAt", s.updated_at},
                        {"connectionIp", opt(s.connection_ip)},
                        {"connectionLocal", s.connection_local},
                        {"countryDetected", opt(s.country_detected)},
                        {"cityDetected", opt(s.city_detected)}};
}

template <class T>
ordered_json list(const std::vector<T>& items) {
    // Starting from an array and not from a default value matters for an empty vector, which has
    // to print as [] and not as null.
    ordered_json a = ordered_json::array();
    for (const auto& x : items) a.push_back(ordered(x));
    return a;
}

ordered_json ordered(const Workspace& w) {
    ordered_json o = ordered_json::object();
    o["id"] = w.id;
    o["name"] = w.name;
    o["color"] = w.color;
    o["icon"] = w.icon;
    o["partition"] = w.partition;
    o["muted"] = w.muted;
    o["incognito"] = w.incognito;
    o["timezone"] = opt(w.timezone);
    o["locale"] = opt(w.locale);
    // Both branches of the conditional need the same type, hence the explicit ordered_json around
    // the null.
    o["fingerprint"] = w.fingerprint ? ordered_json{{"blockWebRTC", w.fingerprint->block_web_rtc},
                                                    {"canvasNoise", w.fingerprint->canvas_noise}}
                                     : ordered_json(nullptr);
    o["proxy"] = w.proxy ? ordered(*w.proxy) : ordered_json(nullptr);
    o["proxyStatus"] = w.proxy_status ? ordered(*w.proxy_status) : ordered_json(nullptr);
    o["pinnedAppUrls"] = w.pinned_app_urls;
    o["activeTabId"] = opt(w.active_tab_id);
    o["focusedTabId"] = opt(w.focused_tab_id);
    o["splitTabId"] = opt(w.split_tab_id);
    o["splitRatio"] = opt(w.split_ratio);
    o["tabs"] = list(w.tabs);
    o["groups"] = list(w.groups);
    o["createdAt"] = w.created_at;
    o["linkedProfile"] = w.linked_profile ? ordered(*w.linked_profile) : ordered_json(nullptr);
    o["archivedTabs"] = list(w.archived_tabs);
    // Extra keys go on the same level as the workspace's own fields and after them. A key that
    // already exists would have its value replaced at its old position, since operator[] looks for
    // the key before it appends.
    for (const auto& [k, v] : w.extra) o[k] = ordered(v);
    return o;
}

ordered_json ordered(const BoostShortcut& s) {
    return ordered_json{{"keys", s.keys}, {"action", s.action}, {"value", s.value}};
}

ordered_json ordered(const Boost& b) {
    return ordered_json{{"id", b.id},         {"origin", b.origin}, {"label", b.label},
                        {"css", b.css},       {"js", b.js},         {"shortcuts", list(b.shortcuts)},
                        {"enabled", b.enabled}, {"createdAt", b.created_at}};
}

std::string library_text(const AppState& s) {
    ordered_json doc = ordered_json::object();
    doc["workspaces"] = list(s.workspaces);
    doc["activeWorkspaceId"] = opt(s.active_workspace_id);
    doc["settings"] = ordered(s.settings);
    doc["boosts"] = list(s.boosts);
    // An indent of -1 gives compact text, and false leaves characters outside ASCII as UTF-8. With
    // the replace handler, invalid UTF-8 becomes the replacement character where the default
    // handler would throw.
    return doc.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The fixture is built and checked on the first call. Both benchmarks call this before their
// timing loop, so neither the building nor the check counts in the measured time.
const AppState& state() {
    static const AppState s = [] {
        AppState made = make_state();
        // Both routes must produce the same bytes, or the comparison means nothing.
        std::string direct;
        app_state_to_json_text(made, direct);
        if (direct != library_text(made)) {
            std::fprintf(stderr, "the two routes disagree; not measuring\n");
            std::exit(1);
        }
        return made;
    }();
    return s;
}

void BM_TextFormIntoBuffer(benchmark::State& st) {
    const AppState& s = state();
    std::string out;
    for (auto _ : st) {
        // Clearing normally keeps the string's capacity, so after the first pass the buffer no
        // longer has to grow. The other benchmark makes a new tree and a new string in each pass.
        out.clear();
        app_state_to_json_text(s, out);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * out.size()));
}
// The unit is more than display: GetAdjustedRealTime returns the time in it, and main prints the
// stored figures as milliseconds.
BENCHMARK(BM_TextFormIntoBuffer)->Unit(benchmark::kMillisecond);

void BM_OrderedJsonDump(benchmark::State& st) {
    const AppState& s = state();
    std::size_t size = 0;
    for (auto _ : st) {
        std::string out = library_text(s);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * size));
}
BENCHMARK(BM_OrderedJsonDump)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only iteration runs are stored, so the mean and median rows of a repeated benchmark do not
    // overwrite them; with repetitions, the last one remains. The call to the base class is what
    // prints the usual table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv, so whatever is left is an unknown argument.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto direct = reporter.times.find("BM_TextFormIntoBuffer");
    const auto library = reporter.times.find("BM_OrderedJsonDump");
    // A benchmark filter can leave either entry out, and the ratio divides by the direct time.
    // With 2 ms direct and 7 ms for the library, the line says 3.50x. The goal is only printed;
    // the exit code does not depend on it.
    if (direct != reporter.times.end() && library != reporter.times.end() && direct->second > 0) {
        std::printf("state of %d workspaces x %d tabs: text form %.3f ms, ordered_json + dump %.3f ms, %.2fx faster "
                    "(goal: at least 3x)\n",
                    workspace_count, tabs_per_workspace, direct->second, library->second,
                    library->second / direct->second);
    }
    benchmark::Shutdown();
    return 0;
}
