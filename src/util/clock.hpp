#pragma once
// The one wall clock of the program: milliseconds since the Unix epoch, UTC.

#include <cstdint>
#include <optional>

namespace tarnix::clock {

std::int64_t now_ms();

// Tests fix the clock at a time, or give it back to the system with none.
void set_for_tests(std::optional<std::int64_t> ms);

// Monotonic milliseconds from an arbitrary start, for measuring spans.
std::int64_t steady_ms();

// Tests move the monotonic clock forward by `ms`; it never goes back.
void advance_steady_for_tests(std::int64_t ms);

}  // namespace tarnix::clock
