// The workspaces' profiles and their extensions: the user's list brought in line
// once per change of the list, and the bundled ad-block extension.

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "address/url_acceptance.hpp"
#include "crx/unpack.hpp"
#include "util/log.hpp"
#include "webview_manager/devtools_targets.hpp"
#include "webview_manager/webview_manager.hpp"

// Note for this file: g++ 12 destroys a lambda or braced aggregate that is a temporary
// of a co_await expression twice, so such arguments are named before the co_await.

namespace tarnix::webview_manager {

namespace {

using platform::WebviewHandle;
using nlohmann::json;

spdlog::logger& manager_log() { return log::get("tarnix_browser::webview_manager"); }

// The `µ` is U+00B5, in UTF-8.
constexpr std::string_view kReadyProbe = "!!(self['\xC2\xB5" "Block'] && self['\xC2\xB5" "Block'].readyToFilter)";
// The JavaScript array of list names goes between head and tail. The stored key makes this a
// one-time step per profile, so a list the user later turns off is not turned on again. The key is
// written last: a run that stops at "not ready" or fails while loading leaves it unset.
constexpr std::string_view kExtraListsHead =
    "(async()=>{const ub=self['\\u00b5Block'];if(!ub||!ub.readyToFilter)return 'not ready';"
    "const key='tarnixExtraLists1';const stored=await vAPI.storage.get(key);"
    "if(stored&&stored[key]===true)return 'set before';const lists=";
constexpr std::string_view kExtraListsTail =
    ";const add=lists.filter(l=>!ub.selectedFilterLists.includes(l));"
    "if(add.length){ub.applyFilterListSelection({toSelect:add,merge:true});await ub.loadFilterLists();}"
    "await vAPI.storage.set({[key]:true});return add.length?'turned on '+add.join(', '):'nothing new'})()";

// Suspends only the calling coroutine; the executor's thread stays free for other work.
asio::awaitable<void> pause(std::chrono::milliseconds d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

// The precision counts significant digits, not decimals: 1234567 µs gives "1.23s", 45678 µs gives
// "45.7ms" and 950 µs stays "950µs".
std::string elapsed_text(std::chrono::steady_clock::duration d) {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(d).count();
    if (us >= 1'000'000) return fmt::format("{:.3}s", static_cast<double>(us) / 1e6);
    if (us >= 1000) return fmt::format("{:.3}ms", static_cast<double>(us) / 1e3);
    return fmt::format("{}µs", us);
}

}  // namespace

void WebviewManager::set_builtin_adblock(std::shared_ptr<const ublock::BuiltinAdblock> adblock) {
    std::lock_guard lock(adblock_mutex_);
    adblock_ = std::move(adblock);
}

// The caller gets its own shared pointer, so the extension's data stays alive over its awaits even
// if set_builtin_adblock replaces it meanwhile.
std::shared_ptr<const ublock::BuiltinAdblock> WebviewManager::builtin_adblock() const {
    std::lock_guard lock(adblock_mutex_);
    return adblock_;
}

// The source is later called while adblock_mutex_ is held, so it must be quick and must not call a
// method that takes this mutex.
void WebviewManager::set_ad_blocking_source(std::function<bool(const std::string&)> source) {
    std::lock_guard lock(adblock_mutex_);
    ad_blocking_source_ = std::move(source);
}

// No value means that the install step has not finished for the workspace. NotInstalled is
// different: the step ran, and there was either no bundled extension or its load failed.
std::optional<WebviewManager::AdblockState> WebviewManager::adblock_state(const std::string& workspace_id) const {
    std::lock_guard lock(adblock_mutex_);
    auto it = adblock_states_.find(workspace_id);
    if (it == adblock_states_.end()) return std::nullopt;
    return it->second;
}

// Every recorded generation becomes stale at once, so the next webview of each workspace goes
// through the whole list again.
void WebviewManager::bump_extensions_generation() { extensions_generation_.fetch_add(1); }

asio::awaitable<void> WebviewManager::bring_profile_in_line(std::string workspace_id, WebviewHandle view) {
    // 1. Every webview after the first of a workspace stops here.
    const std::uint64_t generation = extensions_generation_.load();
    {
        // The lock covers the look-up alone. It must not be held over a co_await, where other work
        // may run on this thread or the coroutine may resume on another.
        std::lock_guard lock(generations_mutex_);
        auto it = loaded_generations_.find(workspace_id);
        if (it != loaded_generations_.end() && it->second == generation) co_return;
    }
    // 2-3.
    const std::vector<UserExtensionFolder> entries = prefs_.user_extensions.get();
    std::vector<std::string> loaded;
    for (const auto& entry : entries) {
        crx::ensure_popup_shim_file(entry.path);
        auto add_op = platform::add_browser_extension(view, entry.path);
        auto added = co_await std::move(add_op);
        if (!added) {
            manager_log().warn("extension {} could not be loaded: {}", entry.path, added.error().display());
            continue;
        }
        const std::string id = *added;
        crx::register_popup_page(id, entry.path);
        auto switch_op = platform::enable_browser_extension(view, id, entry.enabled);
        if (auto switched = co_await std::move(switch_op); !switched)
            manager_log().warn("extension {} on/off: {}", entry.path, switched.error().display());
        address::register_extension_id(id);
        record_extension_folder(entry.path, id);
        // Reached also when the on/off switch failed, so such an extension survives the removal
        // pass below. An entry that did not load has no id here and adds nothing to the list.
        loaded.push_back(id);
    }
    // 4-5. Whatever the list no longer names goes, the ad-block extension apart.
    const std::optional<std::string> adblock_id = builtin_adblock() ? ublock::adblock_extension_id() : std::nullopt;
    auto list_op = platform::list_browser_extensions(view);
    auto present = co_await std::move(list_op);
    if (present) {
        for (const auto& id : *present) {
            // An empty optional equals no string, so without a bundled ad-block extension the
            // second test spares nothing.
            if (std::ranges::find(loaded, id) != loaded.end() || id == adblock_id) continue;
            auto remove_op = platform::remove_browser_extension(view, id);
            (void)co_await std::move(remove_op);
        }
    }
    // 6. The generation read at the start, not the counter's present value.
    std::lock_guard lock(generations_mutex_);
    // If the counter goes from 4 to 5 while the loads above are awaited, 4 is recorded, and the
    // next webview sees 4 against 5 and works through the new list. Recording 5 would hide that
    // change.
    loaded_generations_[workspace_id] = generation;
}

// The install part runs while the workspace has no recorded state; a failure is recorded too and
// so is not repeated for each webview. Every call then ends in set_adblock_enabled, which applies
// the current choice.
asio::awaitable<void> WebviewManager::install_adblock_extension(std::string workspace_id, WebviewHandle view) {
    bool known = false;
    {
        std::lock_guard lock(adblock_mutex_);
        known = adblock_states_.contains(workspace_id);
    }
    if (!known) {
        auto adblock = builtin_adblock();
        bool installed = false;
        if (adblock) {
            auto add_op = platform::add_browser_extension(view, adblock->path);
            auto added = co_await std::move(add_op);
            if (added) {
                ublock::set_adblock_extension_id(*added);
                installed = true;
            } else {
                manager_log().warn("uBlock Origin could not be installed: {}", added.error().display());
            }
        }
        bool wanted = true;
        {
            std::lock_guard lock(adblock_mutex_);
            // A new install is entered as On whatever the user wants. If blocking is not wanted,
            // the closing call finds On against false and switches the extension off.
            adblock_states_[workspace_id] = installed ? AdblockState::On : AdblockState::NotInstalled;
            wanted = !ad_blocking_source_ || ad_blocking_source_(workspace_id);
        }
        auto id = ublock::adblock_extension_id();
        if (installed && wanted && id) {
            const auto started = std::chrono::steady_clock::now();
            auto ready_op = adblock_ready(view, *id);
            co_await std::move(ready_op);
            manager_log().info("uBlock Origin ready after {}", elapsed_text(std::chrono::steady_clock::now() - started));
            // Runs on its own: the webview's creation does not wait for the lists.
            std::string script = std::string(kExtraListsHead) + R"(["IND-0"])" + std::string(kExtraListsTail);
            // The lambda captures nothing because its object is gone at the end of this block
            // while the detached coroutine still runs. Parameters are kept in the coroutine's own
            // frame, so everything it needs is passed in.
            auto lists = [](WebviewHandle view, std::string id, std::string script) -> asio::awaitable<void> {
                auto eval_op = evaluate_in_extension_background(std::move(view), std::move(id), std::move(script));
                auto answer = co_await std::move(eval_op);
                if (answer && answer->is_string()) manager_log().info("uBlock Origin lists: {}", answer->get<std::string>());
            };
            asio::co_spawn(co_await asio::this_coro::executor, lists(view, *id, std::move(script)), asio::detached);
        }
    }
    auto step = set_adblock_enabled(std::move(workspace_id), std::move(view));
    co_await std::move(step);
}

// Both references are used across awaits, so the caller must keep the objects alive until this
// ends. install_adblock_extension does so by awaiting it with its own locals.
asio::awaitable<bool> WebviewManager::adblock_ready(const WebviewHandle& view, const std::string& id) {
    const auto started = std::chrono::steady_clock::now();
    // The limit is looked at between probes only: a probe under way is not cut short, and a limit
    // of zero gives false without a probe.
    while (std::chrono::steady_clock::now() - started < adblock_ready_limit_) {
        auto eval_op = evaluate_in_extension_background(view, id, std::string(kReadyProbe));
        auto answer = co_await std::move(eval_op);
        // An error counts as not ready yet, for instance while the background page does not exist,
        // and is tried again after the pause.
        if (answer && answer->is_boolean() && answer->get<bool>()) co_return true;
        co_await pause(std::chrono::milliseconds(100));
    }
    co_return false;
}

asio::awaitable<void> WebviewManager::set_adblock_enabled(std::string workspace_id, WebviewHandle view) {
    bool want = true;
    std::optional<AdblockState> state;
    {
        std::lock_guard lock(adblock_mutex_);
        want = !ad_blocking_source_ || ad_blocking_source_(workspace_id);
        auto it = adblock_states_.find(workspace_id);
        if (it != adblock_states_.end()) state = it->second;
    }
    if (!state || *state == AdblockState::NotInstalled) co_return;
    auto id = ublock::adblock_extension_id();
    if (!id) co_return;
    // Off with `want` false compares false to false and stops here; Off with `want` true differs
    // and goes on to the switch.
    if ((*state == AdblockState::On) == want) co_return;
    auto switch_op = platform::enable_browser_extension(view, *id, want);
    auto switched = co_await std::move(switch_op);
    if (!switched) {
        manager_log().warn("uBlock Origin on/off: {}", switched.error().display());
        co_return;
    }
    // The state changes only after the platform has switched, so a failure keeps the old one and
    // the next call tries again.
    std::lock_guard lock(adblock_mutex_);
    adblock_states_[workspace_id] = want ? AdblockState::On : AdblockState::Off;
}

}  // namespace tarnix::webview_manager
