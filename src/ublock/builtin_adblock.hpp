#pragma once
// The ad-block extension that ships beside the program as a resource folder
// ("extensions/ublock0"): where it is, what its manifest says, its id and the
// addresses of its pages. Without the folder the program runs without ad blocking.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnix::ublock {

inline constexpr std::string_view resource_folder = "extensions/ublock0";
inline constexpr std::string_view display_name = "uBlock Origin";
inline constexpr std::string_view placeholder_id = "ublock-origin";
inline constexpr std::string_view dashboard_page = "dashboard.html";

// Read once at start-up; only the id changes afterwards (it lives with the known
// extension ids, see `adblock_extension_id`).
struct BuiltinAdblock {
    std::filesystem::path path;
    std::string version;                  // the manifest's, or ""
    std::optional<std::string> icon_url;  // a data: URL of "img/icon_32.png"
};

// The program's resource directory: the folder the running program is in.
std::optional<std::filesystem::path> program_resource_dir();
// Looks for the folder under `resource_dir`; none (and a WARN) when it has no
// "manifest.json" file. Sets the id computed from the folder.
std::shared_ptr<const BuiltinAdblock> locate_builtin_adblock(const std::optional<std::filesystem::path>& resource_dir);
// The once-only cell of the running program: the first call locates the folder,
// later calls answer what it found.
std::shared_ptr<const BuiltinAdblock> builtin_adblock_extension(const std::optional<std::filesystem::path>& resource_dir);
// What the cell holds; none before the first call or when nothing was found.
std::shared_ptr<const BuiltinAdblock> builtin_adblock();

std::optional<std::string> adblock_extension_id();
// Stores the id the engine reported, unless it is the one stored already.
void set_adblock_extension_id(const std::string& id);

// "chrome-extension://{id}/{page}"; none without the extension or without an id.
std::optional<std::string> adblock_page_url(const BuiltinAdblock* adblock, std::string_view page);
std::optional<std::string> adblock_dashboard_url(const BuiltinAdblock* adblock);
// "tarnix-popup.html?window=" and the window number, or "=self" without one.
std::optional<std::string> adblock_popup_url(const BuiltinAdblock* adblock, std::optional<std::int64_t> window);

// The extension's entry of a workspace's extension list. `installed`: the profile
// has it; `enabled`: it is switched on there.
nlohmann::json builtin_extension_entry(const BuiltinAdblock& adblock, const std::string& workspace_id, bool installed,
                                       bool enabled, const nlohmann::json& settings);

}  // namespace tarnix::ublock
