// removeDownload, openDownload, showDownload, pause / resume / cancel and the
// downloads-folder picker. `downloads` of the application holds this run's live
// records; the table holds every download.

#include <filesystem>
#include <system_error>

#include "address/open_outside.hpp"
#include "app/commands/library_commands.hpp"
#include "app/shell/shell_events.hpp"
#include "store/library_writes.hpp"
#include "store/queries.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

constexpr const char* kFileGone = "The file was moved or deleted.";

// The live record's path, else the stored row's.
[[nodiscard]] Result<std::string> save_path_of(BrowserApp& app, const std::string& id) {
    if (auto live = app.downloads().find(id)) return live->save_path;
    auto rows = TRY(store::query_downloads(app.store(), std::nullopt));
    for (const auto& row : rows)
        if (row.id == id) return row.save_path;
    // An id that neither the live records nor the table knows gives an empty path, not an error;
    // open_download reports that as a missing file.
    return std::string();
}

// Anything but Pause reads as resume, so Cancel must be ruled out before the call, as
// control_download does.
const char* method_of(bridge::DownloadControl action) {
    return action == bridge::DownloadControl::Pause ? "pauseDownload" : "resumeDownload";
}

}  // namespace

asio::awaitable<bridge::Answer> AppLibraryCommands::remove_download(std::string download_id) {
    // The live record goes first: the file keeps downloading, and its later events find
    // no record and are dropped (the pump takes back a row it wrote meanwhile).
    app_->downloads().forget(download_id);
    CO_TRY(store::delete_download(app_->store(), download_id));
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppLibraryCommands::open_download(std::string download_id, bool show) {
    auto path = CO_TRY(save_path_of(*app_, download_id));
    if (path.empty()) co_return std::unexpected(AppError::invalid(kFileGone));
    std::filesystem::path file(path);
    auto& launcher = app_->platform()->desktop();
    // The disk check and the launch run on the blocking pool, so they do not hold up the
    // coroutine's executor. Capturing the locals by reference works because the coroutine frame,
    // and the locals in it, stay alive while this is awaited.
    auto done = co_await app_->webviews()->blocking().run([&, show]() -> Result<void> {
        if (show) return address::show_in_folder(file, launcher);
        std::error_code ec;
        // An error while looking at the file also gives false, so an unreadable path is reported
        // like a missing one. Showing the folder skips this check.
        if (!std::filesystem::is_regular_file(file, ec)) return std::unexpected(AppError::invalid(kFileGone));
        return address::open_folder(file, launcher);
    });
    if (!done) co_return std::unexpected(std::move(done).error());
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppLibraryCommands::control_download(std::string download_id,
                                                                     bridge::DownloadControl action) {
    // Cancel is let through even where the engine cannot pause; only pause and resume depend on
    // that ability.
    const bool pause_or_resume = action != bridge::DownloadControl::Cancel;
    if (pause_or_resume && !app_->platform()->can_pause_downloads())
        co_return std::unexpected(AppError::webview(std::string("not supported by this engine: ") + method_of(action)));
    // The action is converted by its number, so both enums must give the same number to the same
    // action. Reordering one alone would, for instance, turn a pause into something else.
    auto op = platform::control_download(app_->main_window(), download_id,
                                         static_cast<platform::DownloadAction>(static_cast<int>(action)));
    bool acted = co_await std::move(op);
    // The live record changes only after the engine has acted. Cancel does not set a state here.
    if (acted && pause_or_resume) {
        auto item = app_->downloads().change(download_id, [&](state::DownloadItem& live, DownloadSpeed*) {
            live.state = action == bridge::DownloadControl::Pause ? "paused" : "progressing";
        });
        // The record may have been forgotten during the wait, for example by remove_download;
        // there is then no item and no event.
        if (item) emit_shell_event(app_->main_window(), "tb:download", state::download_item_to_json_value(*item));
    }
    // A request the engine did not carry out answers false, not an error.
    co_return json(acted);
}

asio::awaitable<bridge::Answer> AppLibraryCommands::pick_downloads_folder() {
    auto op = platform::pick_folder(app_->main_window(), "Choose downloads folder");
    auto choice = co_await std::move(op);
    // The result has two layers: an error means the dialog failed, while an empty choice means no
    // folder was picked. The latter answers null and leaves the settings as they were.
    if (!choice) co_return std::unexpected(std::move(choice).error());
    if (!*choice) co_return json(nullptr);
    std::string folder = (*choice)->string();
    auto settle = app::update_settings(app_, json{{"downloadsPath", folder}});
    // The settings update is awaited first, so the page gets the folder only after that step has
    // finished.
    co_await std::move(settle);
    co_return json(folder);
}

}  // namespace tarnix::app
