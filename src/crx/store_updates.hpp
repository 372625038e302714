#pragma once
// The store extensions' update check over a copy of `userExtensions`: old version
// folders tidied, the update service asked once for every store extension, and
// each newer version installed or put to the user. Blocking: run it off the runtime.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "crx/installs.hpp"
#include "util/app_error.hpp"

namespace tarnix::crx {

// (storeId, version) of every entry whose both are texts, in list order.
std::vector<std::pair<std::string, std::string>> store_ids_and_versions(const nlohmann::json& list);
// The `path` of every entry without a store id (missing or null), in list order.
std::vector<std::string> unpacked_extension_paths(const nlohmann::json& list);

// The number of extensions updated without asking. Only an unreachable update
// service fails the check; one extension's failure is logged and the others go on.
[[nodiscard]] Result<std::size_t> check_store_updates(ExtensionHost& host, const nlohmann::json& list);

}  // namespace tarnix::crx
