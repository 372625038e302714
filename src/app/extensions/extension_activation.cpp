#include "app/extensions/extension_activation.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "address/url_acceptance.hpp"
#include "app/commands/tab_commands.hpp"
#include "app/extensions/extension_commands.hpp"
#include "app/extensions/extension_popups.hpp"
#include "app/shell/shell_events.hpp"
#include "crx/unpack.hpp"
#include "state/text_helpers.hpp"
#include "ublock/builtin_adblock.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"
#include "util/log.hpp"

// Note for this file: g++ 12 destroys a lambda or braced aggregate that is a temporary
// of a co_await expression twice, so such arguments are named before the co_await.

namespace tarnix::app {

namespace {

using nlohmann::json;

// Tells a user extension's popup which browser window it belongs to, and makes the
// tab and window queries of its page answer for that window.
constexpr std::string_view kPopupWindowIdScript =
    "(()=>{try{const WID=__WINDOW__;"
    "try{const ch=new BroadcastChannel('tarnix-popup-window');"
    "ch.onmessage=e=>{if(e.data==='which')ch.postMessage({window:WID})}}catch(e){}"
    "const tabs=chrome.tabs,windows=chrome.windows;"
    "if(tabs&&tabs.query){const query=tabs.query.bind(tabs);tabs.query=function(...a){"
    "if(a[0]&&typeof a[0]==='object'){const o=Object.assign({},a[0]);delete o.windowType;"
    "if(o.currentWindow===true||o.lastFocusedWindow===true){delete o.currentWindow;delete o.lastFocusedWindow;"
    "o.windowId=WID}a[0]=o}return query(...a)}}"
    "if(tabs&&tabs.getCurrent){tabs.getCurrent=function(...a){const cb=[...a].reverse().find(x=>typeof x==='function');"
    "if(cb){cb(undefined);return}return Promise.resolve(undefined)}}"
    "if(windows&&windows.get){const get=windows.get.bind(windows);const current=function(...a){"
    "const cb=[...a].reverse().find(x=>typeof x==='function');const opts=a.find(x=>x&&typeof x==='object')||{};"
    "return cb?get(WID,opts,cb):get(WID,opts)};windows.getCurrent=current;windows.getLastFocused=current}"
    "}catch(e){}})()";

// The ad-block popup opened without a window number shows the current tab's title.
constexpr std::string_view kAdblockTitleFix =
    "(()=>{const title=__TITLE__;const fix=()=>{const s=document.querySelectorAll('#hostname > span');"
    "if(s.length<2)return;if(s[0].textContent!=='')s[0].textContent='';"
    "if(s[1].textContent!==title)s[1].textContent=title};"
    "document.addEventListener('DOMContentLoaded',()=>{fix();const h=document.getElementById('hostname');"
    "if(h)new MutationObserver(fix).observe(h,{childList:true,characterData:true,subtree:true})})})()";

constexpr const char* kNotRunning = "uBlock Origin is not running yet. Open a page first.";

std::string replaced(std::string_view text, std::string_view placeholder, const std::string& value) {
    std::string out(text);
    if (auto at = out.find(placeholder); at != std::string::npos) out.replace(at, placeholder.size(), value);
    return out;
}

std::string without_leading_slashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    return std::string(s);
}

std::optional<std::string> text_of(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::vector<json> user_list(const state::AppState& s) {
    auto it = s.settings.find("userExtensions");
    if (it == s.settings.end() || !it->is_array()) return {};
    return {it->begin(), it->end()};
}

}  // namespace

bool is_popup_page_url(std::string_view text) {
    auto parsed = url::Url::parse(text);
    if (!parsed || parsed->scheme() != "chrome-extension") return false;
    const std::string id(parsed->has_host() ? parsed->host() : std::string_view());
    const std::string page = without_leading_slashes(parsed->path());
    if (auto query = parsed->query()) {
        for (const auto& [name, value] : url::parse_form_urlencoded(*query))
            if (name == "uilocation" && value == "tab") return false;
    }
    auto registered = crx::registered_popup_page(id);
    return registered && *registered == page;
}

asio::awaitable<void> open_extension_page(std::shared_ptr<BrowserApp> app, std::string url, std::string workspace_id) {
    Result<void> outcome;
    if (is_popup_page_url(url)) {
        auto op = open_extension_popup_for_tab(app, url, workspace_id);
        outcome = co_await std::move(op);
    } else {
        // Only pages the tabs may show: an extension that is not loaded has none.
        auto parsed = url::Url::parse(url);
        if (!parsed || !address::is_allowed_url(*parsed)) {
            log::get("tarnix_browser::app").info("a page asked for a tab on a refused address: {}", url);
            co_return;
        }
        auto op = create_tab(app, workspace_id, parsed->href(), std::nullopt, true, true);
        auto tab = co_await std::move(op);
        if (!tab) outcome = std::unexpected(tab.error());
    }
    if (!outcome) emit_notice(app->main_window(), outcome.error().display());
}

asio::awaitable<bridge::Answer> AppExtensionCommands::activate_extension(std::string extension_id,
                                                                         std::optional<state::ContentRect> anchor) {
    if (auto e = unsupported("activateExtension")) co_return std::unexpected(*e);
    state::AppState snapshot = snapshot_state(*app_);
    auto found = state::find_extension_by_path(user_list(snapshot), extension_id);
    if (!found) co_return std::unexpected(AppError::not_found("Extension"));
    const json& entry = *found;
    const std::string name = text_of(entry, "name").value_or("The extension");
    auto id = user_extension_id(*app_, entry);
    if (!id) co_return std::unexpected(AppError::invalid(fmt::format("{} starts once a web page is open. Open one and try again.", name)));
    if (auto on = entry.find("enabled"); on != entry.end() && on->is_boolean() && !on->get<bool>())
        co_return std::unexpected(AppError::invalid(fmt::format("{} is turned off. Turn it on in Extensions.", name)));

    if (auto popup = text_of(entry, "popup"); popup && !popup->empty()) {
        const std::string label = std::string(kExtensionPopupLabel) + "-" + *id;
        auto others = other_extension_popups(app_, label);
        if (co_await std::move(others)) co_return json(nullptr);  // a second click closes it
        auto page = url::Url::parse(fmt::format("chrome-extension://{}/{}", *id, without_leading_slashes(*popup)));
        if (!page) co_return std::unexpected(AppError::invalid(std::string(url::message(page.error()))));
        address::register_extension_id(*id);
        auto tab = current_tab_ids(*app_);
        if (!tab) co_return std::unexpected(AppError::not_found("Tab"));
        auto window_op = app_->webviews()->browser_window_id(tab->second);
        auto window = co_await std::move(window_op);
        std::string script = window ? replaced(kPopupWindowIdScript, "__WINDOW__", std::to_string(*window)) : "";
        PopupRequest request{PopupKind::ExtensionPopup, std::move(script), page->href(), anchor, label, name,
                             std::nullopt, 400, 600};
        auto op = open_extension_popup(app_, std::move(request));
        auto opened = co_await std::move(op);
        if (!opened) co_return std::unexpected(opened.error());
        co_return json(nullptr);
    }
    if (auto options = text_of(entry, "optionsPage"); options && !options->empty()) {
        auto op = create_tab(app_, std::nullopt,
                             fmt::format("chrome-extension://{}/{}", *id, without_leading_slashes(*options)),
                             std::nullopt, true, true);
        auto tab = co_await std::move(op);
        if (!tab) co_return std::unexpected(tab.error());
        co_return json(nullptr);
    }
    emit_notice(app_->main_window(), fmt::format("{} has no menu. It works on the pages you visit.", name));
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::open_adblock_popup(std::optional<state::ContentRect> anchor) {
    if (auto e = unsupported("openAdblockPopup")) co_return std::unexpected(*e);
    const std::string label(kAdblockPopupLabel);
    auto others = other_extension_popups(app_, label);
    if (co_await std::move(others)) co_return json(nullptr);
    auto adblock = app_->webviews()->builtin_adblock();
    if (!adblock) co_return std::unexpected(AppError::not_found("uBlock Origin"));
    auto tab = current_tab_ids(*app_);
    if (!tab) co_return std::unexpected(AppError::not_found("Tab"));
    auto window_op = app_->webviews()->browser_window_id(tab->second);
    auto window = co_await std::move(window_op);
    auto address = ublock::adblock_popup_url(adblock.get(), window);
    if (!address) co_return std::unexpected(AppError::invalid(kNotRunning));
    auto page = url::Url::parse(*address);
    if (!page) co_return std::unexpected(AppError::invalid(std::string(url::message(page.error()))));
    std::string script;
    if (!window) {
        std::string title = "This page";
        state::AppState snapshot = snapshot_state(*app_);
        for (const auto& ws : snapshot.workspaces) {
            if (ws.id != tab->first) continue;
            for (const auto& t : ws.tabs)
                if (t.id == tab->second && !t.title.empty()) title = t.title;
        }
        script = replaced(kAdblockTitleFix, "__TITLE__", json(title).dump(-1, ' ', false, json::error_handler_t::replace));
    }
    PopupRequest request{PopupKind::AdblockPopup, std::move(script), page->href(), anchor, label,
                         std::string(ublock::display_name), std::nullopt, 252, 400};
    auto op = open_extension_popup(app_, std::move(request));
    auto opened = co_await std::move(op);
    if (!opened) co_return std::unexpected(opened.error());
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::open_adblock_dashboard() {
    if (auto e = unsupported("openAdblockDashboard")) co_return std::unexpected(*e);
    auto adblock = app_->webviews()->builtin_adblock();
    auto address = ublock::adblock_dashboard_url(adblock.get());
    if (!address) co_return std::unexpected(AppError::invalid(kNotRunning));
    auto op = create_tab(app_, std::nullopt, *address, std::nullopt, true, true);
    auto tab = co_await std::move(op);
    if (!tab) co_return std::unexpected(tab.error());
    co_return json(nullptr);
}

}  // namespace tarnix::app
