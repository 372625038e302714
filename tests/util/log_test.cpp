/*
 * Checks how a filter string becomes a level for each target and what the log lines look like. The
 * first two tests only parse and look up, while the last two set up the shared logger through init
 * or init_from_env before they ask for a logger by target.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "util/log.hpp"

namespace tlog = tarnix::log;
using L = spdlog::level::level_enum;

TEST(Log, DefaultFilterLevels) {
    auto filter = *tlog::parse_filter(tlog::default_filter);
    EXPECT_EQ(tlog::level_for(filter, "tarnix_browser::updates"), L::info);
    EXPECT_EQ(tlog::level_for(filter, "tarnix_browser"), L::info);
    // A directive covers its target and the paths below it after "::", not every name that starts
    // with the same letters, so this one falls back to warn.
    EXPECT_EQ(tlog::level_for(filter, "tarnix_browserx"), L::warn);
    EXPECT_EQ(tlog::level_for(filter, "sqlite"), L::warn);
}

TEST(Log, FilterParsing) {
    // One unknown level or one empty target makes the whole string unparsable, even beside a valid
    // directive.
    EXPECT_FALSE(tlog::parse_filter("info,tarnix_browser=loud"));
    EXPECT_FALSE(tlog::parse_filter("info,=debug"));
    // The longest matching target wins, not the last one written: store::pool matches both
    // tarnix_browser directives and takes debug from the more specific one.
    auto f = *tlog::parse_filter("error,tarnix_browser::store=debug,tarnix_browser=warn");
    EXPECT_EQ(tlog::level_for(f, "tarnix_browser::store"), L::debug);
    EXPECT_EQ(tlog::level_for(f, "tarnix_browser::store::pool"), L::debug);
    EXPECT_EQ(tlog::level_for(f, "tarnix_browser::app"), L::warn);
    EXPECT_EQ(tlog::level_for(f, "other"), L::err);
    // No bare level: targets nothing names stay silent.
    EXPECT_EQ(tlog::level_for(*tlog::parse_filter("tarnix_browser=info"), "other"), L::off);
}

TEST(Log, LinesCarryLevelTargetAndMessageAndHonourTheFilter) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // One invalid directive among valid ones gives the default filter in full.
    tlog::init("debug,tarnix_browser=bogus", false, sink);
    tlog::get("tarnix_browser::updates").info("checking {}", 1);
    tlog::get("tarnix_browser::updates").debug("hidden");
    // somelib starts at warn under the default filter. Had the valid "debug" part been kept, this
    // line and the one before it would show up.
    tlog::get("somelib").info("hidden too");
    tlog::get("somelib").warn("shown");
    auto text = out.str();
    EXPECT_NE(text.find(" INFO tarnix_browser::updates: checking 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" WARN somelib: shown\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find(".rs"), std::string::npos);
}

TEST(Log, ColourOnlyWhenAsked) {
    std::ostringstream plain;
    tlog::init("info", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(plain));
    tlog::get("tarnix_browser").warn("x");
    EXPECT_EQ(plain.str().find('\x1b'), std::string::npos);
    // The colour sink writes to standard output, so only the switch itself is checked here.
    ::setenv("NO_COLOR", "", 1);
    ::setenv("TARNIX_LOG", "off", 1);
    // The level "off" read back below shows that the variable was used. Both variables are removed
    // right after, so later tests in the process do not inherit them.
    tlog::init_from_env();
    ::unsetenv("NO_COLOR");
    ::unsetenv("TARNIX_LOG");
    EXPECT_EQ(tlog::get("tarnix_browser").level(), L::off);
}
