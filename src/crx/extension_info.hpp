#pragma once
// What an extension folder's manifest says, as the JSON object the shell page and
// the `userExtensions` entries carry: name, version, icon, pages, warnings.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/app_error.hpp"

namespace tarnix::crx {

// The object with the keys path, name, version, description, iconUrl, popup,
// optionsPage, warnings; Invalid when the manifest is missing, bad or nameless.
[[nodiscard]] Result<nlohmann::json> read_extension_info(const std::filesystem::path& folder);

std::string localized_manifest_text(const nlohmann::json& manifest, const nlohmann::json& messages, std::string_view key);
std::vector<std::string> permission_warnings(const nlohmann::json& manifest);

}  // namespace tarnix::crx
