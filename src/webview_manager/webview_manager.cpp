/*
 * Creates, tracks and closes the webviews behind a browser's tabs, together with the local proxies
 * their workspaces need. Tab creation runs one long sequence: settle the proxy, make the profile
 * folder, build the view on a blank page, attach events, menu, overrides and extensions, and
 * navigate last, so that what shapes a page is set before it loads. Tabs and proxies live in maps
 * behind a coroutine lock, which a caller takes once with lock_maps() and passes down as
 * LockedMaps&. The layout, held pop-ups and extension records have plain mutexes of their own, so
 * they can be read without the maps lock. Closures handed to the engine hold the manager weakly
 * and fall back to empty values once it is gone.
 */
#include "webview_manager/webview_manager.hpp"

#include <algorithm>
#include <system_error>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "address/boosts.hpp"
#include "address/content_rules.hpp"
#include "address/page_scripts.hpp"
#include "address/shields.hpp"
#include "address/url_acceptance.hpp"
#include "emulation/overrides.hpp"
#include "desktop/private_folder.hpp"
#include "proxy/local_proxy.hpp"
#include "url/url.hpp"
#include "util/log.hpp"
#include "util/safe_path.hpp"
#include "util/startup_mark.hpp"
#include "util/try.hpp"
#include "webview_manager/tab_context_menu.hpp"

// Note for this file: g++ 12 destroys a lambda or braced aggregate that is a temporary
// of a co_await expression twice, so such arguments are named before the co_await.

namespace tarnix::webview_manager {

namespace {

using platform::WebviewHandle;

spdlog::logger& manager_log() { return log::get("tarnix_browser::webview_manager"); }
spdlog::logger& emulation_log() { return log::get("tarnix_browser::emulation"); }

// Joins scheme, host and port and leaves the login out; that travels apart, through
// proxy_login_of. The browser arguments and the spec's proxy_url both come from here, so the two
// agree.
std::string proxy_address(const WebviewProxy& p) {
    return fmt::format("{}://{}:{}", proxy_scheme(p.kind), p.host, p.port);
}

// The engine cannot be handed an upstream login; a workspace whose proxy has one gets a
// local forwarding proxy that adds it, and its webviews present that proxy's own
// random credential instead.
asio::awaitable<Result<std::optional<WebviewProxy>>> tab_proxy_endpoint(LockedMaps& maps,
                                                                        const std::string& workspace_id,
                                                                        const WebviewParams& params,
                                                                        asio::any_io_executor executor) {
    // A workspace without a proxy is a success with an empty optional, not an error: its webviews
    // get no proxy argument, address or credential.
    if (!params.proxy) co_return std::optional<WebviewProxy>{};
    auto upstream = CO_TRY(state::proxy_server_url(*params.proxy));
    // With no login to add, the engine can talk to the upstream itself, so no local proxy is
    // started or recorded.
    if (!upstream.login) {
        co_return std::optional<WebviewProxy>(WebviewProxy{upstream.host, upstream.port, upstream.kind, std::nullopt});
    }
    // One local proxy serves all tabs of a workspace. The settings are not compared here:
    // ensure_tab_webviews closes a workspace whose settings changed, its proxy included, before it
    // asks for a new tab. The caller holds the maps lock across the start below, so two tabs
    // cannot each start one.
    if (auto it = maps->proxies.find(workspace_id); it != maps->proxies.end()) {
        const LocalProxy& running = it->second;
        co_return std::optional<WebviewProxy>(WebviewProxy{running.host, running.port, running.kind, running.login});
    }
    const state::ProxyLogin local = proxy::random_local_login();
    // Copied out now because upstream is moved into start_local_proxy below, while the kind is
    // still needed for the map entry and the result.
    const ProxyKind kind = upstream.kind;
    // An empty executor means the service options named none; the proxy then runs on the executor
    // of the coroutine that is creating the tab.
    if (!executor) executor = co_await asio::this_coro::executor;
    proxy::LocalProxyOptions options;
    options.local_login = local;
    auto started = CO_TRY(proxy::start_local_proxy(executor, std::move(upstream), std::move(options)));
    LocalProxy entry;
    entry.params = params;
    entry.port = started.port();
    entry.kind = kind;
    entry.login = local;
    // The closure keeps its own copy of the running proxy, and close_workspace_webviews_locked
    // awaits it once the workspace's tabs are closed.
    entry.stop = [running = started]() { return running.stop(); };
    maps->proxies.insert_or_assign(workspace_id, std::move(entry));
    co_return std::optional<WebviewProxy>(WebviewProxy{"127.0.0.1", started.port(), kind, local});
}

// Paths compared element by element; empty and "." elements count for nothing, so
// "/a//b/./c/" is "/a/b/c".
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The comparison is lexical and never touches the disk: ".." is not resolved, a link and its
    // target differ, and the root counts, so "/a" is not "a". A trailing slash yields an empty
    // last element, which is why empty ones are dropped.
    auto elements = [](const std::filesystem::path& p) {
        std::vector<std::filesystem::path> out;
        for (const auto& e : p) {
            if (!e.empty() && e != ".") out.push_back(e);
        }
        return out;
    };
    return elements(a) == elements(b);
}

// Before the first navigation; the navigation goes ahead whatever the engine answered.
asio::awaitable<void> apply_site_scripts_to_tab(const std::string& url, const WebviewHandle& view) {
    auto done = co_await platform::apply_site_scripts(view, url, false);
    if (!done) manager_log().debug("page script: {}", done.error().display());
}

// Suspends only the calling coroutine; the thread goes on with other work while the timer runs.
asio::awaitable<void> pause(std::chrono::milliseconds d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

// Fills the spec's shield fields from one policy. The rule list is worked out once, here, and
// refresh_tab_shields replaces it on a live view; the three callbacks instead consult the policy
// each time the engine asks. Each callback shares ownership of the policy, so it lives at least as
// long as the spec's closures.
void shield_tab_spec(platform::WebviewSpec& spec, std::shared_ptr<const address::PagePolicyLock> policy,
                     const std::string& workspace_id) {
    spec.content_rules = address::shield_content_rules(*policy, workspace_id);
    spec.request_judge = [policy, workspace_id](const platform::ResourceRequest& r) -> std::optional<platform::ShieldKind> {
        switch (address::judge_resource_request(*policy, workspace_id, r.page_url, r.url, r.context, r.has_cookie_header)) {
        case address::RequestVerdict::BlockScript: return platform::ShieldKind::Script;
        case address::RequestVerdict::BlockVideo: return platform::ShieldKind::Video;
        case address::RequestVerdict::StripCookies: return platform::ShieldKind::ThirdPartyCookie;
        // Allow leaves the switch and ends in an empty optional, which means that no shield
        // applies to the request.
        case address::RequestVerdict::Allow: break;
        }
        return std::nullopt;
    };
    spec.https_upgrade = [policy, workspace_id](std::string_view address) {
        return address::effective_shields_locked(*policy, workspace_id, address).https_upgrade;
    };
    // The parameter is moved into this last closure, so it must stay last: the closures above copy
    // the pointer, and one added below would capture null.
    spec.site_scripts = [policy = std::move(policy), workspace_id](std::string_view address) {
        platform::SiteScript s;
        // A site with no composed page script gets an empty start script, so the field needs no
        // separate "absent" state.
        s.start = address::compose_page_script(*policy, workspace_id, address).value_or("");
        s.ready = address::boost_apply_script(*policy, address);
        return s;
    };
}

// Empty both for no proxy and for a proxy without a login, so callers need not tell the two apart.
std::optional<platform::ProxyCredential> proxy_login_of(const std::optional<WebviewProxy>& proxy) {
    if (!proxy || !proxy->login) return std::nullopt;
    return platform::ProxyCredential{proxy->login->username, proxy->login->password};
}

// The arguments name the proxy's address but never its credential, which goes into the spec as
// proxy_login.
std::string content_browser_args(const std::optional<WebviewProxy>& proxy, bool block_webrtc) {
    std::string args = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
    if (proxy) args += " --proxy-server=" + proxy_address(*proxy);
    if (block_webrtc) {
        // With a proxy, WebRTC may not send UDP around it, which would show the real address.
        // Without one there is nothing to go around, so WebRTC is only held to the default public
        // interface, keeping local addresses out of sight.
        const char* policy = proxy ? "disable_non_proxied_udp" : "default_public_interface_only";
        // {0} names the same argument twice, so the plain and the force switch carry one value.
        // Blocking behind a proxy adds " --webrtc-ip-handling-policy=disable_non_proxied_udp" and
        // then the force form with the same policy.
        args += fmt::format(" --webrtc-ip-handling-policy={0} --force-webrtc-ip-handling-policy={0}", policy);
    }
    return args;
}

WebviewManager::WebviewManager(std::shared_ptr<platform::Platform> platform, std::filesystem::path profiles_root,
                               platform::PageEventSender page_events, util::BlockingPool& blocking,
                               TabServices services)
    : platform_(std::move(platform)),
      profiles_root_(std::move(profiles_root)),
      page_events_(std::move(page_events)),
      blocking_(blocking),
      services_(std::move(services)) {
    // Services the caller left empty get the built-in behaviour, so create_tab_webview and
    // send_overrides can call these two without checking. The lambda only passes on references to
    // the maps, id and parameters; the caller must keep them alive until the returned awaitable
    // has finished.
    if (!services_.proxy_endpoint) {
        services_.proxy_endpoint = [executor = services_.proxy_executor](LockedMaps& maps, const std::string& id,
                                                                          const WebviewParams& params) {
            return tab_proxy_endpoint(maps, id, params, executor);
        };
    }
    if (!services_.emulation_overrides) services_.emulation_overrides = emulation::emulation_overrides;
}

// The manager has to be owned by a shared_ptr: the download folder and search engine callbacks use
// weak_from_this(), which without such an owner could never be locked and would leave them with
// empty values.
std::shared_ptr<WebviewManager> WebviewManager::create(std::shared_ptr<platform::Platform> platform,
                                                       std::filesystem::path profiles_root,
                                                       platform::PageEventSender page_events,
                                                       util::BlockingPool& blocking, TabServices services) {
    return std::shared_ptr<WebviewManager>(new WebviewManager(std::move(platform), std::move(profiles_root),
                                                              std::move(page_events), blocking, std::move(services)));
}

std::shared_ptr<WebviewManager> create_webview_manager(std::shared_ptr<platform::Platform> platform,
                                                       std::filesystem::path profiles_root,
                                                       platform::PageEventSender page_events,
                                                       util::BlockingPool& blocking, TabServices services) {
    return WebviewManager::create(std::move(platform), std::move(profiles_root), std::move(page_events), blocking,
                                  std::move(services));
}

// The lock lasts as long as the returned object, over every co_await in between, so creating and
// closing tabs never interleave. Functions here that take a LockedMaps& run under the caller's
// lock and do not take it again; a new one should keep to that.
asio::awaitable<LockedMaps> WebviewManager::lock_maps() {
    auto guard = co_await maps_mutex_.lock();
    co_return LockedMaps(std::move(guard), maps_);
}

// Turns a request into a spec but leaves the bounds and any held pop-up to create_tab_webview,
// which calls this anew for each attempt. A proxy address that does not parse is the one failure
// it reports.
Result<platform::WebviewSpec> WebviewManager::build_tab_webview(const TabWebviewRequest& request,
                                                                const std::optional<WebviewProxy>& endpoint,
                                                                const std::filesystem::path& data_folder) const {
    platform::WebviewSpec spec;
    // set_tab_fullscreen rebuilds a tab's handle from this same "tab-" prefix, so the two must
    // change together.
    spec.label = "tab-" + request.tab_id;
    // The view starts blank because events, overrides and site scripts are attached after it
    // exists; loading the real address here would let the page run before them. A pop-up's address
    // replaces this in create_tab_webview.
    spec.url = "about:blank";
    spec.data_folder = data_folder;
    spec.incognito = request.params.incognito;
    spec.block_webrtc = request.params.block_webrtc;
    spec.browser_args = content_browser_args(endpoint, request.params.block_webrtc);
    if (!services_.store_page_script.empty()) spec.init_scripts.push_back({services_.store_page_script, true});
    if (!request.page_script.empty()) spec.init_scripts.push_back({request.page_script, false});
    spec.timezone = request.params.timezone;
    spec.locale = request.params.locale;
    // The rule holds for every navigation, the page's own included, not only the ones we ask for.
    spec.navigation_filter = address::is_allowed_navigation;
    // The callback is copied as it stands now, so a tab keeps the one it was built with. If none
    // was set the answer is true: pop-ups are shielded by default.
    spec.popup_shield = [shield = popup_shield_, ws = request.workspace_id](std::string_view page_url) {
        return !shield || shield(ws, page_url);
    };
    spec.extension_popup_page = extension_popup_check_;
    // Held weakly so that a spec living in the engine does not keep the manager alive. The folder
    // is read at each call, so a changed preference reaches tabs that are already open.
    spec.downloads_folder = [weak = weak_from_this()] {
        auto self = weak.lock();
        return self ? self->prefs_.downloads_folder.get() : std::string{};
    };
    if (auto policy = prefs_.page_policy.get()) shield_tab_spec(spec, std::move(policy), request.workspace_id);
    // Compiled rule lists are shared by all workspaces: one per distinct list.
    spec.content_rules_folder = profiles_root_.parent_path() / "content-rules";
    if (endpoint) {
        // Parsed only as a check, so that a malformed host is reported as an error here; the
        // string passed on is the same one the browser arguments carry.
        std::string address = proxy_address(*endpoint);
        auto parsed = url::Url::parse(address);
        if (!parsed) return std::unexpected(AppError::invalid("Proxy address: " + std::string(url::message(parsed.error()))));
        spec.proxy_url = address;
        spec.proxy_login = proxy_login_of(endpoint);
    }
    return spec;
}

asio::awaitable<Result<WebviewManager::WindowSize>> WebviewManager::shell_window_logical_size() {
    auto size = co_await platform::window_logical_size(main_window());
    if (!size) co_return std::unexpected(size.error());
    co_return WindowSize{size->width, size->height, size->usable()};
}

asio::awaitable<Result<platform::Rect>> WebviewManager::initial_bounds() {
    auto size = co_await shell_window_logical_size();
    if (!size) co_return std::unexpected(size.error());
    // A window that reports no usable size counts as 1280 by 820. With an origin of (0, 80) and no
    // insets the view is then 1280 by 740. The floor of 1 keeps a size positive when the chrome is
    // larger than the window: a width of 300 with origin_x at 320 gives 1, not -20.
    double width = size->usable ? size->width : 1280.0;
    double height = size->usable ? size->height : 820.0;
    ContentLayout l = layout();
    co_return platform::Rect{l.origin_x, l.origin_y, std::max(1.0, width - l.origin_x - l.inset_right),
                             std::max(1.0, height - l.origin_y - l.inset_bottom)};
}

// The id goes through child_path, not a plain join, and one it refuses becomes an error before any
// folder is made. {:?} prints the id quoted and escaped, so odd characters show in the message.
Result<std::filesystem::path> WebviewManager::profile_folder(std::string_view workspace_id) const {
    auto child = util::child_path(profiles_root_, workspace_id);
    if (!child)
        return std::unexpected(AppError::invalid(fmt::format("The workspace id {:?} cannot name a profile folder.", workspace_id)));
    return std::move(*child);
}

// Parks the number of a pop-up view until its tab is created or destroyed; either one takes it.
// The map has its own mutex, so a caller needs no maps lock.
void WebviewManager::hold_popup_for_tab(const std::string& tab_id, std::uint64_t popup) {
    std::lock_guard lock(popups_mutex_);
    popups_.insert_or_assign(tab_id, popup);
}

// Extracting under the lock hands each number out once: a second call for the same tab gets 0,
// which stands for "no pop-up" throughout.
std::uint64_t WebviewManager::take_popup_for_tab(const std::string& tab_id) {
    std::lock_guard lock(popups_mutex_);
    auto node = popups_.extract(tab_id);
    return node ? node.mapped() : 0;
}

namespace {

// A held pop-up view that no webview took over goes when this does.
struct HeldPopup {
    platform::WindowHandle window;
    std::uint64_t popup = 0;
    HeldPopup(platform::WindowHandle w, std::uint64_t p) : window(std::move(w)), popup(p) {}
    // Two copies would each drop the same view, so there is exactly one owner.
    HeldPopup(const HeldPopup&) = delete;
    HeldPopup& operator=(const HeldPopup&) = delete;
    ~HeldPopup() { platform::post_drop_popup(window, popup); }
};

}  // namespace

// Failures before step 9 leave no entry in maps->tabs and can simply return, with `held` dropping
// the pop-up on the way out. Once the entry exists, a failed event installation or navigation has
// to undo it through destroy_tab_webview. A local proxy started in step 1 stays recorded for the
// workspace's next tab.
asio::awaitable<Result<void>> WebviewManager::create_tab_webview(LockedMaps& maps, TabWebviewRequest request) {
    HeldPopup held(main_window(), take_popup_for_tab(request.tab_id));
    // Remembered apart because held.popup is zeroed once the view is taken over, while the end of
    // this function still has to know that the tab began as a pop-up.
    const bool popup = held.popup != 0;
    // 1. The proxy the webview talks to.
    auto endpoint = co_await services_.proxy_endpoint(maps, request.workspace_id, request.params);
    if (!endpoint) co_return std::unexpected(endpoint.error());

    // 2. The workspace's data folder.
    auto child = CO_TRY(profile_folder(request.workspace_id));
    std::filesystem::path folder = std::move(child);
    auto make_folder = [folder]() -> std::error_code { return desktop::make_private_folder(folder); };
    // Making the folder touches the disk, so it runs on the blocking pool and the coroutine's
    // thread stays free meanwhile.
    auto made_op = blocking_.run(std::move(make_folder));
    std::error_code made = co_await std::move(made_op);
    if (made) {
        // The error's text is the system's alone; the log says where.
        manager_log().warn("cannot create the profile folder {}: {}", folder.string(), made.message());
        co_return std::unexpected(AppError::io(made));
    }

    // 3. Where it starts.
    auto bounds = co_await initial_bounds();
    if (!bounds) co_return std::unexpected(bounds.error());

    // 5-7. Build; the engine may still hold the profile of a webview that is closing.
    std::optional<WebviewHandle> view;
    // Attempts count from 1 and the limit is tested after a failure, so a limit of 3 would mean
    // three builds with two pauses between them.
    for (std::uint32_t attempt = 1;; ++attempt) {
        // Built again on every round because add_child_webview consumes the spec.
        auto spec = CO_TRY(build_tab_webview(request, *endpoint, folder));
        spec.bounds = *bounds;
        // The held view loads its page; should it be gone, a new one loads the address.
        if (popup) {
            spec.popup = held.popup;
            spec.url = request.url;
        }
        // Looked up on each attempt: the window may have closed during the pause, and then the
        // retries end here.
        auto window = co_await platform::find_window(platform_, "main");
        if (!window) co_return std::unexpected(window.error());
        auto built = co_await platform::add_child_webview(*window, std::move(spec));
        if (built) {
            view = *built;
            // The new webview owns the pop-up now; without this, the destructor of `held` would
            // ask for it to be dropped while the tab uses it.
            held.popup = 0;
            break;
        }
        const AppError& e = built.error();
        // Only a refusal by the engine is worth another try. Errors of another kind, and the one
        // saying that the tab was closed, end the attempt at once.
        if (e.kind() != ErrorKind::Webview || e.display() == platform::kTabClosed) {
            // The window thread never answered: no engine refusal to retry.
            co_return std::unexpected(AppError::webview("Creating the tab failed: " + e.display()));
        }
        if (attempt >= kMaxBuildAttempts) {
            co_return std::unexpected(AppError::webview("This profile could not be opened: " + e.display()));
        }
        manager_log().info("profile still busy, retrying ({}): {}", attempt, e.display());
        co_await pause(retry_delay_);
    }

    startup::mark("tab view created");
    // 8. Hidden until the callers show it.
    platform::post_visible(*view, false);

    // 9. From here on the tab has a webview.
    maps->tabs.insert_or_assign(request.tab_id, TabWebview{*view, request.workspace_id, request.params});

    // 10-11. The page's event sources.
    auto sink = make_tab_handler_context(request.tab_id, request.workspace_id);
    // The menu gets a copy of the sink and so must be made before install_page_events moves it
    // away. The engine is asked for at the right-click, so a changed preference needs no new tab.
    auto menu = tab_context_menu_handler(sink, [weak = weak_from_this()] {
        auto self = weak.lock();
        return self ? self->prefs_.search_engine.get() : SearchEnginePrefs{};
    });
    auto installed = co_await platform::install_page_events(*view, std::move(sink));
    if (!installed) {
        // The tab is already in the maps and may hold a view, so a plain return would leave an
        // entry for a tab the caller is told does not exist.
        co_await destroy_tab_webview(maps, request.tab_id);
        co_return std::unexpected(AppError::webview("This tab could not be opened: " + installed.error().display()));
    }
    // Without it the engine's own menu shows: the page still works.
    if (auto r = co_await platform::install_context_menu(*view, std::move(menu)); !r)
        manager_log().warn("the tab's context menu: {}", r.error().display());

    // 12. A muted workspace's tabs start muted; a failure is of no account.
    if (request.muted) (void)co_await platform::set_webview_muted(*view, true);

    // 13-15. Timezone and language for the page and its frames.
    co_await send_overrides(*view, request.params);

    // 16-17.
    if (services_.load_extensions) {
        // The hook stands in for both built-in steps below, the ad-block installation as well as
        // the profile's alignment.
        co_await services_.load_extensions(request.workspace_id, *view);
    } else {
        co_await install_adblock_extension(request.workspace_id, *view);
        co_await bring_profile_in_line(request.workspace_id, *view);
    }

    // 18. Autofill preferences; a failure is of no account.
    ProfilePrefs prefs = profile_prefs();
    (void)co_await platform::set_autofill_settings(*view, prefs.save_passwords, prefs.autofill_forms);

    // 19. The address.
    auto parsed = address::parse_allowed_url(request.url);
    if (!parsed) co_return std::unexpected(AppError::invalid("Empty address"));
    // The parsed form is what gets navigated to and what the site scripts are chosen for, so both
    // work from the same text.
    auto address = std::optional<std::string>(parsed->href());
    // A pop-up's page is on its way (or there) already, its site scripts with it.
    if (popup) co_return Result<void>{};

    // 20. The site script before the first navigation.
    if (services_.apply_site_scripts) {
        // A hook takes precedence over the page policy. With neither, the tab navigates without
        // this step.
        co_await services_.apply_site_scripts(request.workspace_id, *address, *view);
    } else if (prefs_.page_policy.get()) {
        co_await apply_site_scripts_to_tab(*address, *view);
    }

    // 21. Go.
    auto went = co_await platform::navigate(*view, *address);
    if (!went) {
        // Takes the entry out again, so a tab that never navigated is not listed as open and a
        // later request for it builds a fresh view.
        co_await destroy_tab_webview(maps, request.tab_id);
        co_return std::unexpected(AppError(FrameworkError{went.error().display()}));
    }
    co_return Result<void>{};
}

// Best effort: each command is tried even after an earlier one failed, and failures are logged,
// not returned, so the tab still opens.
asio::awaitable<void> WebviewManager::send_overrides(const WebviewHandle& view, const WebviewParams& params) {
    std::vector<platform::CdpCommand> commands = services_.emulation_overrides(params);
    std::vector<std::string> failures;
    for (const auto& c : commands) {
        auto r = co_await platform::call_cdp(view, c.method, c.params_json);
        if (!r) {
            emulation_log().warn("{} failed: {}", c.method, r.error().display());
            failures.push_back(c.method + ": " + r.error().display());
        }
    }
    // With no overrides there is nothing to pass on, and auto-attach stays off, so embedded frames
    // are not paused at their start.
    if (!commands.empty()) {
        auto watched = co_await platform::watch_attached_targets(view, commands);
        // A placeholder for when watching fails and auto-attach is never tried; its empty text is
        // not logged, since the watch error is chosen first below.
        Result<std::string> auto_attach = std::unexpected(AppError::webview(""));
        if (watched) {
            // Must follow watch_attached_targets: with waitForDebuggerOnStart each new frame
            // target halts until it is told to run, so someone has to be listening before the
            // first one attaches.
            auto_attach = co_await platform::call_cdp(
                view, "Target.setAutoAttach", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})");
        }
        if (!watched || !auto_attach) {
            std::string text = !watched ? watched.error().display() : auto_attach.error().display();
            emulation_log().warn("overrides for embedded frames failed: {}", text);
            failures.push_back("embedded frames: " + text);
        }
    }
    if (!failures.empty()) {
        std::string joined;
        // The separator goes before each item but the first, so two failures read "A: x; B: y".
        for (std::size_t i = 0; i < failures.size(); ++i) joined += (i ? "; " : "") + failures[i];
        manager_log().warn("overrides: {}", joined);
    }
}

// Works for a tab with or without a webview, so calling it twice does no harm. The id is taken by
// value because it is needed after suspensions and after the map entry is erased. The layout is
// corrected first, in a block of its own, so that its mutex is released before the first co_await.
asio::awaitable<void> WebviewManager::destroy_tab_webview(LockedMaps& maps, std::string tab_id) {
    {
        std::lock_guard lock(layout_mutex_);
        std::erase(layout_.visible_tab_ids, tab_id);
        if (layout_.last_shown_tab_id == tab_id) layout_.last_shown_tab_id.reset();
        if (layout_.fullscreen_tab_id == tab_id) {
            // The window is in full screen on this tab's behalf, so it has to leave with the tab;
            // the outcome is ignored because the closing goes on either way.
            layout_.fullscreen_tab_id.reset();
            (void)platform::request_fullscreen(main_window(), false);
        }
    }
    auto it = maps->tabs.find(tab_id);
    if (it == maps->tabs.end()) {
        // A tab closed before its webview was built may still have a pop-up waiting for it, which
        // nothing else would collect.
        platform::post_drop_popup(main_window(), take_popup_for_tab(tab_id));
        co_return;
    }
    // The handle and workspace id are copied out because erasing the entry invalidates `it`, and
    // both are needed for the steps after it.
    WebviewHandle view = it->second.webview;
    std::string workspace_id = it->second.workspace_id;
    maps->tabs.erase(it);
    (void)co_await platform::set_visible(view, false);
    auto closed = co_await platform::close_webview(view);
    // The entry is already gone from the maps, so a failed close is only logged and the tab still
    // counts as closed.
    if (!closed) manager_log().warn("closing a tab failed: {}", closed.error().display());
    // A closed view plays nothing, and its engine says so no more: the tab's events
    // say it in its stead, after all the view posted.
    platform::post_page_event(make_tab_handler_context(tab_id, workspace_id), platform::page::Audio{false});
    focus_shell_webview();
}

asio::awaitable<void> WebviewManager::close_tab_webview(std::string tab_id) {
    auto maps = co_await lock_maps();
    co_await destroy_tab_webview(maps, std::move(tab_id));
}

asio::awaitable<void> WebviewManager::close_workspace_webviews(std::string workspace_id) {
    auto maps = co_await lock_maps();
    co_await close_workspace_webviews_locked(maps, std::move(workspace_id));
}

asio::awaitable<void> WebviewManager::close_workspace_webviews_locked(LockedMaps& maps, std::string workspace_id) {
    // Ids are gathered first because destroy_tab_webview erases from maps->tabs, which would
    // invalidate the iterator of a loop running over it.
    std::vector<std::string> ids;
    for (const auto& [id, tab] : maps->tabs) {
        if (tab.workspace_id == workspace_id) ids.push_back(id);
    }
    for (const auto& id : ids) co_await destroy_tab_webview(maps, id);
    // The proxy goes after the tabs, so no open view loses its connection while still in use. A
    // workspace that never had a local proxy is done at this point.
    auto proxy = maps->proxies.find(workspace_id);
    if (proxy == maps->proxies.end()) co_return;
    // Moved out before the erase so that the stop function outlives its map entry while it is
    // awaited.
    LocalProxy entry = std::move(proxy->second);
    maps->proxies.erase(proxy);
    if (entry.stop) co_await entry.stop();
}

// The lock ends with the call, so the answer is a snapshot: the tab may be closed by the time the
// caller uses the handle.
asio::awaitable<std::optional<WebviewHandle>> WebviewManager::tab_webview(std::string tab_id) {
    auto maps = co_await lock_maps();
    auto it = maps->tabs.find(tab_id);
    if (it == maps->tabs.end()) co_return std::nullopt;
    co_return it->second.webview;
}

asio::awaitable<std::vector<std::pair<std::string, WebviewHandle>>> WebviewManager::list_webview_tabs() {
    auto maps = co_await lock_maps();
    std::vector<std::pair<std::string, WebviewHandle>> out;
    // The first of each pair is the workspace id, not the tab id, so one workspace can appear
    // several times.
    for (const auto& [id, tab] : maps->tabs) out.emplace_back(tab.workspace_id, tab.webview);
    co_return out;
}

asio::awaitable<Result<void>> WebviewManager::refresh_tab_shields(std::string workspace_id, WebviewHandle view) {
    if (!services_.refresh_shields) {
        // The new rules and the current page's scripts; other sites' scripts go.
        auto policy = prefs_.page_policy.get();
        if (!policy) co_return std::unexpected(AppError::unsupported("shields refresh"));
        auto rules = co_await platform::set_content_rules(view, address::shield_content_rules(*policy, workspace_id));
        auto scripts = co_await platform::apply_site_scripts(view, "", true);
        // Both steps have run by now, so a failed rule update does not keep the scripts from being
        // refreshed; if both failed, the rules' error is the one returned.
        if (!rules) co_return rules;
        co_return scripts;
    }
    auto op = services_.refresh_shields(workspace_id, view);
    co_return co_await std::move(op);
}

// Every way of not getting a number, from a missing tab to a malformed answer, gives an empty
// optional. {"windowId": 7} gives 7, while 7.5 or "7" gives nothing.
asio::awaitable<std::optional<std::int64_t>> WebviewManager::browser_window_id(std::string tab_id) {
    auto view = co_await tab_webview(std::move(tab_id));
    if (!view) co_return std::nullopt;
    auto answer = co_await platform::call_cdp(*view, "Browser.getWindowForTarget", "{}");
    if (!answer) co_return std::nullopt;
    // The false turns exceptions off: malformed text comes back as a discarded value, which the
    // next line tests.
    auto value = nlohmann::json::parse(*answer, nullptr, false);
    if (value.is_discarded() || !value.is_object()) co_return std::nullopt;
    auto id = value.find("windowId");
    if (id == value.end()) co_return std::nullopt;
    // A non-negative value must fit the signed range; a fraction or a text is no id.
    if (id->is_number_unsigned()) {
        auto v = id->get<std::uint64_t>();
        // The largest value let through is 9223372036854775807; one more would turn negative in
        // the cast.
        if (v > static_cast<std::uint64_t>(INT64_MAX)) co_return std::nullopt;
        co_return static_cast<std::int64_t>(v);
    }
    // Unsigned values were dealt with above, so what arrives here is negative, and it always fits.
    if (id->is_number_integer()) co_return id->get<std::int64_t>();
    co_return std::nullopt;
}

bool WebviewManager::is_tab_visible(const std::string& tab_id) const {
    std::lock_guard lock(layout_mutex_);
    return std::ranges::find(layout_.visible_tab_ids, tab_id) != layout_.visible_tab_ids.end();
}

bool WebviewManager::has_fullscreen_tab() const {
    std::lock_guard lock(layout_mutex_);
    return layout_.fullscreen_tab_id.has_value();
}

// Turning it on for a tab that is not visible, or off for a tab that is not the full-screen one,
// succeeds without doing anything, so a late message from another tab cannot end the current full
// screen.
asio::awaitable<Result<void>> WebviewManager::set_tab_fullscreen(std::string tab_id, bool on) {
    {
        std::lock_guard lock(layout_mutex_);
        auto& l = layout_;
        if (on) {
            if (std::ranges::find(l.visible_tab_ids, tab_id) == l.visible_tab_ids.end()) co_return Result<void>{};
            l.fullscreen_tab_id = tab_id;
        } else {
            if (l.fullscreen_tab_id != tab_id) co_return Result<void>{};
            l.fullscreen_tab_id.reset();
        }
    }
    CO_TRY(platform::request_fullscreen(main_window(), on));
    // A fresh copy, taken after the change above, so the loop and its posts run without the layout
    // mutex.
    ContentLayout l = layout();
    for (const auto& id : l.visible_tab_ids) {
        // With a and b side by side and a in full screen, b is hidden; once full screen ends, the
        // id is empty and both show again.
        bool show = !l.fullscreen_tab_id || *l.fullscreen_tab_id == id;
        // The handle is made from its label, not looked up with tab_webview(), because
        // sync_visible_tabs calls this while it holds the maps lock.
        platform::post_visible(WebviewHandle(main_window(), "tab-" + id), show);
    }
    auto laid = co_await layout_content_webviews();
    co_return laid;
}

// Returns a copy, so callers may keep it across a co_await; later changes do not show in it.
ContentLayout WebviewManager::layout() const {
    std::lock_guard lock(layout_mutex_);
    return layout_;
}

platform::PageEventSink WebviewManager::make_tab_handler_context(const std::string& tab_id,
                                                             const std::string& workspace_id) const {
    return platform::PageEventSink{workspace_id, tab_id, page_events_};
}

// Follows the same hook as create_tab_webview, but the built-in path has no ad-block step here.
asio::awaitable<void> WebviewManager::load_profile_extensions(std::string workspace_id, WebviewHandle view) {
    if (services_.load_extensions) {
        co_await services_.load_extensions(workspace_id, view);
    } else {
        co_await bring_profile_in_line(std::move(workspace_id), std::move(view));
    }
}

// Empty means that no state was ever recorded, which differs from a recorded false.
std::optional<bool> WebviewManager::extension_enabled_state(const std::string& extension_id) const {
    std::lock_guard lock(extensions_mutex_);
    auto it = extension_states_.find(extension_id);
    if (it == extension_states_.end()) return std::nullopt;
    return it->second;
}

void WebviewManager::record_extension_state(const std::string& extension_id, bool enabled) {
    std::lock_guard lock(extensions_mutex_);
    extension_states_[extension_id] = enabled;
}

std::optional<std::string> WebviewManager::extension_id_for_path(const std::filesystem::path& folder) const {
    std::lock_guard lock(folders_mutex_);
    // A linear search, because two spellings of one folder must match and same_path offers
    // equality only, not an order or a hash to look up by.
    for (const auto& [path, id] : extension_folders_) {
        if (same_path(path, folder)) return id;
    }
    return std::nullopt;
}

void WebviewManager::record_extension_folder(const std::filesystem::path& folder, const std::string& extension_id) {
    std::lock_guard lock(folders_mutex_);
    for (auto& [path, id] : extension_folders_) {
        if (same_path(path, folder)) {
            // A folder already known under another spelling keeps its entry and first spelling and
            // only gets the new id: "/x/ext/" after "/x/ext" updates that one entry, so
            // extension_id_for_path never has two to choose from.
            id = extension_id;
            return;
        }
    }
    extension_folders_.emplace_back(folder, extension_id);
}

}  // namespace tarnix::webview_manager
