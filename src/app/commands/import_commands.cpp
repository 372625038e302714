#include "app/commands/import_commands.hpp"

#include <cerrno>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "address/json_readers.hpp"
#include "app/backup/backup_export.hpp"
#include "app/backup/backup_restore.hpp"
#include "app/commands/library_commands.hpp"
#include "app/shell/list_broadcasts.hpp"
#include "app/shell/shell_events.hpp"
#include "import/chromium_bookmarks.hpp"
#include "import/history_copy.hpp"
#include "import/import_rows.hpp"
#include "import/profile_scanner.hpp"
#include "platform/webview_ops.hpp"
#include "state/state_ops.hpp"
#include "url/percent_encode.hpp"
#include "util/clock.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Work on the blocking pool; a task that throws is the Invalid error with its text.
template <class F>
asio::awaitable<Result<std::invoke_result_t<F&>>> run_blocking(util::BlockingPool& pool, F work) {
    try {
        auto op = pool.run(std::move(work));
        co_return co_await std::move(op);
    } catch (const std::exception& e) {
        co_return std::unexpected(AppError::invalid(e.what()));
    }
}

bool is_true(const json& object, const char* key) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

platform::FileDialog backup_dialog(std::string title, std::string proposed_name) {
    return {std::move(title), {{"Backup", {"json"}}}, std::move(proposed_name), {}};
}

// The whole file, or none when it is larger than any backup may be.
[[nodiscard]] Result<std::optional<std::string>> read_backup_file(const fs::path& path) {
    auto os_error = [] { return AppError::io(std::error_code(errno, std::generic_category())); };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error());
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            AppError error = os_error();
            ::close(fd);
            return std::unexpected(std::move(error));
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > address::max_json_file_bytes) {
            ::close(fd);
            return std::optional<std::string>();
        }
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

// "tb:bookmarks" and then "tb:history" with the active workspace's lists.
[[nodiscard]] Result<void> emit_active_lists(BrowserApp& app) {
    TRY(emit_bookmarks_list(app));
    std::optional<std::string> active = lock_state(app)->active_workspace_id;
    if (!active) return {};
    return emit_history_list(app, *active);
}

}  // namespace

asio::awaitable<Result<json>> AppImportCommands::scan_profiles() {
    auto scan = run_blocking(app_->webviews()->blocking(), [] { return import::scan_browser_profiles(); });
    auto profiles = co_await std::move(scan);
    if (!profiles) co_return std::unexpected(profiles.error());
    json list = json::array();
    for (const auto& p : *profiles) list.push_back(state::to_value(p));
    co_return list;
}

asio::awaitable<Result<json>> AppImportCommands::import_profile(std::string folder, json target, json options) {
    auto& blocking = app_->webviews()->blocking();
    auto scan = run_blocking(blocking, [] { return import::scan_browser_profiles(); });
    auto profiles = co_await std::move(scan);
    if (!profiles) co_return std::unexpected(profiles.error());
    const state::ImportableProfile* profile = nullptr;
    for (const auto& p : *profiles)
        if (p.profile_dir == folder) {
            profile = &p;
            break;
        }
    if (!profile) co_return std::unexpected(AppError::not_found("Browser profile"));
    const fs::path profile_folder = profile->profile_dir;

    std::optional<std::string> target_id;
    bool history_allowed = false;
    if (target.is_string()) {
        auto s = lock_state(*app_);
        const state::Workspace* ws = state::find_workspace(*s, target.get_ref<const std::string&>());
        if (!ws) co_return std::unexpected(AppError::not_found("Workspace"));
        target_id = ws->id;
        history_allowed = !ws->incognito;
    } else {
        history_allowed = !is_true(target, "incognito");
    }

    std::vector<import::ImportedBookmark> bookmarks;
    if (is_true(options, "bookmarks")) {
        auto op = run_blocking(blocking, [profile_folder] { return import::read_chromium_bookmarks(profile_folder); });
        auto read = co_await std::move(op);
        if (!read) co_return std::unexpected(read.error());
        bookmarks = std::move(*read);
    }
    std::vector<import::ImportedVisit> visits;
    if (is_true(options, "history") && history_allowed && is_file(import::history_db_path(profile_folder))) {
        auto op = run_blocking(blocking, [profile_folder] { return import::read_profile_history(profile_folder); });
        auto read = co_await std::move(op);
        if (!read) co_return std::unexpected(read.error());
        if (!*read) co_return std::unexpected(read->error());
        visits = std::move(**read);
    }

    if (!target_id) {
        auto op = workspaces_.create_workspace(target);
        auto made = co_await std::move(op);
        if (!made) co_return std::unexpected(made.error());
        target_id = std::move(*made);
    }
    CO_TRY(save_state(*app_));
    auto added_bookmarks =
        CO_TRY(import::insert_imported_bookmarks(app_->store(), *target_id, bookmarks, clock::now_ms()));
    auto added_visits = CO_TRY(import::insert_imported_visits(app_->store(), *target_id, visits));
    CO_TRY(emit_active_lists(*app_));

    std::string name;
    {
        auto s = lock_state(*app_);
        if (const state::Workspace* ws = state::find_workspace(*s, *target_id)) name = ws->name;
    }
    emit_notice(app_->main_window(), import::format_import_summary(added_bookmarks, added_visits, name));
    co_return json{{"workspaceId", *target_id}, {"bookmarks", added_bookmarks}, {"history", added_visits}};
}

asio::awaitable<Result<json>> AppImportCommands::export_backup() {
    const state::AppState snapshot = snapshot_state(*app_);
    auto document = CO_TRY(build_backup_document(snapshot, app_->store(), clock::now_ms()));
    auto dialog = platform::save_file_dialog(app_->main_window(), backup_dialog("Export backup", backup_file_name()));
    auto chosen = co_await std::move(dialog);
    if (!chosen) co_return std::unexpected(chosen.error());
    if (!*chosen) co_return json{{"canceled", true}, {"ok", false}};
    const fs::path path = **chosen;
    auto write = run_blocking(app_->webviews()->blocking(), [path, text = backup_file_text(document)] {
        return replace_file_contents(path, text);
    });
    auto written = co_await std::move(write);
    if (!written) co_return std::unexpected(written.error());
    if (!*written) co_return std::unexpected(written->error());
    co_return json{{"ok", true}, {"path", url::to_valid_utf8(path.string())}};
}

asio::awaitable<Result<json>> AppImportCommands::restore_backup() {
    auto dialog = platform::open_file_dialog(app_->main_window(), backup_dialog("Restore backup", ""));
    auto chosen = co_await std::move(dialog);
    if (!chosen) co_return std::unexpected(chosen.error());
    if (!*chosen) co_return json{{"canceled", true}, {"ok", false}};
    const fs::path path = **chosen;
    auto read = run_blocking(app_->webviews()->blocking(), [path] { return read_backup_file(path); });
    auto text = co_await std::move(read);
    if (!text) co_return std::unexpected(text.error());
    if (!*text) co_return std::unexpected(text->error());
    const json document = **text ? address::parse_json_lenient(***text) : json();
    if (!is_acceptable_backup(document)) co_return json{{"error", kNotABackup}, {"ok", false}};
    auto counts = CO_TRY(restore_backup_document(*app_, document));
    co_return json{{"imported",
                    {{"bookmarks", counts.bookmarks},
                     {"history", counts.history},
                     {"tabs", counts.tabs},
                     {"workspaces", counts.workspaces}}},
                   {"ok", true}};
}

}  // namespace tarnix::app
