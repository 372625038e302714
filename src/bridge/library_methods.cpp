// Bookmarks, history and downloads. The changing commands are the host's library
// commands (Unsupported for a host without them).

#include <filesystem>
#include <system_error>

#include "bridge/library_commands.hpp"
#include "bridge/methods.hpp"
#include "util/startup_mark.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

namespace {

// openDownload, showDownload, pauseDownload, resumeDownload, cancelDownload.
template <class Run>
Task download_by_id(Call c, Run run) {
    // The id is read before the host is asked, so a call without one fails on its argument even
    // where there are no library commands. `run` is taken by value and so lives in this
    // coroutine's frame while the command is awaited.
    auto download_id = CO_TRY(arg_text(c.args, 0));
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await run(*library, std::move(download_id));
}

}  // namespace

Task add_bookmark(Call c) {
    // Handed on with no check of its shape here; judging the fields is left to the library
    // command.
    Json fields = arg_raw(c.args, 0);
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->add_bookmark(std::move(fields));
}

Task update_bookmark(Call c) {
    auto bookmark_id = CO_TRY(arg_text(c.args, 0));
    Json fields = arg_raw(c.args, 1);
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->update_bookmark(std::move(bookmark_id), std::move(fields));
}

Task remove_bookmark(Call c) {
    auto bookmark_id = CO_TRY(arg_text(c.args, 0));
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->remove_bookmark(std::move(bookmark_id));
}

// Answered by the host itself and not by its library commands, so listing still works where adding
// or removing is Unsupported.
Task list_bookmarks(Call c) {
    auto workspace_id = arg_opt_text(c.args, 0);
    co_return c.host.list_bookmarks(workspace_id);
}

Task list_history(Call c) {
    auto workspace_id = arg_opt_text(c.args, 0);
    // 500 is the fallback, the same number get_initial asks for. The limit is signed and not
    // range-checked here.
    std::int64_t limit = arg_int(c.args, 1, 500);
    co_return c.host.list_history(workspace_id, limit);
}

Task clear_history(Call c) {
    // The id is optional, and leaving it out widens the command to every workspace, so it must not
    // get lost on the way to the library.
    auto workspace_id = arg_opt_text(c.args, 0);
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->clear_history(std::move(workspace_id));
}

Task remove_site_history(Call c) {
    // Required, unlike in clear_history: a missing workspace id fails the call instead of widening
    // it.
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto address = CO_TRY(arg_text(c.args, 1));
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->remove_site_history(std::move(workspace_id), std::move(address));
}

Task list_recent_sites(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    // The count has a fallback of 8 and no error path here, so only the workspace id can fail the
    // argument reading.
    std::uint64_t count = arg_uint(c.args, 1, 8);
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->list_recent_sites(std::move(workspace_id), count);
}

Task list_downloads(Call c) {
    auto workspace_id = arg_opt_text(c.args, 0);
    co_return c.host.list_downloads(workspace_id);
}

// The lambda is no coroutine: it moves the id into the command's by-value parameter and returns
// the awaitable, which download_by_id then awaits.
Task remove_download(Call c) {
    co_return co_await download_by_id(c, [](LibraryCommands& l, std::string id) { return l.remove_download(std::move(id)); });
}
// Shares one library command with show_download; the `show` flag is the sole difference.
Task open_download(Call c) {
    co_return co_await download_by_id(c, [](LibraryCommands& l, std::string id) { return l.open_download(std::move(id), false); });
}
Task show_download(Call c) {
    co_return co_await download_by_id(c, [](LibraryCommands& l, std::string id) { return l.open_download(std::move(id), true); });
}
// Pause, resume and cancel are one library command told apart by the DownloadControl value.
// Whether the download can take the action now is not checked here.
Task pause_download(Call c) {
    co_return co_await download_by_id(c, [](LibraryCommands& l, std::string id) {
        return l.control_download(std::move(id), DownloadControl::Pause);
    });
}
Task resume_download(Call c) {
    co_return co_await download_by_id(c, [](LibraryCommands& l, std::string id) {
        return l.control_download(std::move(id), DownloadControl::Resume);
    });
}
Task cancel_download(Call c) {
    co_return co_await download_by_id(c, [](LibraryCommands& l, std::string id) {
        return l.control_download(std::move(id), DownloadControl::Cancel);
    });
}

// One flag per path, in order: whether the file system has an entry there
// (file or folder); a path that cannot be checked counts as absent.
Task paths_exist(Call c) {
    // Starts as an array so that an empty list is answered with [] and not null.
    Json flags = Json::array();
    for (const auto& path : arg_text_list(c.args, 0)) {
        std::error_code ec;
        // The overload with `ec` reports a failed query there instead of throwing out of the
        // coroutine. For two paths of which only the second exists the answer is [false, true].
        flags.push_back(std::filesystem::exists(std::filesystem::path(path), ec) && !ec);
    }
    co_return flags;
}

Task pick_downloads_folder(Call c) {
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->pick_downloads_folder();
}

// {state, bookmarks, history, downloads} of the active workspace; the lists
// are read one after the other and the first failure fails the call.
Task get_initial(Call c) {
    // One copy of the state serves the whole answer: the id that selects the three lists and the
    // state sent back agree even if the active workspace changes meanwhile.
    state::AppState snapshot = c.host.snapshot_state();
    // A reference into `snapshot`, which must therefore not be moved from before the three reads
    // are done.
    const auto& active = snapshot.active_workspace_id;
    auto bookmarks = CO_TRY(c.host.list_bookmarks(active));
    auto history = CO_TRY(c.host.list_history(active, 500));
    auto downloads = CO_TRY(c.host.list_downloads(active));
    // Reached only when all three lists were read, so a failed call leaves no mark.
    startup::mark("getInitial answered");
    co_return Json{{"state", state::app_state_to_json_value(snapshot)},
                   {"bookmarks", std::move(bookmarks)},
                   {"history", std::move(history)},
                   {"downloads", std::move(downloads)}};
}

}  // namespace tarnix::bridge::methods
