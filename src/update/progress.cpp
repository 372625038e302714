/*
 * Parses the length header and turns arriving chunks into spaced progress reports; bytes of an
 * unreported chunk still count in the next report.
 */
#include "update/progress.hpp"

#include <algorithm>
#include <charconv>

namespace tarnix::update {

std::optional<std::uint64_t> read_content_length(std::string_view value) {
    for (char c : value)
        if (c < 0x21 || c > 0x7e) return std::nullopt;
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars stops at the first non-digit, so "12a" fails on `end`, and a value beyond 64 bits
    // fails on `ec`.
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return n;
}

std::optional<Progress> ProgressPacer::on_chunk(std::uint64_t size, TimePoint now) {
    received_ += size;
    // A clock that reads earlier than the last report counts as no time passed.
    if (now < last_report_ || now - last_report_ < kProgressInterval) return std::nullopt;
    last_report_ = now;
    const double received = static_cast<double>(received_);
    // An unknown length reports 0 percent; a length of 0 divides by 1 instead.
    const double percent =
        length_ ? 100.0 * received / static_cast<double>(std::max<std::uint64_t>(*length_, 1)) : 0.0;
    const double seconds = now < start_ ? 0.0 : std::chrono::duration<double>(now - start_).count();
    // The 1 ms floor keeps the rate finite.
    return Progress{percent, received / std::max(seconds, 0.001)};
}

}  // namespace tarnix::update
