/*
 * Checks the shape and uniqueness of generated identifiers and the test overrides of the two
 * clocks. The overrides are set through free functions with no object to undo them, so the test
 * that pins the wall clock releases it again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "util/clock.hpp"
#include "util/ids.hpp"

TEST(Ids, PrefixAndVersionFourUuid) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = tarnix::ids::new_id("tab");
        // 36 is the 4 characters of "tab_" plus 32 hex digits without dashes. It is asserted first
        // because hex[12] and hex[16] below index into the rest.
        ASSERT_EQ(id.size(), 36u);
        ASSERT_EQ(id.substr(0, 4), "tab_");
        const std::string hex = id.substr(4);
        for (char c : hex) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
        EXPECT_EQ(hex[12], '4') << id;
        // Digit 16 carries the UUID variant, whose top bits 10 leave only 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(hex[16]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Clock, CanBeFixedAndReleased) {
    const auto before = tarnix::clock::now_ms();
    EXPECT_GT(before, 1'600'000'000'000);  // some time after 2020
    tarnix::clock::set_for_tests(42);
    EXPECT_EQ(tarnix::clock::now_ms(), 42);
    tarnix::clock::set_for_tests(std::nullopt);
    EXPECT_GE(tarnix::clock::now_ms(), before);
}

TEST(Clock, TheMonotonicClockMovesOnlyForward) {
    const auto before = tarnix::clock::steady_ms();
    tarnix::clock::advance_steady_for_tests(5000);
    const auto after = tarnix::clock::steady_ms();
    EXPECT_GE(after - before, 5000);
    tarnix::clock::advance_steady_for_tests(-100000);  // never backwards
    EXPECT_GE(tarnix::clock::steady_ms(), after);
}
