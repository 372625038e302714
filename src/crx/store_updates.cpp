/*
 * Asks the store about all listed store extensions in one request, then handles the offers one
 * after another. Each offer is matched to an entry by id and has to pass the version,
 * skipped-version, pending and download-address tests before `update_store_extension` takes over.
 * A failed update is logged and the loop goes on; a failed request ends the check with an error.
 * The returned count leaves out updates that wait for the user's answer.
 */
#include "crx/store_updates.hpp"

#include <fmt/format.h>

#include "crx/download.hpp"
#include "crx/store_protocol.hpp"
#include "url/percent_encode.hpp"
#include "util/log.hpp"

namespace tarnix::crx {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

spdlog::logger& app_log() { return log::get("tarnix_browser::app"); }

// The pointer refers into `entry`, so it is good only while that object lives unchanged. Null
// covers a missing key and a value of another type alike.
const std::string* text_member(const json& entry, const char* key) {
    if (!entry.is_object()) return nullptr;
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> store_ids_and_versions(const json& list) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!list.is_array()) return out;
    for (const auto& entry : list) {
        const std::string* id = text_member(entry, "storeId");
        const std::string* version = text_member(entry, "version");
        if (id && version) out.emplace_back(*id, *version);
    }
    return out;
}

std::vector<std::string> unpacked_extension_paths(const json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        auto store = entry.find("storeId");
        // A null `storeId` counts as none, while a value of any other type marks the entry as a
        // store extension.
        if (store != entry.end() && !store->is_null()) continue;
        if (const std::string* path = text_member(entry, "path")) out.push_back(*path);
    }
    return out;
}

Result<std::size_t> check_store_updates(ExtensionHost& host, const json& list) {
    // A copy of its own, because the pointers taken from it below must stay valid while updates
    // rewrite the saved list.
    const json entries = list.is_array() ? list : json::array();
    // Old version folders go on every check. The store id names a folder, so only
    // the store's own form of id is taken: anything else could name the extensions
    // folder itself or a folder outside it.
    for (const auto& entry : entries) {
        const std::string* id = text_member(entry, "storeId");
        const std::string* path = text_member(entry, "path");
        if (id && path && is_store_id(*id)) remove_other_version_folders(host.extensions_dir() / *id, fs::path(*path));
    }
    auto pairs = store_ids_and_versions(entries);
    if (pairs.empty()) return std::size_t{0};

    auto body = download_crx(store_update_url(pairs), host.download_options());
    if (!body) return std::unexpected(AppError::network(fmt::format("the Chrome Web Store could not be reached ({})", body.error())));
    // `xml_attribute` steps through code points, so stray bytes are dealt with before parsing.
    const std::string answer = url::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));

    std::size_t updated = 0;
    for (const StoreUpdate& u : parse_update_response(answer)) {
        const json* entry = nullptr;
        for (const auto& e : entries) {
            if (has_store_id(e, u.appid)) {
                entry = &e;
                break;
            }
        }
        if (!entry) continue;
        const std::string* version = text_member(*entry, "version");
        // With "0" in place of a missing version, an offer with any number above zero is newer.
        const std::string installed = version ? *version : "0";
        if (!version_is_newer(u.version, installed)) continue;
        // Matches the declined version as exact text: after "2.0" was refused, "2.0.1" is offered
        // again.
        if (const std::string* skip = text_member(*entry, "skipVersion"); skip && *skip == u.version) continue;
        {
            auto& reg = host.installs();
            std::lock_guard g(reg.pending_lock);
            // The waiting answer points at the staging folder for this id, and another download
            // would unpack into that same folder. The lock ends with this block because
            // `update_store_extension` may take it again to ask the user.
            if (reg.pending.contains(u.appid)) continue;
        }
        if (!is_store_download_url(u.codebase)) continue;
        const std::string* named = text_member(*entry, "name");
        const std::string name = named ? *named : u.appid;
        auto done = update_store_extension(host, u.appid, u.codebase, u.hash_sha256, *entry);
        // Three outcomes: an error, true for installed, and false for a question put to the user.
        if (!done) {
            app_log().warn("{} could not be updated: {}", name, done.error().display());
        } else if (*done) {
            app_log().info("{} updated from {} to {}", name, installed, u.version);
            ++updated;
        } else {
            app_log().info("{} {} wants more permissions: asked", name, u.version);
        }
    }
    return updated;
}

}  // namespace tarnix::crx
