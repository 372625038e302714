#pragma once
// Positional argument readers of the bridge. Positions are 0-based here and
// 1-based in every message; a position past the end reads as JSON null.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/proxy_records.hpp"
#include "state/tab.hpp"
#include "state/window_records.hpp"
#include "util/app_error.hpp"

namespace tarnix::bridge {

using Json = nlohmann::json;
using Args = std::vector<Json>;

// The argument at `n`, or null beyond the end.
const Json& arg_at(const Args& args, std::size_t n);

// A JSON string ("" accepted); anything else is Invalid "argument {n+1} must be text".
[[nodiscard]] Result<std::string> arg_text(const Args& args, std::size_t n);
// A non-empty JSON string; "", null, absent and other kinds give none.
std::optional<std::string> arg_opt_text(const Args& args, std::size_t n);
// A copy of a JSON object; anything else gives {}.
Json arg_object(const Args& args, std::size_t n);
// Positions 1 and 2 as required texts (workspace id, tab id), checked in that order.
[[nodiscard]] Result<std::pair<std::string, std::string>> arg_tab_ref(const Args& args);
// Only JSON true or false counts; anything else is false.
bool arg_bool(const Args& args, std::size_t n);
// True unless the value is exactly JSON false.
bool arg_flag_unless_false(const Args& args, std::size_t n);
// A JSON boolean, or none for anything else.
std::optional<bool> arg_opt_bool(const Args& args, std::size_t n);
// A JSON integer that fits a signed 64-bit value; anything else gives `fallback`.
std::int64_t arg_int(const Args& args, std::size_t n, std::int64_t fallback);
// A non-negative JSON integer; anything else gives `fallback`.
std::uint64_t arg_uint(const Args& args, std::size_t n, std::uint64_t fallback);
// Any JSON number as a double; anything else gives `fallback`.
double arg_float(const Args& args, std::size_t n, double fallback);
// The value as sent (null when absent).
Json arg_raw(const Args& args, std::size_t n);

// Records, read with their JSON readers; a refused value is the reader's Json error.
[[nodiscard]] Result<state::ContentRect> arg_content_rect(const Args& args, std::size_t n);
// Null or absent: no rectangle; an array: a list of rectangles; anything else: one.
[[nodiscard]] Result<std::vector<state::ContentRect>> arg_content_rects(const Args& args, std::size_t n);
// A rectangle, or none for a value that is not one.
std::optional<state::ContentRect> arg_opt_content_rect(const Args& args, std::size_t n);
[[nodiscard]] Result<state::ProxyConfig> arg_proxy_config(const Args& args, std::size_t n);
// A list of texts; a refused or absent value gives the empty list.
std::vector<std::string> arg_text_list(const Args& args, std::size_t n);

// Zero or one element: the value when there is one.
std::vector<Json> value_to_list(std::optional<Json> value);

// The `collapsed` flag of the group with that id; none without the list or the group.
std::optional<bool> group_collapsed(const std::optional<std::vector<state::TabGroup>>& groups,
                                    std::string_view group_id);

// The same readers on a member of an object (used for createTab's options).
std::optional<std::string> member_text(const Json& object, const char* key);

}  // namespace tarnix::bridge
