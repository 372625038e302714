#pragma once
// Everything about the program that is fixed when it is built.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/semver.hpp"

namespace tarnix::config {

inline constexpr std::string_view product_name = "Tarnix Browser";
inline constexpr std::string_view version_text = "2.0.13";
inline constexpr std::string_view identifier = "com.tarnix.browser";
inline constexpr std::string_view package_name = "tarnix-browser";
inline constexpr std::string_view description =
    "Tarnix Browser: single-window workspace browser with isolated profiles";
inline constexpr std::string_view dev_server_url = "http://localhost:5175";
inline constexpr std::string_view frontend_dist = "../shell/dist";

// The shell page's IPC travels over these two endpoints; the policy names exactly them.
inline constexpr std::string_view ipc_scheme_endpoint = "ipc:";
inline constexpr std::string_view ipc_http_endpoint = "http://ipc.localhost";

// Built without a script-src; serving the page adds one with the scripts' hashes.
std::string shell_csp();

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // empty: updates are not configured
    std::string pubkey;                  // base64 of a minisign public-key file; empty: not configured
    std::string install_mode = "passive";

    bool configured() const { return !endpoints.empty() && !pubkey.empty(); }
};

struct AppContext {
    std::string product_name;
    SemVer version;
    std::string identifier;
    std::string package_name;
    std::string description;
    std::string authors;
    std::string dev_server_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::string csp;
    UpdaterSettings updater;
};

AppContext build_app_context();

// The endpoints in force: TARNIX_UPDATE_URL replaces the list when set and not empty.
std::vector<std::string> update_endpoints(const UpdaterSettings& settings, const char* override_url);

}  // namespace tarnix::config
