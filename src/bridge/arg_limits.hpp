#pragma once
// Size and nesting limits on what the page sends, checked before any handler
// runs: whatever the bridge accepts must fit in a snapshot and be readable back
// from the database.

#include <cstddef>
#include <string_view>

#include "bridge/args.hpp"

namespace tarnix::bridge {

// Levels of arrays and objects in one argument. Stored records place a value a
// few levels below their root, and the stored text may nest 127 levels.
inline constexpr std::size_t max_argument_depth = 64;
// Any one text: room for a 512 KiB picture as a data URL.
inline constexpr std::size_t max_text_bytes = 1024 * 1024;
// One argument in all: its texts and keys plus a few bytes per value.
inline constexpr std::size_t max_argument_bytes = 8 * 1024 * 1024;
// An address: a tab's URL, a bookmark's, an origin.
inline constexpr std::size_t max_address_bytes = 64 * 1024;
// A name or label the user gives.
inline constexpr std::size_t max_name_bytes = 1024;
// A set of shield rules or defaults, counted as one argument.
inline constexpr std::size_t max_rules_bytes = 64 * 1024;

struct Method;

// Invalid with a sentence naming the argument (counted from 1) and the limit; the
// method's own limits apply where its table entry names them.
[[nodiscard]] Result<void> check_argument_limits(const Method& method, const Args& args);

}  // namespace tarnix::bridge
