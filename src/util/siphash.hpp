#pragma once
// SipHash-1-3 with both keys zero: a fast change marker for script texts, never a
// secret or an index an attacker could flood.

#include <cstdint>
#include <string_view>

namespace tarnix::util {

// Over the bytes followed by one byte 0xFF (the marker of the end of a text).
std::uint64_t siphash13_text(std::string_view bytes);

}  // namespace tarnix::util
