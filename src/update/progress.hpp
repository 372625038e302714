#pragma once
// Paces the download's progress reports: at most one per 250 ms, paced by the
// arriving chunks, with the average rate since the download began.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnix::update {

inline constexpr std::chrono::milliseconds kProgressInterval{250};

// A "Content-Length" value: visible ASCII digits with an optional leading "+", read
// as an unsigned 64-bit number; anything else is no length.
std::optional<std::uint64_t> read_content_length(std::string_view value);

struct Progress {
    double percent;
    double bytes_per_second;
};

class ProgressPacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // `start` is read before the request is sent; the last report starts there too.
    ProgressPacer(TimePoint start, std::optional<std::uint64_t> content_length)
        : start_(start), last_report_(start), length_(content_length) {}

    void set_content_length(std::optional<std::uint64_t> length) { length_ = length; }
    // Counts a chunk that arrived at `now`; a report when one is due.
    std::optional<Progress> on_chunk(std::uint64_t size, TimePoint now);
    std::uint64_t received() const { return received_; }

private:
    TimePoint start_;
    TimePoint last_report_;
    std::optional<std::uint64_t> length_;
    std::uint64_t received_ = 0;
};

}  // namespace tarnix::update
