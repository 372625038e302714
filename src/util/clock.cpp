/*
 * Reads the system's wall and steady clocks, each through an atomic that tests can set: one
 * replaces the wall time outright, the other is added to the steady time. The two are independent,
 * so fixing the wall clock does not stop the steady one.
 */
#include "util/clock.hpp"

#include <atomic>
#include <chrono>
#include <limits>

namespace tarnix::clock {

namespace {
// Marks "not fixed", so this one value cannot itself be a fixed time.
constexpr std::int64_t unset = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> fixed{unset};
std::atomic<std::int64_t> steady_offset{0};
}  // namespace

std::int64_t now_ms() {
    const std::int64_t f = fixed.load(std::memory_order_relaxed);
    if (f != unset) return f;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void set_for_tests(std::optional<std::int64_t> ms) { fixed.store(ms.value_or(unset), std::memory_order_relaxed); }

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() +
           steady_offset.load(std::memory_order_relaxed);
}

void advance_steady_for_tests(std::int64_t ms) {
    if (ms > 0) steady_offset.fetch_add(ms, std::memory_order_relaxed);
}

}  // namespace tarnix::clock
