#pragma once
// Start-up phases for the cold-start benchmark's breakdown: one debug record per
// phase under "tarnix_browser::startup"; the record's time stamp is the measurement.

#include <string_view>

namespace tarnix::startup {

inline constexpr std::string_view log_target = "tarnix_browser::startup";

void mark(std::string_view phase);

}  // namespace tarnix::startup
