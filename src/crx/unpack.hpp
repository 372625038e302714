#pragma once
// Unpacking a checked package into its extension folder, and the folder-level
// operations that keep an extension's id and popup shim right.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "crx/crx_format.hpp"

namespace tarnix::crx {

// Caps on what an archive may make us write; a package is at most 256 MiB, yet
// a compressed archive can claim (and inflate to) far more.
struct UnpackLimits {
    std::uint64_t max_entries = 65536;
    std::uint64_t max_total_bytes = std::uint64_t(1) << 30;
};

// Writes the archive into `target` (emptied first), sets the manifest's "key" and
// wires the popup shim in when the extension has a popup. Blocking.
[[nodiscard]] CrxResult<void> unpack_crx(const CrxPackage& package, const std::filesystem::path& target,
                                         const UnpackLimits& limits = {});

// The id an extension folder gets: from its manifest "key", else from its path.
std::optional<std::string> folder_extension_id(const std::filesystem::path& folder);

// Rewrites an existing shim file whose text is not the current one; never creates it.
void ensure_popup_shim_file(const std::filesystem::path& folder);

// Records the extension's popup page (bare path) in the process-wide registry.
void register_popup_page(const std::string& extension_id, const std::filesystem::path& folder);
// The registered popup page of an extension, if any.
std::optional<std::string> registered_popup_page(const std::string& extension_id);

// An archive entry's name as a path inside its folder: none for names that hold a
// NUL, are absolute, carry a drive, or climb out. "\" counts as a separator.
std::optional<std::filesystem::path> contained_entry_path(std::string_view name);

}  // namespace tarnix::crx
