#pragma once
// The speed samples of a running download, measured between progress reports.

#include <cstdint>
#include <deque>
#include <optional>

#include "state/browsing_records.hpp"

namespace tarnix::app {

inline constexpr std::size_t kSpeedSamplesKept = 30;
// Reports closer together than this add no sample: too short to measure.
inline constexpr std::int64_t kSpeedSampleSpanMs = 500;

struct DownloadSpeed {
    std::int64_t last_at_ms = 0;  // monotonic
    std::int64_t last_received = 0;
    std::deque<double> samples;  // bytes per second, oldest first
};

// Takes a progress report into `item` (received and total bytes, speed and time
// left), sampling the speed on `speed` when there is one and enough time passed.
void apply_download_progress(state::DownloadItem& item, DownloadSpeed* speed, std::int64_t received,
                             std::int64_t total, std::int64_t now_steady_ms);

}  // namespace tarnix::app
