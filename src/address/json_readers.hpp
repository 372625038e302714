#pragma once
// Small lenient readers of JSON data shared by the loader, the import and the bridge.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/settings.hpp"

namespace tarnix::address {

// Files larger than this are not read: they come from outside (other browsers'
// profiles) and would otherwise be parsed whole into memory.
inline constexpr std::uintmax_t max_json_file_bytes = 64u * 1024u * 1024u;
// Deepest nesting accepted, as for every JSON text the program reads.
inline constexpr std::size_t max_json_depth = 127;

// The whole file parsed as one JSON value; null when the file cannot be read,
// is too large, is not valid JSON (trailing text included), nests deeper than
// `max_json_depth` or holds a number beyond the range of a double. Never fails.
nlohmann::json read_json_file(const std::filesystem::path& path);

// The same rules on text already in memory.
nlohmann::json parse_json_lenient(std::string_view text);

// The built-in defaults with the stored object laid over them by `merge_settings`;
// a stored value that is no object counts as an empty one.
state::Settings settings_with_defaults(const nlohmann::json& stored);

// True only when the key holds JSON true.
bool setting_flag(const state::Settings& settings, std::string_view key);

}  // namespace tarnix::address
