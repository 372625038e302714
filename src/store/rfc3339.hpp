#pragma once
// The creation time of workspace rows: RFC 3339 text in UTC with the offset "+00:00".

#include <cstdint>
#include <string>

namespace tarnix::store {

// "YYYY-MM-DDTHH:MM:SS[.mmm]+00:00": the fraction only when the milliseconds are
// not zero; a time outside the years 0000 to 9999 is written as the Unix epoch.
std::string rfc3339_utc(std::int64_t ms);

}  // namespace tarnix::store
