/*
 * Checks parsing, printing and ordering of semantic versions.
 */
#include <gtest/gtest.h>

#include "util/semver.hpp"

using tarnix::SemVer;

TEST(SemVer, ParsesAndRefuses) {
    EXPECT_EQ(SemVer::parse("2.0.13")->to_string(), "2.0.13");
    EXPECT_EQ(SemVer::parse("1.0.0-rc.1+build.5")->to_string(), "1.0.0-rc.1+build.5");
    // Leading zeros are refused in the core and in numeric pre-release parts, and a "-" or "+"
    // needs something after it.
    for (auto bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "v1.2.3", " 1.2.3"}) {
        EXPECT_FALSE(SemVer::parse(bad)) << bad;
    }
}

TEST(SemVer, PrecedenceFollowsTheRules) {
    // Each is lower than the next.
    const char* order[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.2.0", "2.0.9", "2.0.13", "10.0.0"};
    // Numeric parts compare as numbers: beta.2 is below beta.11 and 2.0.9 below 2.0.13, which text
    // order would reverse.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_LT(*SemVer::parse(order[i]), *SemVer::parse(order[i + 1])) << order[i] << " < " << order[i + 1];
    }
    // Build metadata takes no part in the comparison.
    EXPECT_EQ(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b"));
}
