/*
 * Turns a copied state and the store's rows into one JSON document, renders it as text and puts
 * that text on disk. The steps meet only through their values, so building the document touches no
 * file and writing the file knows nothing of its content. A failed query ends the build before a
 * document is given back. System errors are taken from errno at once, because the cleanup calls
 * that follow can overwrite it.
 */
#include "app/backup/backup_export.hpp"

#include <cerrno>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "state/browsing_records.hpp"
#include "state/internal_pages.hpp"
#include "store/queries.hpp"
#include "util/ids.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

bool left_out_of_backup(const std::string& url) {
    return url.empty() || url == "about:blank" || url == state::new_tab_page || state::is_internal_url(url);
}

// A workspace whose tabs are all left out is still written, with an empty tab list.
json workspace_entry(const state::Workspace& ws) {
    json tabs = json::array();
    for (const auto& tab : ws.tabs) {
        if (left_out_of_backup(tab.url)) continue;
        tabs.push_back({{"groupId", tab.group_id ? json(*tab.group_id) : json(nullptr)},
                        {"muted", tab.muted},
                        {"pinned", tab.pinned},
                        {"title", tab.title},
                        {"url", tab.url}});
    }
    return {{"color", ws.color}, {"icon", ws.icon},     {"id", ws.id},
            {"name", ws.name},   {"pinnedAppUrls", ws.pinned_app_urls}, {"tabs", std::move(tabs)}};
}

AppError errno_error() { return AppError::io(std::error_code(errno, std::generic_category())); }

}  // namespace

Result<json> build_backup_document(const state::AppState& snapshot, const store::Store& store,
                                   std::int64_t exported_at) {
    json doc = json::object();
    doc["format"] = kBackupFormat;
    doc["version"] = 1;
    doc["exportedAt"] = exported_at;
    doc["activeWorkspaceId"] = snapshot.active_workspace_id ? json(*snapshot.active_workspace_id) : json(nullptr);
    json workspaces = json::array();
    for (const auto& ws : snapshot.workspaces) workspaces.push_back(workspace_entry(ws));
    doc["workspaces"] = std::move(workspaces);

    auto bookmarks = TRY(store::query_bookmarks(store, std::nullopt));
    json bookmark_list = json::array();
    for (const auto& b : bookmarks) bookmark_list.push_back(state::bookmark_to_json_value(b));
    doc["bookmarks"] = std::move(bookmark_list);

    auto history = TRY(store::query_history(store, std::nullopt, kBackupHistoryLimit));
    json history_list = json::array();
    for (const auto& h : history) history_list.push_back(state::history_entry_to_json_value(h));
    doc["history"] = std::move(history_list);

    json settings = snapshot.settings.is_object() ? snapshot.settings : json::object();
    // Erased from the copy made above, so the key stays out of the file while the snapshot keeps
    // it.
    settings.erase("aiApiKey");
    doc["settings"] = std::move(settings);
    doc["openTabs"] = json::object();
    return doc;
}

std::string backup_file_text(const json& document) {
    // With the replace handler, text that is not valid UTF-8 gets replacement characters; the
    // default handler would throw.
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string backup_file_name() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16] = {};
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return std::string("tarnix-backup-") + date + ".json";
}

Result<void> replace_file_contents(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temp = path;
    temp += ".tmp-" + ids::uuid_v4_hex();
    // The new file lies in the same folder, so the rename stays within one file system. O_EXCL
    // refuses a name already taken, and 0600 lets only the owner read it.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errno_error());
    auto fail = [&](AppError error) -> Result<void> {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(std::move(error));
    };
    std::size_t written = 0;
    // One write may take only part of the text: if 4096 of 10000 bytes go out, the next call
    // starts at byte 4096 with 5904 left.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_error());
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) return fail(errno_error());
    // `fail` is not used here, because it would close the same descriptor a second time.
    if (::close(fd) != 0) {
        AppError error = errno_error();
        ::unlink(temp.c_str());
        return std::unexpected(std::move(error));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        AppError error = errno_error();
        ::unlink(temp.c_str());
        return std::unexpected(std::move(error));
    }
    return {};
}

}  // namespace tarnix::app
