/*
 * Creates, changes, switches, clears and deletes workspaces, keeping the state, the webviews, the
 * database row and the profile folder in step. Creation and updates both pass through
 * `apply_workspace_fields`, which merges the page's JSON into a workspace and checks the result
 * before it counts. The state is changed under the lock and published after it; webviews are
 * closed or muted next, and `apply_state_change` comes last. Profile folders are deleted by a
 * separate task that retries, since the engine may let go of the files late.
 */
#include "app/commands/workspace_commands.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "app/background/egress_refresh.hpp"
#include "app/commands/tab_commands.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/publication/state_publication.hpp"
#include "app/task_end.hpp"
#include "platform/webview_ops.hpp"
#include "state/home_page.hpp"
#include "state/name_rules.hpp"
#include "state/new_tab.hpp"
#include "state/proxy_address.hpp"
#include "state/state_ops.hpp"
#include "state/workspace_ops.hpp"
#include "util/log.hpp"
#include "util/safe_path.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"
#include "webview_manager/webview_params.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

spdlog::logger& app_log() { return log::get("tarnix_browser::app"); }

constexpr std::size_t kNameLimit = 40;  // characters

// Keys the page's patch never changes: identity, the tab and group lists and the tab
// references that the tab commands keep consistent.
constexpr std::string_view kFixedKeys[] = {"id", "tabs", "groups", "partition", "createdAt", "activeTabId"};

bool is_fixed_key(std::string_view key) { return std::ranges::find(kFixedKeys, key) != std::end(kFixedKeys); }

// Counts code points, not bytes, so the cut never falls inside a UTF-8 sequence. With a limit of 2
// and three letters of two bytes each, `end` stops at 4 and two whole letters remain.
std::string first_characters(std::string_view text, std::size_t limit) {
    std::size_t count = 0, end = 0;
    for_each_code_point(text, [&](UChar32, std::size_t, std::size_t stop) {
        if (count == limit) return false;
        ++count;
        end = stop;
        return true;
    });
    return std::string(text.substr(0, end));
}

// Trimmed, and none when nothing is left.
void tidy_optional(std::optional<std::string>& text) {
    if (!text) return;
    // The view points into the string that is about to be replaced, so the result is built as a
    // new string before it is assigned.
    std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty())
        text.reset();
    else
        text = std::string(trimmed);
}

// None is valid and means that no timezone is set. Blank text has become none by the time this
// runs, because `tidy_optional` goes first.
[[nodiscard]] Result<void> check_timezone(const std::optional<std::string>& zone) {
    if (!zone || state::is_timezone_name(*zone)) return {};
    return std::unexpected(AppError::invalid("The timezone must be a name like Europe/Berlin."));
}

[[nodiscard]] Result<void> check_locale(const std::optional<std::string>& locale) {
    if (!locale || state::is_language_code(*locale)) return {};
    return std::unexpected(AppError::invalid("The language must be a code like de-DE."));
}

// Reports failure as a value instead of throwing, which `remove_profile_folder` needs to decide on
// another attempt. A folder that is already gone counts as removed.
std::error_code remove_folder_tree(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec == std::errc::no_such_file_or_directory) return {};
    return ec;
}

}  // namespace

// Builds and checks a separate workspace and assigns it only at the end, so on any error the
// caller's workspace is unchanged. A patch that is not an object changes no key, but the checks
// still run.
Result<void> apply_workspace_fields(state::Workspace& workspace, const json& patch) {
    json merged = state::workspace_to_json_value(workspace);
    if (patch.is_object()) {
        for (const auto& [key, value] : patch.items()) {
            // A value replaces the old one as a whole. A patch of {"proxy": {"host": "h"}}
            // therefore does not keep the port or login of the earlier proxy.
            if (!is_fixed_key(key)) merged[key] = value;
        }
    }
    state::Workspace ws = TRY(state::workspace_from_json_value(merged));

    // Trimmed before it is cut, so leading spaces do not use up the limit; of a name with 45
    // characters the first 40 stay.
    ws.name = first_characters(trim_white_space(ws.name), kNameLimit);
    if (ws.name.empty()) return std::unexpected(AppError::invalid("Give the workspace a name."));
    tidy_optional(ws.timezone);
    tidy_optional(ws.locale);
    if (ws.proxy) {
        tidy_optional(ws.proxy->timezone_manual);
        ws.proxy->host = std::string(trim_white_space(ws.proxy->host));
        // A proxy without a host means no proxy, so blanking the host removes it along with its
        // other fields.
        if (ws.proxy->host.empty()) {
            ws.proxy.reset();
        } else {
            if (ws.proxy->protocol.empty()) ws.proxy->protocol = "http";
            // Called for its check alone; the address it builds is not kept. The protocol has to
            // be filled in before, since it is part of what is checked.
            TRY(state::proxy_server_url(*ws.proxy));
        }
    }
    TRY(check_timezone(ws.timezone));
    if (ws.proxy) {
        TRY(check_timezone(ws.proxy->timezone_manual));
    }
    TRY(check_locale(ws.locale));
    workspace = std::move(ws);
    return {};
}

// Runs the deletion on the blocking pool, so the event loop is free meanwhile. It is started as a
// task of its own and therefore owns the folder path and the options; a final failure is logged,
// not returned.
asio::awaitable<void> remove_profile_folder(util::BlockingPool& blocking, std::filesystem::path folder,
                                            FolderRemoval how) {
    // A caller may bring its own removal function; without one the folder tree is really deleted.
    if (!how.remove) how.remove = remove_folder_tree;
    std::optional<asio::steady_timer> pause;
    std::error_code failure;
    for (std::uint32_t attempt = 1; attempt <= how.attempts; ++attempt) {
        // Named first: g++ 12 destroys a temporary of the co_await expression twice.
        auto op = blocking.run([remove = how.remove, folder] { return remove(folder); });
        failure = co_await std::move(op);
        if (!failure) co_return;
        // Leaves before the pause, as no attempt follows: three attempts have at most two pauses
        // between them.
        if (attempt == how.attempts) break;
        // The engine may still hold files of a profile whose webviews just closed.
        if (!pause) pause.emplace(co_await asio::this_coro::executor);
        pause->expires_after(how.pause);
        co_await pause->async_wait(asio::use_awaitable);
    }
    app_log().warn("could not delete {}", folder.string());
    app_log().debug("the last removal of {} failed: {}", folder.string(), failure.message());
}

asio::awaitable<Result<std::string>> AppWorkspaceCommands::create_workspace(json details) {
    if (!details.is_object()) co_return std::unexpected(AppError::invalid("Workspace details are missing."));
    // A missing key and a value that is not text both give the fallback.
    auto text_or = [&](const char* key, std::string fallback) {
        auto it = details.find(key);
        return it != details.end() && it->is_string() ? it->get<std::string>() : fallback;
    };
    std::string name(trim_white_space(text_or("name", "")));
    if (name.empty()) name = "Workspace";
    state::Workspace ws = state::new_workspace(name, text_or("color", "#7c5cff"), text_or("icon", "briefcase"));
    // The details also run through the patch rules, so a new workspace meets the same checks as a
    // later update, and fixed keys such as the id or the tabs cannot be set from the page.
    CO_TRY(apply_workspace_fields(ws, details));
    // Set after the details, because they decide whether the workspace is incognito. For the id w1
    // this gives "persist:w1", or "temp:w1" when incognito.
    ws.partition = (ws.incognito ? "temp:" : "persist:") + ws.id;
    const std::string id = ws.id;
    {
        auto state = lock_state(*app_);
        // Done under the lock because the home page comes from the settings. The first tab is
        // added before the references are repaired, so that they have a tab to point to.
        ws.tabs.push_back(state::new_tab(ws.id, state::home_page(state->settings)));
        state::repair_tab_refs(ws);
        state::add_workspace_in_state(*state, std::move(ws));
    }
    publish_state(*app_);
    auto executor = co_await asio::this_coro::executor;
    // Gets only the id, so it is started once the workspace is in the state and can be found
    // there.
    start_refresh_egress(app_, id, executor);
    co_await apply_state_change(app_, false);
    co_return id;
}

asio::awaitable<Result<void>> AppWorkspaceCommands::update_workspace(std::string workspace_id, json patch) {
    // The key's presence decides, not its value: a patch that sets the proxy to null removes it
    // and counts as well.
    const bool proxy_patched = patch.is_object() && patch.contains("proxy");
    bool params_changed = false, mute_changed = false;
    {
        auto state = lock_state(*app_);
        state::Workspace* ws = state::find_workspace(*state, workspace_id);
        if (!ws) co_return std::unexpected(AppError::not_found("Workspace"));
        const auto params_before = webview_manager::webview_params(*ws);
        // The patch is tried on a copy. If it is refused, the command returns with the state
        // untouched and nothing published.
        state::Workspace changed = *ws;
        CO_TRY(apply_workspace_fields(changed, patch));
        if (proxy_patched) {
            // The detected timezone and the check's outcome belong to one endpoint; a
            // new login on the same endpoint keeps them.
            const bool same_endpoint = changed.proxy && state::has_usable_proxy_host(*ws) &&
                                       changed.proxy->protocol == ws->proxy->protocol &&
                                       changed.proxy->host == ws->proxy->host && changed.proxy->port == ws->proxy->port;
            if (same_endpoint) {
                // The patch replaced the whole proxy object, so the detected timezone is taken
                // from the old one and not from the page. A changed port alone, say 8080 to 8081,
                // makes another endpoint and clears both values.
                changed.proxy->timezone = ws->proxy->timezone;
                changed.proxy_status = ws->proxy_status;
            } else {
                if (changed.proxy) changed.proxy->timezone.reset();
                changed.proxy_status.reset();
            }
        }
        // Compared before the move below overwrites the old workspace.
        mute_changed = changed.muted != ws->muted;
        *ws = std::move(changed);
        // Compared after the proxy's timezone has been settled, so that the parameters tested are
        // those the state now holds.
        params_changed = !(webview_manager::webview_params(*ws) == params_before);
    }
    publish_state(*app_);
    // New settings need new webviews (and a new local proxy); the next showing makes them.
    if (params_changed) co_await app_->webviews()->close_workspace_webviews(workspace_id);
    // Comes after the closing, so it reaches only webviews that exist at this point.
    if (mute_changed) co_await apply_workspace_mute(app_, workspace_id);
    if (proxy_patched) {
        auto executor = co_await asio::this_coro::executor;
        start_refresh_egress(app_, workspace_id, executor);
    }
    co_await apply_state_change(app_, false);
    co_return Result<void>{};
}

asio::awaitable<Result<void>> AppWorkspaceCommands::mute_workspace(std::string workspace_id, bool muted) {
    // Named first: g++ 12 cannot keep an initializer list inside a co_await expression.
    json patch = {{"muted", muted}};
    // Uses the full update path, so publication, the check for a real change and the error for an
    // unknown workspace are the same as for any other patch.
    auto done = co_await update_workspace(std::move(workspace_id), std::move(patch));
    co_return done;
}

asio::awaitable<Result<void>> AppWorkspaceCommands::switch_workspace(std::string workspace_id) {
    Result<void> done;
    {
        auto state = lock_state(*app_);
        const std::string home = state::home_page(state->settings);
        done = state::activate_workspace_in_state(*state, workspace_id, home);
    }
    // Published on every outcome, a missing workspace included.
    publish_state(*app_);
    if (!done) co_return done;
    co_await apply_state_change(app_, false);
    co_return Result<void>{};
}

asio::awaitable<Result<void>> AppWorkspaceCommands::delete_workspace(std::string workspace_id) {
    const AppError last = AppError::invalid("The last workspace can't be deleted.");
    {
        auto state = lock_state(*app_);
        // Checked under the same lock as the removal, so of two deletions arriving together with
        // two workspaces left, only one can pass.
        if (state->workspaces.size() < 2) co_return std::unexpected(last);
        if (!state::find_workspace(*state, workspace_id)) co_return std::unexpected(AppError::not_found("Workspace"));
        state::delete_workspace_in_state(*state, workspace_id);
    }
    publish_state(*app_);
    {
        // Out of the state first, then its webviews closed under the sync lock: a
        // showing that read the state before the removal has ended by then, and no
        // later one can build a webview for the workspace again.
        auto sync = co_await app_->webview_sync_turn();
        co_await app_->webviews()->close_workspace_webviews(workspace_id);
    }
    // The save writes the remaining workspaces and never deletes a row, so the
    // workspace's row (with its tabs, history and the rest) goes explicitly, after it:
    // a save that began before the removal cannot bring the row back.
    CO_TRY(save_state(*app_));
    {
        auto c = CO_TRY(app_->store().connection());
        auto drop = CO_TRY(c->prepare("DELETE FROM profiles WHERE id = ?"));
        CO_TRY(drop.bind_all(workspace_id));
        CO_TRY(drop.run());
    }
    // Reached only when the save and the row's deletion have succeeded. The deletion of the files
    // runs on by itself, and the command does not wait for it.
    co_await start_folder_removal(workspace_id);
    co_await apply_state_change(app_, false);
    co_return Result<void>{};
}

asio::awaitable<Result<void>> AppWorkspaceCommands::clear_workspace_data(std::string workspace_id) {
    // Copied out under the lock, since the loops below await and the tab list may change
    // meanwhile.
    std::vector<std::string> tab_ids;
    {
        auto state = lock_state(*app_);
        const state::Workspace* ws = state::find_workspace(*state, workspace_id);
        if (!ws) co_return std::unexpected(AppError::not_found("Workspace"));
        for (const auto& tab : ws->tabs) tab_ids.push_back(tab.id);
    }
    // The profile is shared by the workspace's webviews: any one of them clears it.
    bool cleared = false;
    for (const auto& tab_id : tab_ids) {
        auto view = co_await app_->webviews()->tab_webview(tab_id);
        if (!view) continue;
        auto done = co_await platform::clear_profile_browsing_data(*view);
        if (!done) {
            const AppError& e = done.error();
            // An error of another kind is wrapped as a webview error, so the caller sees one kind
            // for a failed clearing.
            co_return std::unexpected(e.kind() == ErrorKind::Webview ? e : AppError::webview(e.display()));
        }
        cleared = true;
        break;
    }
    if (cleared) {
        // All tabs are reloaded, not just the one that did the clearing, because their pages were
        // loaded with the old data. A failed reload is only logged, as the clearing itself is
        // done.
        for (const auto& tab_id : tab_ids) {
            const auto reload = static_cast<std::int64_t>(platform::TabAction::Reload);
            auto reloaded = co_await app_->webviews()->run_nav_action(tab_id, reload);
            if (!reloaded) app_log().info("reloading a cleared tab failed: {}", reloaded.error().display());
        }
    } else {
        // Without a webview the engine holds nothing of the profile: its folder goes.
        co_await app_->webviews()->close_workspace_webviews(workspace_id);
        co_await start_folder_removal(workspace_id);
    }
    co_await apply_state_change(app_, false);
    co_return Result<void>{};
}

asio::awaitable<void> AppWorkspaceCommands::start_folder_removal(const std::string& workspace_id) {
    // The folder is deleted with everything in it, so an id that does not give a child of the
    // profiles folder ends the removal before it starts.
    auto folder = util::child_path(app_->profiles_root(), workspace_id);
    if (!folder) {
        app_log().warn("the workspace id {:?} names no profile folder; nothing was removed", workspace_id);
        co_return;
    }
    // The task gets its own copy of the path, since `workspace_id` is a reference that need not
    // outlive this call.
    asio::co_spawn(co_await asio::this_coro::executor,
                   remove_profile_folder(app_->webviews()->blocking(), std::move(*folder)),
                   log_task_end("removing the profile folder"));
}

asio::awaitable<json> AppWorkspaceCommands::check_proxy(state::ProxyConfig proxy) {
    // Tests the configuration as passed in, without reading or changing any workspace here. The
    // `app::` picks the free function over this method of the same name.
    auto answer = co_await app::check_proxy(app_->egress().service(), std::move(proxy));
    co_return answer;
}

}  // namespace tarnix::app
