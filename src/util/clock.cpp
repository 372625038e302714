#include "util/clock.hpp"

#include <atomic>
#include <chrono>
#include <limits>

namespace tarnix::clock {

namespace {
constexpr std::int64_t unset = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> fixed{unset};
}  // namespace

std::int64_t now_ms() {
    const std::int64_t f = fixed.load(std::memory_order_relaxed);
    if (f != unset) return f;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void set_for_tests(std::optional<std::int64_t> ms) { fixed.store(ms.value_or(unset), std::memory_order_relaxed); }

}  // namespace tarnix::clock
