/*
 * Changes tabs in the shared application state, then brings the page and the webviews in line with
 * it. A command takes the state lock in a short inner scope, copies out the ids or addresses it
 * needs, and lets the lock go before it publishes or awaits. Webviews are handled after that,
 * through `apply_state_change` or calls on the webview manager that name the tab by id. Opening
 * from a page, duplicating, reopening and viewing source all lead to the free `create_tab`;
 * stepping and restoring from the archive lead to `switch_tab`. Because the lock is dropped
 * between steps, a tab may vanish in between, so later steps look it up again.
 */
#include "app/commands/tab_commands.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "address/address_input.hpp"
#include "address/url_acceptance.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/publication/state_publication.hpp"
#include "app/shell/shell_events.hpp"
#include "app/task_end.hpp"
#include "state/home_page.hpp"
#include "state/internal_pages.hpp"
#include "state/new_tab.hpp"
#include "state/state_ops.hpp"
#include "state/workspace_ops.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/white_space.hpp"

namespace tarnix::app {

namespace {

using bridge::TabRef;

spdlog::logger& app_log() { return log::get("tarnix_browser::app"); }

// A closed tab's webview waits for the content area to stop showing it, so that
// the next tab is up before the old one goes.
constexpr int kCloseChecks = 50;
// Together with `kCloseChecks` this bounds the wait: 50 checks of 10 ms, about half a second.
// After that the webview is closed even if it is still visible.
constexpr std::chrono::milliseconds kCloseCheckInterval{10};

// A missing key and a value of another type, such as null or a number, both give none, so callers
// need no type check of their own.
std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Keeps the split unless the setting is exactly "single".
bool keep_split(const state::Settings& settings) {
    if (!settings.is_object()) return true;
    auto mode = text_member(settings, "splitMode");
    // An absent mode is an empty optional, which is unequal to any string, so the split is kept in
    // that case too.
    return mode != "single";
}

// Expects the caller to hold the state lock and returns the new tab's id. It fails before its
// first change to the state, so an error leaves the state as it was.
[[nodiscard]] Result<std::string> add_tab_in_state(state::AppState& s, const std::optional<std::string>& workspace_id,
                                                   const std::optional<std::string>& url,
                                                   const std::optional<std::string>& insert_after, bool activate,
                                                   bool exact_address) {
    std::string address;
    if (exact_address && url) {
        address = *url;
    } else if (url && !trim_white_space(*url).empty()) {
        address = address::normalize_address_input(s.settings, *url);
    }
    // Catches a missing url, one of nothing but white space, an exact address that is empty, and
    // input that normalized to nothing.
    if (address.empty()) address = state::home_page(s.settings);

    state::Workspace* ws = workspace_id ? state::find_workspace(s, *workspace_id) : nullptr;
    // An unknown workspace id falls back to the active workspace instead of failing; "not found"
    // comes back only when that one is missing as well.
    if (!ws && s.active_workspace_id) ws = state::find_workspace(s, *s.active_workspace_id);
    if (!ws) return std::unexpected(AppError::not_found("Workspace"));

    state::Tab tab = state::new_tab(ws->id, address);
    // Copied before the tab is moved into the list, since the id is still needed for the
    // references below and as the result.
    std::string id = tab.id;
    auto at = ws->tabs.end();
    // With tabs A, B, C and `insert_after` naming B, the new tab lands between B and C. An id that
    // is not in this workspace leaves the position at the end.
    if (insert_after) {
        auto after = std::ranges::find(ws->tabs, *insert_after, &state::Tab::id);
        if (after != ws->tabs.end()) at = std::next(after);
    }
    ws->tabs.insert(at, std::move(tab));
    if (activate) {
        // Focus moves along with the active tab because `current_tab_ids` prefers the focused one;
        // otherwise commands would still act on the tab focused before. The references are
        // repaired after the insert, when the new id can be found in the list.
        ws->active_tab_id = id;
        ws->focused_tab_id = id;
        state::repair_tab_refs(*ws);
        s.active_workspace_id = ws->id;
    }
    return id;
}

// Only pages worth going back to are remembered.
bool worth_reopening(const std::string& url) {
    return !url.empty() && url != "about:blank" && url != state::new_tab_page;
}

// Runs as a task of its own after `close_tab` has returned, so it owns its parameters by value
// instead of referring to the caller's.
asio::awaitable<void> close_when_hidden(std::shared_ptr<BrowserApp> app, std::string tab_id) {
    auto webviews = app->webviews();
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // Visibility is tested before each pause, so a tab that is hidden already is closed without
    // waiting.
    for (int i = 0; i < kCloseChecks && webviews->is_tab_visible(tab_id); ++i) {
        timer.expires_after(kCloseCheckInterval);
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_await webviews->close_tab_webview(std::move(tab_id));
}

// The active workspace's active tab and its split partner are on screen.
bool on_screen(const state::AppState& s, const TabRef& tab) {
    // A tab of a workspace in the background counts as off screen even when it is that workspace's
    // active tab.
    if (s.active_workspace_id != tab.first) return false;
    const state::Workspace* ws = state::find_workspace(s, tab.first);
    return ws && (ws->active_tab_id == tab.second || ws->split_tab_id == tab.second);
}

}  // namespace

// Takes the state lock itself and returns copies of the ids. They stay usable after the lock is
// gone, but the tab may have been closed by then, so callers must be ready not to find it.
std::optional<TabRef> current_tab_ids(BrowserApp& app) {
    auto s = lock_state(app);
    if (!s->active_workspace_id) return std::nullopt;
    const state::Workspace* ws = state::find_workspace(*s, *s->active_workspace_id);
    if (!ws) return std::nullopt;
    const auto& tab_id = ws->focused_tab_id ? ws->focused_tab_id : ws->active_tab_id;
    if (!tab_id) return std::nullopt;
    return TabRef{ws->id, *tab_id};
}

// The state change is complete and the lock released before anything is awaited. The pop-up is
// tied to the tab id inside the lock, because other tasks can see the tab as soon as the lock
// goes.
asio::awaitable<Result<std::string>> create_tab(std::shared_ptr<BrowserApp> app,
                                                std::optional<std::string> workspace_id,
                                                std::optional<std::string> url,
                                                std::optional<std::string> insert_after, bool activate,
                                                bool exact_address, std::uint64_t popup) {
    Result<std::string> id;
    {
        auto s = lock_state(*app);
        id = add_tab_in_state(*s, workspace_id, url, insert_after, activate, exact_address);
        // Before anything else can make the tab's webview.
        if (id && popup != 0) app->webviews()->hold_popup_for_tab(*id, popup);
    }
    // A failed insert changed nothing, so there is nothing to publish.
    if (!id) co_return id;
    publish_state(*app);
    // A background tab leaves what is on screen as it was, so only an activated one needs this
    // step.
    if (activate) co_await apply_state_change(app, true);
    co_return id;
}

// Returns the parsed address in its serialized form, not the text passed in, so that what was
// checked is what gets opened. The blank page has to match as a whole: about:blank passes,
// about:blank#x does not.
std::optional<std::string> page_openable_url(std::string_view url) {
    auto parsed = url::Url::parse(url);
    if (!parsed) return std::nullopt;
    if (parsed->scheme() == "http" || parsed->scheme() == "https" || parsed->href() == "about:blank")
        return parsed->href();
    return std::nullopt;
}

namespace {

// A page's source, as the menu entry "View page source" asks for it.
std::optional<std::string> web_page_source_url(std::string_view url) {
    // Both tests are needed: the scheme test limits this to source views, and `is_allowed_url`
    // then judges the address as a whole.
    auto parsed = url::Url::parse(url);
    if (!parsed || parsed->scheme() != "view-source" || !address::is_allowed_url(*parsed)) return std::nullopt;
    return parsed->href();
}

// A pop-up's page runs already, and its opener holds it: its webview is made now,
// shown or not (a background tab, a blank page).
asio::awaitable<void> make_popup_webview(std::shared_ptr<BrowserApp> app, std::string tab_id) {
    // Filled under the state lock and used after it, so the state is not held while the webview is
    // being made.
    std::optional<webview_manager::TabWebviewRequest> request;
    {
        auto s = lock_state(*app);
        // Searches every workspace by tab id, since `create_tab` may have put the tab into the
        // active workspace when the requested one was gone.
        for (auto& ws : s->workspaces) {
            if (const state::Tab* tab = state::find_tab(ws, tab_id)) request = webview_manager::tab_webview_request(*tab, ws);
        }
    }
    // The tab can have been closed while `create_tab` was finishing; then there is nothing to
    // build.
    if (!request) co_return;
    auto op = app->webviews()->prepare_tab_webviews({std::move(*request)});
    if (auto made = co_await std::move(op); !made)
        app_log().warn("the pop-up's tab {} has no webview: {}", tab_id, made.error().display());
}

}  // namespace

// The address is judged at once, on the caller's side; only an accepted one starts a task. Errors
// after that point cannot be returned, which is why they are shown as a notice.
void open_tab_task(std::shared_ptr<BrowserApp> app, const asio::io_context::executor_type& executor,
                   std::string workspace_id, std::string url, bool background, bool by_user, std::uint64_t popup) {
    // A page may open web pages and the blank page, never an internal page or a
    // text for the address bar to interpret.
    auto openable = page_openable_url(url);
    if (!openable && by_user) openable = web_page_source_url(url);
    if (!openable) {
        app_log().info("a page asked for a tab on a refused address: {}", url);
        platform::post_drop_popup(app->main_window(), popup);
        return;
    }
    url = std::move(*openable);
    // The lambda captures nothing and gets everything as parameters. Parameters are moved into the
    // coroutine's frame, while captures would stay in the lambda object, which is gone once this
    // function returns and the task is still running.
    auto task = [](std::shared_ptr<BrowserApp> app, std::string workspace_id, std::string url, bool background,
                   std::uint64_t popup) -> asio::awaitable<void> {
        // `exact_address` is true because the address has been checked and serialized above;
        // reading it as address-bar input could turn it into something else. Without
        // `insert_after` the tab goes to the end of the list.
        auto op = create_tab(app, std::move(workspace_id), std::move(url), std::nullopt, !background, true, popup);
        auto id = co_await std::move(op);
        if (!id) {
            platform::post_drop_popup(app->main_window(), popup);
            emit_notice(app->main_window(), id.error().display());
            co_return;
        }
        // Has to follow `create_tab`, which recorded the pop-up under this id and put the tab into
        // the state that `make_popup_webview` reads.
        if (popup != 0) co_await make_popup_webview(app, *id);
    };
    asio::co_spawn(executor, task(std::move(app), std::move(workspace_id), std::move(url), background, popup),
                   log_task_end("opening the tab"));
}

// Copies the wanted flags out under the lock first, because finding and muting the webviews
// awaits. One failure does not stop the loop; the remaining tabs still get their state.
asio::awaitable<void> apply_workspace_mute(std::shared_ptr<BrowserApp> app, std::string workspace_id) {
    std::vector<std::pair<std::string, bool>> wanted;
    {
        auto s = lock_state(*app);
        const state::Workspace* ws = state::find_workspace(*s, workspace_id);
        if (!ws) co_return;
        // Either flag is enough. The tab's own flag is not overwritten, so when the workspace is
        // unmuted again, a tab muted by itself stays silent.
        for (const auto& tab : ws->tabs) wanted.emplace_back(tab.id, tab.muted || ws->muted);
    }
    auto webviews = app->webviews();
    for (auto& [tab_id, muted] : wanted) {
        auto view = co_await webviews->tab_webview(tab_id);
        // A tab without a webview has nothing to mute now and is no failure.
        if (!view) continue;
        auto op = webview_manager::set_tab_muted(*view, muted);
        auto done = co_await std::move(op);
        if (!done) app_log().warn("muting the tab {} failed: {}", tab_id, done.error().display());
    }
}

asio::awaitable<Result<std::string>> AppTabCommands::create_tab(std::optional<std::string> workspace_id,
                                                                std::optional<std::string> url,
                                                                std::optional<std::string> insert_after,
                                                                bool activate) {
    // The `app::` is needed, since inside the class the plain name means this method.
    // `exact_address` keeps its default of false, so the url is read as address-bar input.
    auto op = app::create_tab(app_, std::move(workspace_id), std::move(url), std::move(insert_after), activate);
    co_return co_await std::move(op);
}

asio::awaitable<Result<void>> AppTabCommands::switch_tab(TabRef tab) {
    Result<void> done;
    {
        auto s = lock_state(*app_);
        done = state::activate_tab_in_state(*s, tab.first, tab.second, keep_split(s->settings));
    }
    // Published on every outcome, a missing tab included.
    publish_state(*app_);
    // A failed switch ends here, after the publication but before the webviews are touched.
    if (!done) co_return done;
    co_await apply_state_change(app_, true);
    co_return Result<void>{};
}

asio::awaitable<void> switch_tab_by_step(std::shared_ptr<BrowserApp> app, int step) {
    std::optional<TabRef> target;
    {
        auto s = lock_state(*app);
        const state::Workspace* ws =
            s->active_workspace_id ? state::find_workspace(*s, *s->active_workspace_id) : nullptr;
        // The tab pointer is valid only under the lock, so the ids are copied out. Without an
        // active workspace or a tab to step to, the key press does nothing.
        if (const state::Tab* tab = ws ? state::stepped_tab(*ws, step) : nullptr) target = TabRef{ws->id, tab->id};
    }
    if (!target) co_return;
    // Kept as a local because `switch_tab` is a member coroutine: it uses the object until it
    // finishes, and this frame holds it that long.
    AppTabCommands commands(app);
    auto op = commands.switch_tab(std::move(*target));
    if (auto done = co_await std::move(op); !done) app_log().warn("switching tabs: {}", done.error().display());
}

// Without a tab the action goes to the current one; when there is no current tab either, it
// succeeds and does nothing.
asio::awaitable<Result<void>> AppTabCommands::run_tab_action(std::optional<TabRef> tab, platform::TabAction action) {
    auto target = tab ? tab : current_tab_ids(*app_);
    if (!target) co_return Result<void>{};
    auto webviews = app_->webviews();
    // Noted in a flag so that the lock on the maps ends with the inner scope and is not held while
    // the action runs.
    bool has_webview = false;
    {
        auto op = webviews->lock_maps();
        auto maps = co_await std::move(op);
        has_webview = maps->tabs.contains(target->second);
    }
    if (has_webview) {
        auto op = webviews->run_nav_action(target->second, static_cast<std::int64_t>(action));
        co_return co_await std::move(op);
    }
    // Asleep or not shown yet: showing it loads its address.
    co_await apply_state_change(app_, false);
    co_return Result<void>{};
}

// Stores the new address in the tab first and then makes the webview follow. A web address
// navigates the webview that exists, an internal page closes it, and the final
// `apply_state_change` covers a tab that had none.
asio::awaitable<Result<void>> AppTabCommands::nav_go(std::string input) {
    auto target = current_tab_ids(*app_);
    if (!target) co_return Result<void>{};
    std::string address;
    Result<bool> navigated;
    {
        auto s = lock_state(*app_);
        address = address::normalize_address_input(s->settings, input);
        navigated = state::navigate_tab_in_state(*s, target->first, target->second, address);
    }
    publish_state(*app_);
    if (!navigated) co_return std::unexpected(navigated.error());
    auto webviews = app_->webviews();
    // Tested before the internal pages. An address that fits neither branch leaves the webview as
    // it is.
    if (address::parse_allowed_url(address)) {
        auto view = co_await webviews->tab_webview(target->second);
        // No webview is not an error here: the address is in the state already, and showing the
        // tab loads it.
        if (view) {
            auto op = platform::navigate(*view, address);
            auto done = co_await std::move(op);
            if (!done) co_return done;
        }
    } else if (state::is_internal_url(address) || address == state::new_tab_page) {
        // The shell page draws these pages itself.
        co_await webviews->close_tab_webview(target->second);
    }
    co_await apply_state_change(app_, true);
    co_return Result<void>{};
}

asio::awaitable<Result<void>> AppTabCommands::close_tab(TabRef tab) {
    std::optional<state::Tab> closed;
    {
        auto s = lock_state(*app_);
        const std::string home = state::home_page(s->settings);
        closed = state::close_tab_in_state(*s, tab.first, tab.second, home);
    }
    // Kept with its workspace id, so that `reopen_closed_tab` can put the tab back where it was.
    if (closed && worth_reopening(closed->url)) app_->closed_tabs().remember(tab.first, closed->url);
    publish_state(*app_);
    // Has to come before the visibility test: it brings the next tab up, and the test then tells
    // whether the old webview can go at once or must wait.
    co_await apply_state_change(app_, false);
    auto webviews = app_->webviews();
    if (webviews->is_tab_visible(tab.second)) {
        // Started as a separate task so that the command can answer without sitting through the
        // wait for the tab to be hidden.
        asio::co_spawn(co_await asio::this_coro::executor, close_when_hidden(app_, tab.second),
                       log_task_end("closing the tab's webview"));
    } else {
        co_await webviews->close_tab_webview(tab.second);
    }
    co_return Result<void>{};
}

asio::awaitable<Result<void>> AppTabCommands::sleep_tab(TabRef tab) {
    {
        auto s = lock_state(*app_);
        // A tab on screen, as active tab or split partner, is left awake, and the request still
        // counts as a success.
        if (on_screen(*s, tab)) co_return Result<void>{};
    }
    co_await app_->webviews()->close_tab_webview(tab.second);
    Result<void> done;
    {
        // The lock was free while the webview closed, so the tab is named by id again; if the
        // state change fails now, the error is returned after the publication and no event is
        // sent.
        auto s = lock_state(*app_);
        done = state::sleep_tab_in_state(*s, tab.first, tab.second);
    }
    publish_state(*app_);
    if (!done) co_return done;
    emit_shell_event(app_->main_window(), "tb:tab",
                     {{"kind", "sleep"}, {"workspaceId", tab.first}, {"tabId", tab.second}});
    co_return Result<void>{};
}

asio::awaitable<Result<std::string>> AppTabCommands::duplicate_tab(TabRef tab) {
    std::string url;
    {
        auto s = lock_state(*app_);
        state::Tab* found = state::find_tab(*s, tab.first, tab.second);
        if (!found) co_return std::unexpected(AppError::not_found("Tab"));
        url = found->url;
    }
    // The original's id as `insert_after` puts the copy right behind it. Only the address is
    // carried over; pin, mute and group stay with the original.
    auto op = app::create_tab(app_, tab.first, std::move(url), tab.second, true);
    co_return co_await std::move(op);
}

asio::awaitable<Result<void>> AppTabCommands::mute_tab(TabRef tab, bool muted) {
    Result<void> done;
    {
        auto s = lock_state(*app_);
        done = state::set_tab_muted_in_state(*s, tab.first, tab.second, muted);
    }
    publish_state(*app_);
    if (!done) co_return done;
    // Goes through the whole workspace instead of this one webview so that the workspace's own
    // mute counts: unmuting a tab in a muted workspace changes its flag, but it stays silent.
    co_await apply_workspace_mute(app_, tab.first);
    co_return Result<void>{};
}

asio::awaitable<Result<void>> AppTabCommands::pin_tab(TabRef tab, bool pinned) {
    Result<void> done;
    {
        auto s = lock_state(*app_);
        state::Tab* found = state::find_tab(*s, tab.first, tab.second);
        if (found) {
            found->pinned = pinned;
        } else {
            done = std::unexpected(AppError::not_found("Tab"));
        }
    }
    publish_state(*app_);
    if (!done) co_return done;
    {
        auto s = lock_state(*app_);
        // Looked up again because the lock was released for the first publication and the
        // workspace may be gone.
        if (state::Workspace* ws = state::find_workspace(*s, tab.first)) {
            // Pinned tabs come first and both parts keep their inner order. If P and Q are pinned,
            // [P, a, b, Q] becomes [P, Q, a, b]; an unpinned tab drops behind the last pinned one
            // in the same way.
            std::ranges::stable_partition(ws->tabs, &state::Tab::pinned);
        }
    }
    publish_state(*app_);
    co_return Result<void>{};
}

// Applies the group and the position separately, so a placement may carry either or both. An
// unknown tab, or a placement that is not an object, changes nothing and still succeeds.
asio::awaitable<Result<void>> AppTabCommands::move_tab(TabRef tab, nlohmann::json placement) {
    {
        auto s = lock_state(*app_);
        state::Workspace* ws = state::find_workspace(*s, tab.first);
        if (!ws) co_return std::unexpected(AppError::not_found("Workspace"));
        auto& tabs = ws->tabs;
        auto it = std::ranges::find(tabs, tab.second, &state::Tab::id);
        if (it != tabs.end() && placement.is_object()) {
            if (auto group = placement.find("groupId"); group != placement.end()) {
                // An empty string or a value such as null takes the tab out of its group. An id
                // the workspace has no group for leaves the membership unchanged, as does a
                // missing key.
                if (!group->is_string() || group->get_ref<const std::string&>().empty()) {
                    it->group_id.reset();
                } else if (state::has_group(*ws, group->get_ref<const std::string&>())) {
                    it->group_id = group->get<std::string>();
                }
            }
            // The tab itself does not count as a neighbour: it is erased before the target is
            // looked up, so the search would end past the list.
            auto names_other = [&](const std::optional<std::string>& id) {
                return id && *id != tab.second && std::ranges::find(tabs, *id, &state::Tab::id) != tabs.end();
            };
            auto before = text_member(placement, "beforeTabId");
            auto after = text_member(placement, "afterTabId");
            // When both keys name another tab of this workspace, `beforeTabId` wins.
            const bool by_before = names_other(before);
            if (by_before || names_other(after)) {
                state::Tab moved = std::move(*it);
                tabs.erase(it);
                // Searched for after the erase, which shifts the list and invalidates iterators.
                // Moving A behind C in [A, B, C, D]: the erase leaves [B, C, D], C is found at
                // index 1, and inserting before index 2 gives [B, C, A, D].
                auto target = std::ranges::find(tabs, by_before ? *before : *after, &state::Tab::id);
                tabs.insert(by_before ? target : std::next(target), std::move(moved));
            }
        }
    }
    publish_state(*app_);
    co_return Result<void>{};
}

asio::awaitable<Result<std::optional<std::string>>> AppTabCommands::reopen_closed_tab(
    std::optional<std::string> workspace_id) {
    auto entry = app_->closed_tabs().take(workspace_id);
    // Having nothing to reopen is a success with an empty value, not an error.
    if (!entry) co_return std::optional<std::string>{};
    // The requested workspace goes first, then the one the tab was closed in. If that one no
    // longer exists, `add_tab_in_state` falls back to the active workspace.
    auto op = app::create_tab(app_, workspace_id ? workspace_id : entry->first, std::move(entry->second),
                              std::nullopt, true);
    auto id = co_await std::move(op);
    if (!id) co_return std::unexpected(id.error());
    co_return std::optional<std::string>(std::move(*id));
}

asio::awaitable<Result<std::optional<std::string>>> AppTabCommands::view_source() {
    auto target = current_tab_ids(*app_);
    if (!target) co_return std::optional<std::string>{};
    std::string url;
    {
        auto s = lock_state(*app_);
        state::Tab* found = state::find_tab(*s, target->first, target->second);
        if (found) url = found->url;
    }
    // Also ends the command for internal pages and for a tab that vanished after
    // `current_tab_ids`, whose url is still empty here.
    if (!address::is_http_url(url)) co_return std::optional<std::string>{};
    auto op = app::create_tab(app_, target->first, "view-source:" + url, target->second, true);
    auto id = co_await std::move(op);
    if (!id) co_return std::unexpected(id.error());
    co_return std::optional<std::string>(std::move(*id));
}

asio::awaitable<Result<void>> AppTabCommands::restore_archived_tab(std::string workspace_id, std::string archived_id) {
    {
        auto s = lock_state(*app_);
        state::Workspace* ws = state::find_workspace(*s, workspace_id);
        // A missing workspace and a missing archive entry are reported alike, as a missing tab.
        if (!ws || !state::unarchive_tab(*ws, archived_id, clock::now_ms())) {
            co_return std::unexpected(AppError::not_found("Tab"));
        }
    }
    // Called after the lock is released, because `switch_tab` takes it itself. It also publishes,
    // which covers the unarchiving above; the archived id is used as the tab's id from here on.
    auto op = switch_tab({std::move(workspace_id), std::move(archived_id)});
    co_return co_await std::move(op);
}

}  // namespace tarnix::app
