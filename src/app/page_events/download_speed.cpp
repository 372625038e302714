/*
 * Turns one progress report into the figures a download shows: bytes, speed, time left and recent
 * speeds. The caller's DownloadSpeed carries the last sampled point from report to report.
 */
#include "app/page_events/download_speed.hpp"

#include <algorithm>

namespace tarnix::app {

void apply_download_progress(state::DownloadItem& item, DownloadSpeed* speed, std::int64_t received,
                             std::int64_t total, std::int64_t now_steady_ms) {
    item.received_bytes = received;
    item.total_bytes = total > 0 ? total : 0;
    // A download that already ended is measured no more.
    if (!speed) {
        item.bytes_per_second = 0;
        item.eta_seconds.reset();
        item.speed_samples.clear();
        return;
    }
    const std::int64_t elapsed = now_steady_ms - speed->last_at_ms;
    if (elapsed >= kSpeedSampleSpanMs) {
        // With 1,000,000 bytes more after 800 ms the rate is 1,250,000 a second, and 5,000,000
        // bytes left give 4 seconds. A count that went back gives 0. A report after 200 ms leaves
        // the sampled point alone, so the span grows until it is long enough.
        const double rate =
            static_cast<double>(received - speed->last_received) * 1000.0 / static_cast<double>(elapsed);
        speed->samples.push_back(std::max(0.0, rate));
        while (speed->samples.size() > kSpeedSamplesKept) speed->samples.pop_front();
        speed->last_at_ms = now_steady_ms;
        speed->last_received = received;
    }
    const double newest = speed->samples.empty() ? 0.0 : speed->samples.back();
    item.bytes_per_second = newest;
    if (newest > 0 && item.total_bytes > 0)
        item.eta_seconds = static_cast<double>(item.total_bytes - received) / newest;
    else
        item.eta_seconds.reset();
    item.speed_samples.assign(speed->samples.begin(), speed->samples.end());
}

}  // namespace tarnix::app
