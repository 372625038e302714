// Parsing and serializing URLs with our parser and, in the same run, with ada (the
// C++ parser inside Node, built from its folder when present) and Node's `new URL()`:
// 10,000 realistic web addresses (mostly ASCII https with paths and queries) and
// 10,000 varied ones. Prints the rates and the ratios; the goal is ada's rate or more.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

#ifdef TARNIX_HAVE_ADA
#include "ada.h"
#endif

using tarnix::url::Url;

namespace {

// The length of both lists, and so the number of URLs in one pass of any parser here.
constexpr std::size_t url_count = 10000;

template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
    // Both ends of the distribution are included, hence size() - 1. The list must not be empty, as
    // 0 - 1 would wrap around to a huge index. The result refers into v and lives only as long as
    // v does.
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
}

std::vector<std::string> make_urls() {
    // A fixed seed gives the same list on every run of one build. Each draw moves the generator
    // on, so adding or moving one changes all the URLs after it.
    std::mt19937 rng(20261231);
    // Draws 0 to 99, so chance(12) holds for the 12 values 0 to 11, which is 12 percent.
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    const std::vector<std::string> ascii = {"example.com", "www.example.org", "sub.domain.example.co.uk", "EXAMPLE.NET",
                                            "a-b.c-d.example", "news.ycombinator.com", "mail.google.com", "localhost",
                                            "cdn.jsdelivr.net", "api.github.com", "static.Example.COM.", "x.y.z.w.test"};
    const std::vector<std::string> idn = {"bücher.example", "münchen.de", "例え.jp", "пример.рф", "faß.de",
                                          "xn--bcher-kva.example", "ÉCOLE.fr", "δοκιμή.gr", "日本語.jp", "straße.de",
                                          "www.bücher.example", "xn--p1ai"};
    const std::vector<std::string> ipv4 = {"127.0.0.1", "2130706433", "0x7f.1", "0300.0250.1.1", "192.168.001.1",
                                           "10.1", "0x7F.0.0.1", "255.255.255.255", "192.168.1.1.", "8.8.8.8"};
    const std::vector<std::string> ipv6 = {"[::1]", "[2001:db8::1]", "[2001:0db8:0000:0000:0000:ff00:0042:8329]",
                                           "[::ffff:192.168.1.1]", "[fe80::1:2:3:4]", "[0:0:0:0:0:0:0:0]"};
    // Dot segments, also in their %2e form, make the parser shorten the path: /a/./b/../c becomes
    // /a/c, and /a/b/../../.. becomes /.
    const std::vector<std::string> paths = {"/", "/a/b/c", "/a/./b/../c", "/%2e%2E/x", "/a/b/../../..", "/foo bar/baz",
                                            "/ünï/códe", "/a//b", "/index.html", "/path/to/resource.json", "\\back\\slash",
                                            "/x/%2e/y", "", "/docs/./guide/../api/v1/users", "/search"};
    // Repeated empty strings act as weights, here and in the next lists: pick leaves the query out
    // in 2 of 10 cases, the fragment in 3 of 6 and the user part in 6 of 8.
    const std::vector<std::string> queries = {"", "", "?q=1", "?a=b&c=d", "?q=hello world", "?q=ü", "?x='y'",
                                              "?utm_source=news&utm_medium=email", "?", "?a=%41"};
    const std::vector<std::string> fragments = {"", "", "", "#top", "#a b", "#section-2"};
    // The default ports test that a port is dropped only for its own scheme: :80 goes from an http
    // URL but stays on an https one. Leading zeros are allowed, so :0065535 is 65535.
    const std::vector<std::string> ports = {"", "", "", ":80", ":443", ":8080", ":3000", ":0065535"};
    const std::vector<std::string> userinfo = {"", "", "", "", "", "", "user@", "user:pa ss@"};
    // Whole addresses that the pieces below cannot form, mostly of other schemes. The last three
    // must fail to parse: a space in the host, an unclosed bracket and a port above 65535. The
    // failure path is thus timed too.
    const std::vector<std::string> others = {
        "mailto:someone@example.com", "data:text/plain,hello world", "view-source:https://example.com/",
        "chrome-extension://abcdefghijklmnopabcdefghijklmnop/popup.html", "sc://Opaque.Host/p/./q?x#y",
        "about:blank", "javascript:void(0)", "blob:https://example.com/uuid", "tel:+15551234",
        "file:///C:/Users/x/../doc.txt", "file://host/share/x", "file:///home/u/./a", "urn:isbn:0451450523",
        "http://exa mple.com/", "http://[::1/", "https://example.com:99999/"};

    std::vector<std::string> out;
    out.reserve(url_count);
    while (out.size() < url_count) {
        if (chance(12)) {
            out.push_back(pick(rng, others));
            continue;
        }
        std::string url;
        const int s = std::uniform_int_distribution<int>(0, 99)(rng);
        // The limits are cumulative: 50 percent https, 35 http and 5 each for wss, ws and ftp. A
        // draw of 87, for example, gives wss.
        url = s < 50 ? "https://" : s < 85 ? "http://" : s < 90 ? "wss://" : s < 95 ? "ws://" : "ftp://";
        // One URL in twenty swaps its scheme for an upper-case one or for one with backslashes,
        // which the parser has to read as slashes.
        if (chance(5)) url = chance(50) ? "HTTPS://" : "http:\\\\";
        url += pick(rng, userinfo);
        const int h = std::uniform_int_distribution<int>(0, 99)(rng);
        // Cumulative again: 55 percent ASCII hosts, 20 international, 15 IPv4 and 10 IPv6.
        url += h < 55 ? pick(rng, ascii) : h < 75 ? pick(rng, idn) : h < 90 ? pick(rng, ipv4) : pick(rng, ipv6);
        url += pick(rng, ports);
        url += pick(rng, paths);
        url += pick(rng, queries);
        url += pick(rng, fragments);
        out.push_back(std::move(url));
    }
    return out;
}

// What a browser mostly sees: https, ASCII hosts, paths of a few segments, queries
// with tracking parameters, now and then a fragment or a port.
std::vector<std::string> make_web_urls() {
    // Its own seed keeps this list independent of the varied one, so a change to either leaves the
    // other as it is.
    std::mt19937 rng(20270101);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    const std::vector<std::string> hosts = {
        "www.google.com",     "en.wikipedia.org",    "www.youtube.com",        "github.com",
        "www.amazon.com",     "news.ycombinator.com", "cdn.jsdelivr.net",      "fonts.googleapis.com",
        "www.reddit.com",     "stackoverflow.com",   "docs.python.org",        "www.nytimes.com",
        "i.imgur.com",        "api.example.com",     "static.xx.fbcdn.net",    "www.bbc.co.uk",
        "developer.mozilla.org", "accounts.google.com", "www.linkedin.com",   "shop.example.de"};
    const std::vector<std::string> segments = {
        "wiki",  "Special:Search", "products", "item-12345", "static", "js", "main.3f2a1b9c.js", "css",
        "en-US", "docs",           "Web",      "API",        "fetch",  "questions", "78912345", "how-to-parse-urls",
        "users", "me",             "repos",    "issues",     "2026",   "12", "31", "index.html", "watch", "v1",
        "assets", "img", "logo@2x.png", "article", "world-news-today", "search"};
    const std::vector<std::string> keys = {"q", "id", "ref", "page", "utm_source", "utm_medium", "utm_campaign",
                                           "v", "lang", "sort", "s", "t", "fbclid", "gclid"};
    const std::vector<std::string> values = {"1", "42", "home", "newsletter", "email", "spring_sale", "dQw4w9WgXcQ",
                                             "en", "desc", "url+parser+benchmark", "a%20b", "IwAR3x_7Kq9Z",
                                             "Cj0KCQiA", "2"};
    const std::vector<std::string> fragments = {"#top", "#section-2", "#comments", "#L10-L20", "#"};
    std::vector<std::string> out;
    out.reserve(url_count);
    while (out.size() < url_count) {
        std::string url = chance(92) ? "https://" : "http://";
        url += pick(rng, hosts);
        if (chance(3)) url += ":8443";
        const int depth = std::uniform_int_distribution<int>(0, 5)(rng);
        // A depth of 0 yields the bare root path; a depth of 2 yields two segments, such as
        // /wiki/search.
        if (depth == 0) url += "/";
        for (int i = 0; i < depth; ++i) url += "/" + pick(rng, segments);
        if (chance(55)) {
            const int params = std::uniform_int_distribution<int>(1, 5)(rng);
            // The first pair opens with ? and the others with &, as in ?q=1&page=2. Keys are drawn
            // independently, so one may occur twice in a URL.
            for (int i = 0; i < params; ++i) url += (i ? "&" : "?") + pick(rng, keys) + "=" + pick(rng, values);
        }
        if (chance(10)) url += pick(rng, fragments);
        out.push_back(std::move(url));
    }
    return out;
}

const std::vector<std::string>& urls() {
    // Built on the first call and kept for the whole run, so every parser gets the very same
    // strings and callers may hold the reference.
    static const std::vector<std::string> list = make_urls();
    return list;
}

const std::vector<std::string>& web_urls() {
    static const std::vector<std::string> list = make_web_urls();
    return list;
}

std::size_t parse_all(const std::vector<std::string>& list) {
    // Adding up the lengths makes each result count, so neither parsing nor serializing can be
    // optimized away. A failure adds 1, as it does in the other two parsers' loops.
    std::size_t sink = 0;
    for (const auto& text : list) {
        auto u = Url::parse(text);
        sink += u ? u->href().size() : 1;
    }
    return sink;
}

#ifdef TARNIX_HAVE_ADA
std::size_t ada_parse_all(const std::vector<std::string>& list) {
    std::size_t sink = 0;
    for (const auto& text : list) {
        // Mirrors parse_all step by step, so that the two loops differ only in the parser they
        // call.
        auto u = ada::parse<ada::url_aggregator>(text);
        sink += u ? u->get_href().size() : 1;
    }
    return sink;
}
#endif

// The parser and the list are template arguments, so each pair becomes a benchmark of its own with
// direct calls.
template <std::size_t (*Parse)(const std::vector<std::string>&), const std::vector<std::string>& (*List)()>
void BM_Parse(benchmark::State& state) {
    // Fetched before the loop, so that building the list on first use is not timed.
    const auto& list = List();
    for (auto _ : state) benchmark::DoNotOptimize(Parse(list));
    // One iteration parses the whole list, so the count is iterations times list size, and the
    // report shows URLs per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_Parse<parse_all, web_urls>)->Name("ours/web")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse<parse_all, urls>)->Name("ours/varied")->Unit(benchmark::kMillisecond);
#ifdef TARNIX_HAVE_ADA
BENCHMARK(BM_Parse<ada_parse_all, web_urls>)->Name("ada/web")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse<ada_parse_all, urls>)->Name("ada/varied")->Unit(benchmark::kMillisecond);
#endif

// Takes the list file and the number of passes as arguments and writes one JSON object to its
// output. The hrefs are gathered after the clock has stopped, in the order of the list, with null
// for a URL that does not parse. Printing sink keeps the timed work in use.
constexpr const char* node_script = R"JS(
const fs = require('fs');
const urls = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const passes = Number(process.argv[3]);
let sink = 0;
const run = () => { for (const u of urls) { try { sink += new URL(u).href.length; } catch { sink += 1; } } };
for (let i = 0; i < 3; i++) run();
const t0 = process.hrtime.bigint();
for (let i = 0; i < passes; i++) run();
const ns = Number(process.hrtime.bigint() - t0);
const hrefs = urls.map(u => { try { return new URL(u).href; } catch { return null; } });
process.stdout.write(JSON.stringify({ rate: passes * urls.length / (ns / 1e9), sink, hrefs }));
)JS";

// URLs per second over `passes` runs of the list after three warm-up runs, timed
// the same way as the script times Node's.
double rate(std::size_t (*parse)(const std::vector<std::string>&), const std::vector<std::string>& list, int passes) {
    for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(parse(list));
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i) benchmark::DoNotOptimize(parse(list));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    // With 30 passes over 10,000 URLs, 300,000 parses in 0.15 seconds give 2,000,000 URLs per
    // second.
    return static_cast<double>(passes) * static_cast<double>(list.size()) / took.count();
}

// Fixed to the varied list, because that is the one handed to Node.
double our_rate(int passes) { return rate(parse_all, urls(), passes); }

// First checks on each list that both parsers agree, then times them. A difference is counted and
// printed but does not stop the comparison.
void compare_with_ada() {
#ifdef TARNIX_HAVE_ADA
    constexpr int passes = 30;
    struct Named {
        const char* name;
        const std::vector<std::string>& list;
    };
    for (const Named& n : {Named{"web", web_urls()}, Named{"varied", urls()}}) {
        std::size_t differ = 0;
        for (const auto& text : n.list) {
            auto ours = Url::parse(text);
            auto theirs = ada::parse<ada::url_aggregator>(text);
            // The two agree if both parse and serialize alike, or if both refuse the URL.
            const bool same = ours ? theirs && theirs->get_href() == ours->href() : !theirs;
            // The counter goes up only on a difference, and just the first three are printed, so a
            // systematic difference does not flood the output.
            if (!same && ++differ <= 3) {
                std::printf("differs from ada: %s -> %s / %s\n", text.c_str(),
                            ours ? ours->href().c_str() : "(failure)",
                            theirs ? std::string(theirs->get_href()).c_str() : "(failure)");
            }
        }
        // Interleaved, best of three, so that neither side gets the quieter moment.
        double ours = 0, theirs = 0;
        for (int round = 0; round < 3; ++round) {
            // Each call to rate does its own three warm-up runs, so the switch between the parsers
            // does not fall into the measured time.
            ours = std::max(ours, rate(parse_all, n.list, passes));
            theirs = std::max(theirs, rate(ada_parse_all, n.list, passes));
        }
        std::printf("%s URLs: %zu (%zu serialize differently in ada)\n", n.name, n.list.size(), differ);
        std::printf("  ours: %.0f URLs/s\n  ada:  %.0f URLs/s\n  ratio: %.2fx (goal: at least 1x)\n", ours, theirs,
                    ours / theirs);
    }
#else
    std::printf("ada is not built in (TARNIX_ADA_DIR has no ada.h and ada.cpp): no C++ peer compared\n");
#endif
}

// Hands the list to a Node process through files, reads its answer from a pipe, and then compares
// both speed and results. If Node gives no usable answer, our own rate is still printed.
void compare_with_node() {
    constexpr int passes = 20;
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("tarnix-url-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto list_file = dir / "urls.json";
    const auto script_file = dir / "bench.js";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before Node starts; the same goes for the script.
    std::ofstream(list_file) << nlohmann::json(urls()).dump();
    std::ofstream(script_file) << node_script;

    // The quotes keep a temporary path with spaces in one piece for the shell.
    const std::string command = "node '" + script_file.string() + "' '" + list_file.string() + "' " + std::to_string(passes);
    std::string output;
    // The answer holds 10,000 hrefs and can exceed the buffer, so it is read in pieces until the
    // pipe ends. pclose then waits for Node to exit, and only after that are the files removed.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
        ::pclose(pipe);
    }
    std::filesystem::remove_all(dir);

    // Measured after Node has ended, so the two do not compete for the processor, and with the
    // same number of passes.
    const double ours = our_rate(passes);
    // With exceptions turned off, an empty or broken output gives a discarded value, which the
    // next test catches.
    const auto answer = nlohmann::json::parse(output, nullptr, false);
    if (answer.is_discarded() || !answer.contains("rate")) {
        std::printf("ours: %.0f URLs/s; Node could not be run\n", ours);
        return;
    }
    const double node = answer["rate"].get<double>();
    std::size_t differ = 0;
    const auto& hrefs = answer["hrefs"];
    for (std::size_t i = 0; i < urls().size(); ++i) {
        auto u = Url::parse(urls()[i]);
        // A null from Node stands for a URL it refused, so it matches only a failure on our side.
        // Both lists share one order, so the index pairs them.
        const bool same = u ? hrefs[i].is_string() && hrefs[i].get<std::string>() == u->href() : hrefs[i].is_null();
        if (!same && ++differ <= 3) {
            std::printf("differs from Node: %s -> %s / %s\n", urls()[i].c_str(), u ? u->href().c_str() : "(failure)",
                        hrefs[i].dump().c_str());
        }
    }
    std::printf("URLs: %zu (%zu serialize differently in Node)\n", urls().size(), differ);
    std::printf("ours: %.0f URLs/s\nnode: %.0f URLs/s\nratio: %.2fx\n", ours, node, ours / node);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the run here, before any time is spent on measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The comparisons run after the benchmarks, and a benchmark filter has no effect on them.
    // Their outcome does not change the exit code.
    compare_with_ada();
    compare_with_node();
    return 0;
}
