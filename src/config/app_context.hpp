#pragma once
// Everything about the program that is fixed when it is built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/shell_assets.hpp"
#include "platform/ipc_admission.hpp"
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

// The numbers of a "major.minor.patch" text; none for anything else.
struct VersionCore {
    std::uint64_t major = 0, minor = 0, patch = 0;
};
constexpr std::optional<VersionCore> parse_version_core(std::string_view text) {
    VersionCore core;
    std::uint64_t* parts[] = {&core.major, &core.minor, &core.patch};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t start = at;
        std::uint64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
        }
        if (at == start || (at - start > 1 && text[start] == '0')) return std::nullopt;
        *parts[i] = value;
        if (i < 2 && (at >= text.size() || text[at++] != '.')) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    return core;
}
static_assert(parse_version_core(version_text), "the version constant must be major.minor.patch");

// "http://localhost:{port}" or "http://127.0.0.1:{port}" with a port of 1 to 65535.
constexpr bool is_local_dev_server(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return false;
    url.remove_prefix(scheme.size());
    if (url.starts_with("localhost:")) url.remove_prefix(10);
    else if (url.starts_with("127.0.0.1:")) url.remove_prefix(10);
    else return false;
    if (url.empty() || url.size() > 5 || url[0] == '0') return false;
    std::uint32_t port = 0;
    for (char c : url) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return port >= 1 && port <= 65535;
}
static_assert(is_local_dev_server(dev_server_url), "the development server must be plain HTTP on this machine");

// The shell page's calls travel through the shell view's script message handler,
// which is no fetch: `connect-src` names no IPC endpoint. Built without a
// script-src; serving the page adds one with the scripts' hashes.
std::string shell_csp();

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // empty: updates are not configured
    std::string pubkey;                  // base64 of a minisign public-key file; empty: not configured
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
    const ShellAssetTable* assets = nullptr;
    // The IPC grant every call is admitted by.
    const platform::Capability* permissions = &platform::main_capability;
};

// `assets` is the embedded table (or a test's); it must outlive the context.
AppContext build_app_context(const ShellAssetTable& assets);

}  // namespace tarnix::config
