#pragma once
// The bridge's method names and their handlers.

#include <span>
#include <string_view>

#include "bridge/call.hpp"

namespace tarnix::bridge {

struct Method {
    std::string_view name;
    Handler handler;
};

// All 112 methods, in the order of the page's API groups.
std::span<const Method> method_table();

// Exact, case-sensitive selection: by byte length first (5 to 23, no method of
// length 22), then byte for byte against that length's names in table order.
const Method* find_method(std::string_view name);

}  // namespace tarnix::bridge
