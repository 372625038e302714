/*
 * Finds the bundled ad-block folder, reads its manifest and icon, and builds the page addresses
 * and the list entry from them. What was found sits in one process-wide cell that is filled once
 * and read without locking afterwards. The extension id is kept apart, in the address module,
 * because it can change after the cell is filled; the address and entry builders therefore ask for
 * it on each call.
 */
#include "ublock/builtin_adblock.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "address/url_acceptance.hpp"
#include "crx/unpack.hpp"
#include "state/json_reader.hpp"
#include "url/percent_encode.hpp"
#include "util/base64.hpp"
#include "util/file_read.hpp"
#include "util/log.hpp"

namespace tarnix::ublock {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_bytes(const fs::path& path) {
    auto bytes = util::read_file(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

struct Cell {
    std::once_flag once;
    std::atomic<bool> ready{false};
    std::shared_ptr<const BuiltinAdblock> value;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
Cell& cell() {
    static Cell c;
    return c;
}

}  // namespace

std::optional<fs::path> program_resource_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

std::shared_ptr<const BuiltinAdblock> locate_builtin_adblock(const std::optional<fs::path>& resource_dir) {
    std::optional<fs::path> folder;
    if (resource_dir) {
        fs::path candidate = *resource_dir / resource_folder;
        std::error_code ec;
        // symlink_status does not follow links, so a manifest.json that is itself a symlink does
        // not count as a regular file. A missing file or an error gives another type as well,
        // which is why ec needs no check of its own.
        if (fs::symlink_status(candidate / "manifest.json", ec).type() == fs::file_type::regular) folder = candidate;
    }
    if (!folder) {
        // The desktop build never carries it, so this is the usual case there, not a fault.
        log::get("tarnix_browser::ublock").info("uBlock Origin is not bundled: no ad blocking");
        return nullptr;
    }
    auto adblock = std::make_shared<BuiltinAdblock>();
    adblock->path = *folder;
    if (auto text = read_bytes(*folder / "manifest.json")) {
        auto manifest = state::parse_json_text(*text);
        // A manifest that cannot be read or parsed, or whose version is not a string, leaves the
        // version empty; the extension still counts as found.
        if (manifest && manifest->is_object()) {
            auto v = manifest->find("version");
            if (v != manifest->end() && v->is_string()) adblock->version = v->get<std::string>();
        }
    }
    if (auto icon = read_bytes(*folder / "img" / "icon_32.png")) {
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(icon->data()), icon->size());
        adblock->icon_url = "data:image/png;base64," + base64_encode(bytes);
    }
    // When no id can be computed from the folder, the stored one stays as it is.
    if (auto id = crx::folder_extension_id(*folder)) address::set_builtin_adblock_id(*id);
    return adblock;
}

std::shared_ptr<const BuiltinAdblock> builtin_adblock_extension(const std::optional<fs::path>& resource_dir) {
    Cell& c = cell();
    // Callers that arrive during the run wait for it to end. Later calls skip the lambda, so their
    // resource_dir has no effect, even when the first call found nothing. If the lambda throws,
    // the once flag stays unset and the next call tries again.
    std::call_once(c.once, [&] {
        c.value = locate_builtin_adblock(resource_dir);
        // Must come after the assignment: a reader that sees true may then read value without a
        // lock, since value is not written again.
        c.ready.store(true);
    });
    return c.value;
}

std::shared_ptr<const BuiltinAdblock> builtin_adblock() {
    Cell& c = cell();
    // None until the one run has finished; it never starts the run.
    if (!c.ready.load()) return nullptr;
    return c.value;
}

std::optional<std::string> adblock_extension_id() { return address::builtin_adblock_id(); }

void set_adblock_extension_id(const std::string& id) {
    // Skips the write when the id is unchanged; an unset id compares unequal to any string, so a
    // first id is stored.
    if (address::builtin_adblock_id() == id) return;
    address::set_builtin_adblock_id(id);
}

std::optional<std::string> adblock_page_url(const BuiltinAdblock* adblock, std::string_view page) {
    if (!adblock) return std::nullopt;
    auto id = adblock_extension_id();
    if (!id) return std::nullopt;
    return "chrome-extension://" + *id + "/" + std::string(page);
}

std::optional<std::string> adblock_dashboard_url(const BuiltinAdblock* adblock) {
    return adblock_page_url(adblock, dashboard_page);
}

std::optional<std::string> adblock_popup_url(const BuiltinAdblock* adblock, std::optional<std::int64_t> window) {
    return adblock_page_url(adblock,
                            "tarnix-popup.html?window=" + (window ? std::to_string(*window) : std::string("self")));
}

nlohmann::json builtin_extension_entry(const BuiltinAdblock& adblock, const std::string& workspace_id, bool installed,
                                       bool enabled, const nlohmann::json& settings) {
    // Searched only in an object; for anything else the end iterator stands for "no setting", and
    // the entry falls back to pinned.
    auto pinned = settings.is_object() ? settings.find("ublockPinned") : settings.end();
    auto id = adblock_extension_id();
    return {{"id", id ? *id : std::string(placeholder_id)},
            {"workspaceId", workspace_id},
            {"name", display_name},
            {"version", adblock.version},
            {"path", url::to_valid_utf8(adblock.path.string())},
            {"enabled", enabled},
            {"installed", installed},
            {"iconUrl", adblock.icon_url ? nlohmann::json(*adblock.icon_url) : nlohmann::json()},
            {"pinned", settings.is_object() && pinned != settings.end() && pinned->is_boolean() ? pinned->get<bool>() : true},
            {"builtin", true}};
}

}  // namespace tarnix::ublock
