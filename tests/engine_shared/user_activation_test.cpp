/*
 * Checks with hand-fed millisecond times that one input permits one request, and only for a
 * limited time.
 */
#include <gtest/gtest.h>

#include "engine_shared/user_activation.hpp"

using tarnix::engine_shared::UserActivation;

TEST(UserActivation, OneInputAllowsOneRequestWithinItsLifetime) {
    UserActivation a;
    EXPECT_FALSE(a.consume(1000)) << "no input yet";
    a.note_input(1000);
    // The limit is inclusive: exactly `kLifetimeMs` passes, one millisecond more is refused below.
    EXPECT_TRUE(a.consume(1000 + UserActivation::kLifetimeMs));
    EXPECT_FALSE(a.consume(1000 + UserActivation::kLifetimeMs)) << "used up: a Cancel does not bring it back";
    a.note_input(2000);
    EXPECT_FALSE(a.consume(2001 + UserActivation::kLifetimeMs)) << "expired";
    a.note_input(3000);
    EXPECT_FALSE(a.consume(2999)) << "a clock that went back";
}
