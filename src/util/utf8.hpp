#pragma once
// Walking UTF-8 text by code point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

namespace tarnix {

// Calls `f(code_point, start, end)` for each code point, byte offsets of its start and
// end; ill-formed bytes give U+FFFD. Stops early when `f` returns false.
template <class F>
void for_each_code_point(std::string_view s, F&& f) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) c = 0xFFFD;
        if (!f(c, static_cast<std::size_t>(start), static_cast<std::size_t>(i))) return;
    }
}

}  // namespace tarnix

namespace tarnix {

// The longest start of `s` of at most `max_bytes` that ends at a code point boundary.
inline std::string_view cut_at_code_point(std::string_view s, std::size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    std::size_t keep = 0;
    for_each_code_point(s, [&](UChar32, std::size_t, std::size_t end) {
        if (end > max_bytes) return false;
        keep = end;
        return true;
    });
    return s.substr(0, keep);
}

// At most `max_bytes` of `s`, cut at a code point boundary, with "…" added when
// anything was left off: how outside input is quoted in messages.
inline std::string cut_for_message(std::string_view s, std::size_t max_bytes = 80) {
    if (s.size() <= max_bytes) return std::string(s);
    return std::string(cut_at_code_point(s, max_bytes)) + "…";
}

}  // namespace tarnix
