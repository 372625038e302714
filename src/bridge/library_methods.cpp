// Bookmarks, history and downloads. Apart from the three lists, getInitial and pathsExist
// their commands are not in this build yet: each of those methods reads its
// arguments and answers Unsupported.

#include <filesystem>
#include <system_error>

#include "bridge/methods.hpp"

namespace tarnix::bridge::methods {

namespace {

// openDownload, showDownload, pauseDownload, resumeDownload, cancelDownload.
Task download_by_id(Call c) {
    TARNIX_BRIDGE_READ(download_id, arg_text(c.args, 0));
    co_return not_built(c);
}

}  // namespace

Task add_bookmark(Call c) {
    [[maybe_unused]] Json fields = arg_raw(c.args, 0);
    co_return not_built(c);
}

Task update_bookmark(Call c) {
    TARNIX_BRIDGE_READ(bookmark_id, arg_text(c.args, 0));
    [[maybe_unused]] Json fields = arg_raw(c.args, 1);
    co_return not_built(c);
}

Task remove_bookmark(Call c) {
    TARNIX_BRIDGE_READ(bookmark_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task list_bookmarks(Call c) {
    auto workspace_id = arg_opt_text(c.args, 0);
    co_return c.host.list_bookmarks(workspace_id);
}

Task list_history(Call c) {
    auto workspace_id = arg_opt_text(c.args, 0);
    std::int64_t limit = arg_int(c.args, 1, 500);
    co_return c.host.list_history(workspace_id, limit);
}

Task clear_history(Call c) {
    [[maybe_unused]] auto workspace_id = arg_opt_text(c.args, 0);
    co_return not_built(c);
}

Task remove_site_history(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    TARNIX_BRIDGE_READ(address, arg_text(c.args, 1));
    co_return not_built(c);
}

Task list_recent_sites(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    [[maybe_unused]] std::uint64_t count = arg_uint(c.args, 1, 8);
    co_return not_built(c);
}

Task list_downloads(Call c) {
    auto workspace_id = arg_opt_text(c.args, 0);
    co_return c.host.list_downloads(workspace_id);
}

Task remove_download(Call c) { co_return co_await download_by_id(c); }
Task open_download(Call c) { co_return co_await download_by_id(c); }
Task show_download(Call c) { co_return co_await download_by_id(c); }
Task pause_download(Call c) { co_return co_await download_by_id(c); }
Task resume_download(Call c) { co_return co_await download_by_id(c); }
Task cancel_download(Call c) { co_return co_await download_by_id(c); }

// One flag per path, in order: whether the file system has an entry there
// (file or folder); a path that cannot be checked counts as absent.
Task paths_exist(Call c) {
    Json flags = Json::array();
    for (const auto& path : arg_text_list(c.args, 0)) {
        std::error_code ec;
        flags.push_back(std::filesystem::exists(std::filesystem::path(path), ec) && !ec);
    }
    co_return flags;
}

Task pick_downloads_folder(Call c) {
    co_return not_built(c);
}

// {state, bookmarks, history, downloads} of the active workspace; the lists
// are read one after the other and the first failure fails the call.
Task get_initial(Call c) {
    state::AppState snapshot = c.host.snapshot_state();
    const auto& active = snapshot.active_workspace_id;
    auto bookmarks = c.host.list_bookmarks(active);
    if (!bookmarks) co_return std::unexpected(std::move(bookmarks).error());
    auto history = c.host.list_history(active, 500);
    if (!history) co_return std::unexpected(std::move(history).error());
    auto downloads = c.host.list_downloads(active);
    if (!downloads) co_return std::unexpected(std::move(downloads).error());
    co_return Json{{"state", state::app_state_to_json_value(snapshot)},
                   {"bookmarks", std::move(*bookmarks)},
                   {"history", std::move(*history)},
                   {"downloads", std::move(*downloads)}};
}

}  // namespace tarnix::bridge::methods
