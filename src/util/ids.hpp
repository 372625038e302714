#pragma once
// Record ids: a kind prefix, "_", and a random version-4 UUID as 32 lowercase hex digits.

#include <string>
#include <string_view>

namespace tarnix::ids {

// 32 lowercase hexadecimal digits of a random version-4 UUID, no hyphens.
std::string uuid_v4_hex();

// `prefix` + "_" + uuid_v4_hex(), such as "tab_4f0c…".
std::string new_id(std::string_view prefix);

}  // namespace tarnix::ids
