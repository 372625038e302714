#pragma once
// The bytes of a JSON string in three classes, for the reader's and the writer's
// fast loops over plain runs.

#include <array>
#include <cstdint>

namespace tarnix::state {

// 0: an ordinary string byte; 1: quote, backslash or control byte (never raw in a
// JSON string); 2: non-ASCII, part of a UTF-8 sequence to check.
constexpr std::array<std::uint8_t, 256> make_json_string_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 0x20; ++i) t[i] = 1;
    t['"'] = 1;
    t['\\'] = 1;
    for (int i = 0x80; i < 0x100; ++i) t[i] = 2;
    return t;
}

inline constexpr auto kJsonStringClass = make_json_string_classes();

}  // namespace tarnix::state
