#pragma once
// The bridge's method names and their handlers.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "bridge/arg_limits.hpp"
#include "bridge/call.hpp"

namespace tarnix::bridge {

// A positional argument held to tighter limits than the general ones.
struct ArgLimit {
    std::size_t index = 0;                   // 0-based
    std::size_t text = max_text_bytes;       // when the argument itself is text
    std::size_t total = max_argument_bytes;  // all of it
};

struct Method {
    std::string_view name;
    Handler handler;
    // Unused entries keep the general limits.
    std::array<ArgLimit, 2> limits{};
};

// Every method, in the order of the page's API groups.
std::span<const Method> method_table();

// Exact, case-sensitive, byte-for-byte selection; none for a name outside the table.
const Method* find_method(std::string_view name);

}  // namespace tarnix::bridge
