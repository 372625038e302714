#pragma once
// Finds the profiles of the Chromium-family browsers installed for this user.
// Reads files only; never writes and never opens a history database.

#include <filesystem>
#include <string_view>
#include <vector>

#include "state/small_records.hpp"

namespace tarnix::import {

struct KnownBrowser {
    std::string_view key;
    std::string_view display_name;
    std::string_view user_data;  // relative to the user's configuration folder
};

// Scanned in this order. Opera GX has no Linux build and is not looked for.
inline constexpr KnownBrowser known_browsers[] = {
    {"chrome", "Google Chrome", "google-chrome"},
    {"edge", "Microsoft Edge", "microsoft-edge"},
    {"brave", "Brave", "BraveSoftware/Brave-Browser"},
    {"vivaldi", "Vivaldi", "vivaldi"},
    {"opera", "Opera", "opera"},
    {"chromium", "Chromium", "chromium"},
};

// Pictures larger than this are not offered as the account's avatar.
inline constexpr std::uintmax_t max_avatar_bytes = 512 * 1024;

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path,
// else $HOME/.config when HOME is absolute; empty when neither is.
std::filesystem::path user_config_folder();

// Every profile under the configuration folder, browsers in table order, each
// browser's profiles Default first, then "Profile N" by number. Never fails.
std::vector<state::ImportableProfile> scan_browser_profiles(const std::filesystem::path& config_folder);
std::vector<state::ImportableProfile> scan_browser_profiles();

}  // namespace tarnix::import
