#pragma once
// An optional text as an optional view of it, for the queries that take one.

#include <optional>
#include <string>
#include <string_view>

namespace tarnix::util {

inline std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace tarnix::util
