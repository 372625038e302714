#pragma once
// Unicode White_Space handling of UTF-8 text (ill-formed bytes count as U+FFFD).

#include <string_view>

namespace tarnix {

// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

bool contains_white_space(std::string_view text);

}  // namespace tarnix
