/*
 * Turns a millisecond count since the Unix epoch into UTC text by splitting it into a calendar day
 * and the time within that day.
 */
#include "store/rfc3339.hpp"

#include <chrono>

#include <fmt/format.h>

namespace tarnix::store {

std::string rfc3339_utc(std::int64_t ms) {
    using namespace std::chrono;
    // Year 0000-01-01 and 9999-12-31T23:59:59.999 in ms since the epoch.
    constexpr std::int64_t lowest = -62167219200000;
    constexpr std::int64_t highest = 253402300799999;
    if (ms < lowest || ms > highest) ms = 0;
    auto tp = sys_time<milliseconds>(milliseconds(ms));
    // Rounding down rather than towards zero keeps the time of day non-negative before 1970: -1 ms
    // gives 1969-12-31 and 23:59:59.999.
    auto day = floor<days>(tp);
    year_month_day ymd(day);
    hh_mm_ss hms(tp - day);
    auto date = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                            static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                            hms.minutes().count(), hms.seconds().count());
    if (auto frac = hms.subseconds().count(); frac != 0) date += fmt::format(".{:03}", frac);
    return date + "+00:00";
}

}  // namespace tarnix::store
