/*
 * Checks the decisions made around a release before and during its download: whether a version is
 * newer, which manifest entry applies, and when progress is reported. The helper `offered` chains
 * `read_release_manifest` and `choose_release` for a fixed running version and platform, so the
 * manifest tests see errors from both. The pacer is handed its time points, so its tests need no
 * waiting.
 */
#include "update/release.hpp"

#include <gtest/gtest.h>

#include "update/progress.hpp"

namespace tarnix::update {
namespace {

using nlohmann::json;

SemVer v(const char* text) { return *SemVer::parse(text); }

TEST(VersionRule, build_parts_count_after_everything_else) {
    // All cases are compared with 2.0.13. A pre-release sorts below its own release, so
    // 2.0.13-beta.1 is not newer, while 3.0.0-alpha still wins by its major number. With the rest
    // equal, a build part wins over none.
    struct Case {
        const char* offered;
        bool newer;
    } cases[] = {
        {"2.0.14", true},       {"2.0.13", false},       {"2.0.13-beta.1", false}, {"2.0.12", false},
        {"2.0.13+2", true},     {"3.0.0-alpha", true},   {"2.1.0", true},          {"1.99.99", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_newer(v(c.offered), v("2.0.13")), c.newer) << c.offered;
    EXPECT_FALSE(is_newer(v("2.0.13+1"), v("2.0.13+2")));
    // Numeric build parts compare as numbers; as text, "10" would sort before "9".
    EXPECT_TRUE(is_newer(v("2.0.13+10"), v("2.0.13+9")));
}

const PlatformTarget kLinux{"linux", "x86_64", "unknown"};

// There are three outcomes: an error, a value holding no release when nothing newer is offered,
// and a value holding the chosen release.
Outcome<std::optional<UpdateRelease>> offered(const json& body) {
    auto manifest = read_release_manifest(body);
    if (!manifest) return std::unexpected(manifest.error());
    return choose_release(*manifest, v("2.0.13"), kLinux);
}

TEST(ReleaseManifest, reads_the_version_rule_before_the_platform_entry) {
    const json entry = {{"url", "https://example.org/p.tar.gz"}, {"signature", "c2ln"}};
    // Older, and no entry for this platform: nothing newer, not an error.
    auto older = offered({{"version", "2.0.12"}, {"platforms", {{"windows-x86_64", entry}}}});
    ASSERT_TRUE(older) << older.error();
    EXPECT_FALSE(*older);

    // Leading v's are dropped before parsing, even two of them.
    auto found = offered({{"version", "vv2.0.14"}, {"notes", "Fixes"}, {"platforms", {{"linux-x86_64", entry}}}});
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->version_text, "2.0.14");
    EXPECT_EQ((*found)->notes, "Fixes");
    EXPECT_EQ((*found)->download_url, "https://example.org/p.tar.gz");

    // The flat form without `platforms` takes the address and signature from the top level, and
    // `name` serves where `version` is absent. Null notes count as none.
    auto top = offered({{"name", "2.0.14"}, {"url", "https://example.org/t"}, {"signature", "s"}, {"notes", nullptr}});
    ASSERT_TRUE(top && *top);
    EXPECT_EQ((*top)->signature, "s");
    EXPECT_FALSE((*top)->notes);
}

TEST(ReleaseManifest, failures_name_what_is_wrong) {
    const json entry = {{"url", "https://example.org/p"}, {"signature", "s"}};
    // The first case offers the running version, yet its missing address is still an error. A
    // platform key has to match exactly, so a `-deb` entry does not serve plain `linux-x86_64`. An
    // incomplete entry for another platform fails the whole manifest, although the matching one is
    // complete.
    struct Case {
        json body;
        std::string error;
    } cases[] = {
        {{{"version", "2.0.13"}}, "the `url` field was not set on the updater response"},
        {{{"version", "2.0.14"}, {"url", "https://example.org/p"}},
         "the `signature` field was not set on the updater response"},
        {{{"version", "2.0.14"}, {"platforms", {{"linux-x86_64-deb", entry}}}},
         "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object"},
        {{{"version", "2.0.14"}, {"platforms", {{"linux-x86_64", entry}, {"other", {{"url", "https://e.org/"}}}}}},
         "the `signature` field was not set on the updater response"},
        {{{"version", "2.0.14"}, {"pub_date", "yesterday"}, {"url", "https://e.org/"}, {"signature", "s"}},
         "invalid value for `pub_date`: yesterday is no RFC 3339 date"},
        {{{"version", "two"}, {"url", "https://e.org/"}, {"signature", "s"}},
         "invalid value for `version`: two is no semantic version"},
    };
    for (const auto& c : cases) {
        auto got = offered(c.body);
        ASSERT_FALSE(got) << c.body.dump();
        EXPECT_EQ(got.error(), c.error);
    }
}

TEST(ReleaseManifest, publication_dates) {
    // A lower-case t, fractions of a second, a leap second and a negative offset are all allowed.
    for (const char* ok : {"2026-12-01T10:00:00Z", "2026-12-01t10:00:00.123+02:00", "2026-02-28T23:59:60-05:30"})
        EXPECT_TRUE(is_rfc3339(ok)) << ok;
    // In turn these lack a time, have a month 13, lack an offset, and give the offset's hour one
    // digit.
    for (const char* bad : {"2026-12-01", "2026-13-01T10:00:00Z", "2026-12-01T10:00:00", "2026-12-01T10:00:00+2:00"})
        EXPECT_FALSE(is_rfc3339(bad)) << bad;
}

TEST(Progress, content_length_readings) {
    EXPECT_EQ(read_content_length("2048"), 2048u);
    EXPECT_EQ(read_content_length("+2048"), 2048u);
    // The last value has twenty digits and is too large for 64 bits, so it is refused instead of
    // wrapping round.
    for (const char* bad : {"12a", "-5", "", "+", " 12", "99999999999999999999"})
        EXPECT_FALSE(read_content_length(bad)) << bad;
}

TEST(Progress, reports_at_most_every_quarter_second_with_the_average_rate) {
    using namespace std::chrono;
    const auto t0 = steady_clock::time_point{} + hours(1);
    ProgressPacer pacer(t0, 1000);
    EXPECT_FALSE(pacer.on_chunk(100, t0 + milliseconds(100)));
    EXPECT_FALSE(pacer.on_chunk(100, t0 + milliseconds(200)));
    // The two chunks before this brought no report but still count: 300 of 1000 bytes in 0.3 s
    // gives 30 percent and 1000 bytes per second.
    auto first = pacer.on_chunk(100, t0 + milliseconds(300));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->percent, 30.0);
    EXPECT_DOUBLE_EQ(first->bytes_per_second, 1000.0);  // counted from before the request
    EXPECT_FALSE(pacer.on_chunk(100, t0 + milliseconds(400)));
    EXPECT_FALSE(pacer.on_chunk(100, t0 + milliseconds(100)));  // a clock going back: no time passed
    // The last report was at 300 ms, so this chunk comes exactly 250 ms later: the limit itself is
    // enough.
    EXPECT_TRUE(pacer.on_chunk(100, t0 + milliseconds(550)));

    // Without a known length the percentage stays at 0, but the rate can still be worked out.
    ProgressPacer unknown(t0, std::nullopt);
    auto report = unknown.on_chunk(5000, t0 + seconds(1));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->percent, 0.0);
    EXPECT_DOUBLE_EQ(report->bytes_per_second, 5000.0);
}

}  // namespace
}  // namespace tarnix::update
