/*
 * Takes a store package from a URL to a listed extension in two phases: download, check and unpack
 * into a staging folder, then rename that folder to its version folder and write the list entry. A
 * link install stops between the phases, and its staging path waits in the registry's `pending`
 * map until the user's answer collects it by id. An update runs straight through unless its
 * manifest brings a warning the installed version lacks, in which case it waits in the same way.
 * The locks guard the registry's containers only, so downloads, unpacking and list edits run with
 * neither held.
 */
#include "crx/installs.hpp"

#include <chrono>
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "crx/crx_format.hpp"
#include "crx/extension_info.hpp"
#include "crx/store_protocol.hpp"
#include "crx/unpack.hpp"
#include "util/try.hpp"

namespace tarnix::crx {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A missing key, or a value that is not an object, gives an explicit null. `operator[]` on a const
// object must not be used with a key that is absent.
json member_or_null(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? json(nullptr) : *it;
}

// Items that are not strings are dropped, and anything but an array counts as an empty list.
std::vector<std::string> text_items(const json& v) {
    std::vector<std::string> out;
    if (v.is_array())
        for (const json& item : v)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

bool has_store_entry(const json& list, std::string_view id) {
    if (list.is_array())
        for (const json& e : list)
            if (has_store_id(e, id)) return true;
    return false;
}


}  // namespace

// Keeps ASCII letters, digits and dots and turns every other byte into `_`, so "1.2/3" becomes
// "1.2_3" and stays a single path component. The `< 0x80` test keeps higher bytes out even where
// the C locale counts them as letters.
std::string version_folder_name(std::string_view version) {
    std::string name;
    for (char c : version)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') && static_cast<unsigned char>(c) < 0x80 ? c : '_';
    if (name.empty() || name == "." || name == "..") return "0";
    return name;
}

bool has_store_id(const json& entry, std::string_view id) {
    if (!entry.is_object()) return false;
    auto it = entry.find("storeId");
    // The type test has to come first because `get_ref` throws on a value that is not a string. A
    // null `storeId` simply does not match.
    return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

Result<std::pair<std::string, fs::path>> stage_store_package(ExtensionHost& host, std::string_view url,
                                                           std::optional<std::string> digest,
                                                           std::optional<std::string> expected_id) {
    auto bytes = download_crx(url, host.download_options());
    if (!bytes) return std::unexpected(AppError::network(fmt::format("it could not be downloaded ({})", bytes.error())));
    // The digest covers the raw download, so this has to run before the buffer is emptied below.
    if (digest && !sha256_hex_matches(*bytes, *digest)) return std::unexpected(AppError::invalid("the download was damaged"));
    auto package = parse_crx_header(*bytes);
    // `clear` alone keeps the capacity; the shrink asks for the memory back before unpacking
    // starts. `package` is used after this point, so it must not refer into the buffer.
    bytes->clear();
    bytes->shrink_to_fit();
    if (!package) return std::unexpected(AppError::invalid(package.error()));
    // Updates pass the id they asked for, and a mismatch stops here before anything is unpacked.
    // Link installs pass none and take the id from the header.
    if (expected_id && *expected_id != package->id)
        return std::unexpected(AppError::invalid("the store sent a different extension"));
    // The id is 32 letters a..p: one safe folder name.
    const fs::path staging = host.extensions_dir() / ("_new_" + package->id);
    if (auto r = unpack_crx(*package, staging); !r) return std::unexpected(AppError::invalid(r.error()));
    return std::pair{package->id, staging};
}

void request_install_confirmation(ExtensionHost& host, const std::string& id, const fs::path& staging, const json& info,
                                  bool update) {
    {
        // The path is stored before the event goes out, so even an immediate answer finds it. The
        // lock is released first as well: an answer handled on this same thread would otherwise
        // lock the mutex twice.
        auto& reg = host.installs();
        std::lock_guard g(reg.pending_lock);
        reg.pending[id] = staging;
    }
    host.shell_event("tb:extension-install", {{"id", id},
                                              {"name", member_or_null(info, "name")},
                                              {"version", member_or_null(info, "version")},
                                              {"iconUrl", member_or_null(info, "iconUrl")},
                                              {"warnings", member_or_null(info, "warnings")},
                                              {"update", update}});
}

// The manifest is read twice: in staging for the version that names the folder, and again after
// the move so that the list entry describes the final folder. A version that is not text becomes
// "", which gives the folder "0".
Result<std::string> finish_extension_install(ExtensionHost& host, const std::string& id, const fs::path& staging) {
    auto info = TRY(read_extension_info(staging));
    const std::string version = info["version"].is_string() ? info["version"].get<std::string>() : "";
    const fs::path parent = host.extensions_dir() / id;
    fs::path target = parent / version_folder_name(version);
    std::error_code ec;
    // `symlink_status` does not follow links, so a dangling link also counts as occupying the
    // name. If the old folder cannot be removed, the milliseconds since the epoch are appended to
    // get another name instead of giving up.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
        fs::remove_all(target, ec);
        if (ec) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            target = parent / fmt::format("{}_{}", version_folder_name(version), now);
        }
    }
    // The rename below does not create missing parents, and a first install has no folder for its
    // id yet.
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    fs::rename(staging, target, ec);
    if (ec) return std::unexpected(AppError::io(ec));

    auto entry = TRY(read_extension_info(target));
    entry["storeId"] = id;
    entry["enabled"] = true;
    entry["pinned"] = true;
    // An entry with this id is replaced in place, keeping its position and the user's `pinned` and
    // `enabled` values. Because the whole object is replaced, an earlier `skipVersion` goes too.
    // Only a new id is appended, with both flags true.
    auto saved = host.change_user_extensions([&](json& list) -> Result<void> {
        for (json& e : list) {
            if (!has_store_id(e, id)) continue;
            entry["pinned"] = member_or_null(e, "pinned");
            entry["enabled"] = member_or_null(e, "enabled");
            e = entry;
            return {};
        }
        list.push_back(entry);
        return {};
    });
    if (!saved) return std::unexpected(saved.error());
    // Must follow the save: until then the stored entry may still point into one of the folders
    // removed here.
    remove_other_version_folders(parent, target);
    const json& name = entry["name"];
    return name.is_string() ? name.get<std::string>() : std::string("The extension");
}

Result<bool> update_store_extension(ExtensionHost& host, const std::string& id, std::string_view url,
                                    std::optional<std::string> digest, const json& installed) {
    auto staged = TRY(stage_store_package(host, url, std::move(digest), id));
    auto fresh = TRY(read_extension_info(staged.second));

    std::vector<std::string> old;
    std::optional<json> old_info;
    // The warnings to compare with come from the installed folder's manifest; those saved in the
    // entry serve only when that cannot be read.
    if (auto p = installed.find("path"); p != installed.end() && p->is_string()) {
        if (auto r = read_extension_info(fs::path(p->get<std::string>()))) old_info = std::move(*r);
    }
    old = text_items(old_info ? (*old_info)["warnings"] : member_or_null(installed, "warnings"));
    // Warnings are compared as exact text. With A and B installed, a new version with only B
    // installs at once, while A and C asks the user because of C.
    for (const std::string& w : text_items(fresh["warnings"])) {
        if (old.empty() || std::find(old.begin(), old.end(), w) == old.end()) {
            request_install_confirmation(host, id, staged.second, fresh, true);
            return false;
        }
    }
    TRY(finish_extension_install(host, id, staged.second));
    return true;
}

void remove_other_version_folders(const fs::path& parent, const fs::path& keep) {
    std::error_code ec;
    // Plain files and links stay, since only real directories are removed. `keep` is compared as
    // path text, so it must be spelled from the same `parent`. Removal errors go to `e2`, so one
    // stubborn folder does not end the loop that `ec` controls.
    for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        if (it->symlink_status(e2).type() != fs::file_type::directory || it->path() == keep) continue;
        fs::remove_all(it->path(), e2);
    }
}

void install_from_store_link(ExtensionHost& host, std::string_view url) {
    const auto id = store_id_from_link(url);
    const std::string download = id ? store_redirect_url(*id) : std::string(url);
    auto& reg = host.installs();
    // Only a link with a readable id can be recognised as a repeat; other links are fetched as
    // they are.
    if (id) {
        std::lock_guard g(reg.in_flight_lock);
        if (!reg.in_flight.insert(*id).second) return;  // the earlier request goes on alone
    }
    host.notice("Getting the extension\u2026");
    auto staged = stage_store_package(host, download, std::nullopt, std::nullopt);
    // Released before the result is looked at, so a failed download does not block later attempts
    // for the same id.
    if (id) {
        std::lock_guard g(reg.in_flight_lock);
        reg.in_flight.erase(*id);
    }
    if (!staged) {
        host.notice(fmt::format("Couldn't add the extension: {}", staged.error().display()));
        return;
    }
    auto info = read_extension_info(staged->second);
    if (!info) {
        host.notice(fmt::format("Couldn't add the extension: {}", info.error().display()));
        return;
    }
    // The id comes from the package header, since the link may not have carried one.
    const bool update = has_store_entry(host.user_extensions(), staged->first);
    request_install_confirmation(host, staged->first, staged->second, *info, update);
}

Result<void> confirm_extension_install(ExtensionHost& host, const std::string& id, bool accept) {
    fs::path staging;
    {
        auto& reg = host.installs();
        std::lock_guard g(reg.pending_lock);
        auto it = reg.pending.find(id);
        if (it == reg.pending.end()) return std::unexpected(AppError::not_found("Extension download"));
        staging = std::move(it->second);
        // Taking the entry out under the lock means a second answer for the same id gets
        // `not_found` instead of installing again.
        reg.pending.erase(it);
    }
    // Read before finishing, because afterwards the id is in the list and a first install would
    // look like an update.
    const bool update = has_store_entry(host.user_extensions(), id);
    if (accept) {
        auto name = TRY(finish_extension_install(host, id, staging));
        host.notice(update ? fmt::format("{} was updated", name) : fmt::format("{} was added", name));
        return {};
    }
    auto info = read_extension_info(staging);
    // Declining an update stores its version as `skipVersion`, so update checks stop offering
    // exactly that one. The manifest has to be read before the staging folder is deleted. A
    // declined first install has no entry to mark.
    if (update && info) {
        const json version = member_or_null(*info, "version");
        auto saved = host.change_user_extensions([&](json& list) -> Result<void> {
            for (json& e : list)
                if (has_store_id(e, id)) e["skipVersion"] = version;
            return {};
        });
        TRY(std::move(saved));
    }
    std::error_code ec;
    fs::remove_all(staging, ec);
    return {};
}

}  // namespace tarnix::crx
