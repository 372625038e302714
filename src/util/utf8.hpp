#pragma once
// Walking UTF-8 text by code point.

#include <cstddef>
#include <cstdint>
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
