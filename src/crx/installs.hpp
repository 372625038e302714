#pragma once
// Store packages from download to installed extension: staging, asking the user,
// moving into the version folder, and the `userExtensions` entries. Every function
// here blocks (downloads, unpacking, folder work): callers run them off the
// asynchronous runtime.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "crx/download.hpp"
#include "util/app_error.hpp"

namespace tarnix::crx {

// Installs under way, in memory only; each set under its own lock, held for one step.
struct InstallRegistry {
    std::mutex in_flight_lock;
    std::set<std::string> in_flight;  // store ids of link installs downloading or unpacking
    std::mutex pending_lock;
    std::map<std::string, std::filesystem::path> pending;  // store id -> staging folder
};

// What the install flows need of the application.
class ExtensionHost {
public:
    virtual ~ExtensionHost() = default;
    virtual std::filesystem::path extensions_dir() = 0;
    virtual InstallRegistry& installs() = 0;
    virtual DownloadOptions download_options() { return {}; }
    // A copy of `userExtensions` (a value that is not an array reads as []).
    virtual nlohmann::json user_extensions() = 0;
    // Reads the current list, lets `change` edit it and saves it, as one step: two
    // writers never lose each other's changes. An error of `change` saves nothing.
    [[nodiscard]] virtual Result<void> change_user_extensions(const std::function<Result<void>(nlohmann::json&)>& change) = 0;
    virtual void notice(std::string text) = 0;
    virtual void shell_event(std::string_view name, nlohmann::json payload) = 0;
};

// The folder name of an installed version ("0" for an empty, "." or ".." name).
std::string version_folder_name(std::string_view version);
bool has_store_id(const nlohmann::json& entry, std::string_view id);

// Download, digest and header checks, unpacking into "_new_{id}"; the header's id
// and the staging folder.
[[nodiscard]] Result<std::pair<std::string, std::filesystem::path>> stage_store_package(ExtensionHost& host, std::string_view url,
                                                                        std::optional<std::string> digest,
                                                                        std::optional<std::string> expected_id);
void request_install_confirmation(ExtensionHost& host, const std::string& id, const std::filesystem::path& staging,
                                  const nlohmann::json& info, bool update);
// Moves the staged package into place and lists it; answers its name.
[[nodiscard]] Result<std::string> finish_extension_install(ExtensionHost& host, const std::string& id,
                                                           const std::filesystem::path& staging);
// True: installed; false: the new version wants more and the user was asked.
[[nodiscard]] Result<bool> update_store_extension(ExtensionHost& host, const std::string& id, std::string_view url,
                                                  std::optional<std::string> digest, const nlohmann::json& installed);
void remove_other_version_folders(const std::filesystem::path& parent, const std::filesystem::path& keep);

// The install started from the Web Store page; tells the user through notices.
void install_from_store_link(ExtensionHost& host, std::string_view url);
// The user's answer to "tb:extension-install".
[[nodiscard]] Result<void> confirm_extension_install(ExtensionHost& host, const std::string& id, bool accept);

}  // namespace tarnix::crx
