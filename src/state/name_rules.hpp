#pragma once
// The rules for timezone names and language codes, wherever they come from: typed
// by the user or learnt from an egress look-up.

#include <string_view>

namespace tarnix::state {

// At most 64 bytes, every character alphanumeric or one of "/", "_", "+", "-".
bool is_timezone_name(std::string_view text);

// 2 to 35 bytes, every character alphanumeric or "-".
bool is_language_code(std::string_view text);

}  // namespace tarnix::state
