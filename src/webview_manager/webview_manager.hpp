#pragma once
// The one registry of the main window's content webviews: one webview per shown tab,
// each in its workspace's profile, plus the workspaces' local forwarding proxies.
//
// The tab and proxy maps sit behind one first-come-first-served asynchronous lock,
// held across awaits (a creation holds it for its whole run, retries included). The
// content layout and the extension maps each sit behind a plain mutex taken briefly,
// always after the maps' lock and never across an await.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "platform/page_event.hpp"
#include "platform/platform.hpp"
#include "platform/webview_ops.hpp"
#include "state/window_records.hpp"
#include "util/app_error.hpp"
#include "util/async_mutex.hpp"
#include "util/runtime.hpp"
#include "ublock/builtin_adblock.hpp"
#include "webview_manager/browser_prefs.hpp"
#include "webview_manager/webview_params.hpp"

namespace tarnix::webview_manager {

struct TabWebview {
    platform::WebviewHandle webview;
    std::string workspace_id;
    WebviewParams params;  // as created; compared with the workspace's current ones
};

// A workspace's running local forwarding proxy.
struct LocalProxy {
    WebviewParams params;  // the parameters it was started with
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    ProxyKind kind = ProxyKind::Http;
    // What its local clients must present.
    std::optional<state::ProxyLogin> login;
    // Cancels the accept task (and with it every connection) and waits for its end.
    std::function<asio::awaitable<void>()> stop;
};

struct WebviewMaps {
    std::map<std::string, TabWebview> tabs;     // by tab id
    std::map<std::string, LocalProxy> proxies;  // by workspace id
};

// The maps while their lock is held.
class LockedMaps {
public:
    WebviewMaps* operator->() { return maps_; }
    WebviewMaps& operator*() { return *maps_; }

private:
    friend class WebviewManager;
    LockedMaps(util::AsyncMutex::Guard g, WebviewMaps& m) : guard_(std::move(g)), maps_(&m) {}
    util::AsyncMutex::Guard guard_;
    WebviewMaps* maps_;
};

struct ContentLayout {
    std::uint64_t split_orientation = 2;  // 0 side by side, 2 same rectangle, else stacked
    double split_ratio = 0.0;
    std::vector<std::string> visible_tab_ids;  // in pane order
    std::vector<state::ContentRect> clip_rects;  // holes where the shell page shows through
    std::optional<std::string> fullscreen_tab_id;
    double origin_x = 56.0;
    double origin_y = 44.0;
    double inset_right = 0.0;
    double inset_bottom = 0.0;
    std::optional<std::string> last_shown_tab_id;
};

// How the visible tabs share the content area: the orientation as `ContentLayout`
// keeps it and the first pane's share of a split.
struct SplitSettings {
    std::uint64_t orientation = 2;
    double ratio = 0.5;
    friend bool operator==(const SplitSettings&, const SplitSettings&) = default;
};
// What the layout records whenever other than exactly two tabs are visible.
inline constexpr SplitSettings kSinglePane{2, 0.5};

// What creation needs of other modules. Each has a default that does what this build
// can; the application replaces them as those modules arrive.
struct TabServices {
    // The proxy endpoint for the workspace's webviews. Default: none without a proxy,
    // the upstream itself without a username, else the workspace's local forwarding
    // proxy, started on first use.
    std::function<asio::awaitable<Result<std::optional<WebviewProxy>>>(LockedMaps&, const std::string& workspace_id,
                                                                       const WebviewParams&)>
        proxy_endpoint;
    // Where the default endpoint runs the local forwarding proxies it starts. Default:
    // the executor of the tab webview creation that starts one.
    asio::any_io_executor proxy_executor;
    // The emulation commands for the page and its frames. Default: timezone and locale overrides.
    std::function<std::vector<platform::CdpCommand>(const WebviewParams&)> emulation_overrides;
    // Brings the ad-block and the user's extensions into the profile. Default: none.
    std::function<asio::awaitable<void>(const std::string& workspace_id, const platform::WebviewHandle&)>
        load_extensions;
    // Registers the site script for the address before the first navigation. Default: none.
    std::function<asio::awaitable<void>(const std::string& workspace_id, const std::string& url,
                                        const platform::WebviewHandle&)>
        apply_site_scripts;
    // After a page-policy change: re-applies the boost and site scripts for the page's
    // current address and switches the profile's ad-block extension as the policy now
    // says. Default: none, and the refresh answers that it is not available.
    std::function<asio::awaitable<Result<void>>(const std::string& workspace_id, const platform::WebviewHandle&)>
        refresh_shields;
    // The initialisation script every tab webview gets for its main frame first. Default: none.
    std::string store_page_script;
};

// The shields of the workspace on a tab's spec: the per-request judge, the content
// rules and the site scripts, all read from `policy` when they run.
void shield_tab_spec(platform::WebviewSpec& spec, std::shared_ptr<const address::PagePolicyLock> policy,
                     const std::string& workspace_id);

// The extra browser arguments of a content webview.
std::string content_browser_args(const std::optional<WebviewProxy>& proxy, bool block_webrtc);

// The login a content webview presents to its proxy: the local forwarding proxy's
// credential; none for an upstream.
std::optional<platform::ProxyCredential> proxy_login_of(const std::optional<WebviewProxy>& proxy);

// The holes of `holes` that overlap the pane with a positive length on both axes,
// moved to the pane's coordinates, full size, in input order.
template <class R>
std::vector<R> pane_clip_holes(const std::vector<R>& holes, double x, double y, double width, double height) {
    std::vector<R> out;
    for (const R& h : holes) {
        bool across = std::min(h.x + h.width, x + width) > std::max(h.x, x);
        bool down = std::min(h.y + h.height, y + height) > std::max(h.y, y);
        if (!across || !down) continue;
        R moved = h;
        moved.x = h.x - x;
        moved.y = h.y - y;
        out.push_back(moved);
    }
    return out;
}

// --- content layout ---------------------------------------------------------
// The gap between the two panes of a split, in logical pixels.
inline constexpr double kSplitGap = 6.0;

// One visible tab's rectangle in logical pixels of the main window.
struct Pane {
    std::string tab_id;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Pane&, const Pane&) = default;
};

struct TabPlacement {
    std::string tab_id;
    platform::ContentPlacement placement;  // physical pixels
};

// Whether the shell page's content rectangle can be used: finite, with both sides positive.
bool acceptable_content_bounds(const state::ContentRect& r);
// The clip rectangles worth keeping, in order: finite, both sides positive; a radius
// that is not finite and positive becomes 0.
std::vector<state::ContentRect> usable_clip_rects(std::vector<state::ContentRect> rects);
// Origin and insets from the content rectangle, in a window of that logical size.
// Insets are 0 in an unusable window and never negative unless the content slides.
void record_content_bounds(ContentLayout& layout, const state::ContentRect& r, platform::LogicalSize window);
// The visible tabs' panes, in pane order: the full-screen tab alone over the whole
// window, else one or two panes of the content area. The window has both sides >= 1.
std::vector<Pane> content_panes(const ContentLayout& layout, platform::LogicalSize window);
// Logical to physical: rounded half away from zero, clamped to 32 bits, not-a-number 0.
std::int32_t to_physical(double logical, double scale);
// What the layout places: every pane with the clip rectangles that overlap it cut
// out as holes (none in full screen), in physical pixels. Nothing in an unusable window.
std::vector<TabPlacement> compute_placements(const ContentLayout& layout, platform::LogicalSize window, double scale);
// --- end of content layout -------------------------------------------------

// The page operations under the names the command layer uses.
inline asio::awaitable<Result<void>> set_tab_muted(platform::WebviewHandle webview, bool muted) {
    return platform::set_webview_muted(std::move(webview), muted);
}
inline asio::awaitable<Result<void>> apply_autofill_settings(platform::WebviewHandle webview, bool save_passwords,
                                                             bool general_autofill) {
    return platform::set_autofill_settings(std::move(webview), save_passwords, general_autofill);
}

class WebviewManager;
// Built once with the application; all maps empty, the layout at its start values.
std::shared_ptr<WebviewManager> create_webview_manager(std::shared_ptr<platform::Platform> platform,
                                                       std::filesystem::path profiles_root,
                                                       platform::PageEventSender page_events,
                                                       util::BlockingPool& blocking, TabServices services = {});

class WebviewManager : public std::enable_shared_from_this<WebviewManager> {
public:
    static constexpr std::uint32_t kMaxBuildAttempts = 24;

    static std::shared_ptr<WebviewManager> create(std::shared_ptr<platform::Platform> platform,
                                                  std::filesystem::path profiles_root,
                                                  platform::PageEventSender page_events, util::BlockingPool& blocking,
                                                  TabServices services = {});

    platform::WindowHandle main_window() const { return platform::WindowHandle(platform_, "main"); }
    const std::filesystem::path& profiles_root() const { return profiles_root_; }
    // The workspace's profile folder under the root. Ids come back from the store and
    // from backups, so one that would leave the root is refused.
    [[nodiscard]] Result<std::filesystem::path> profile_folder(std::string_view workspace_id) const;
    // The pool the manager makes profile folders on; the commands remove them there too.
    util::BlockingPool& blocking() const { return blocking_; }

    asio::awaitable<LockedMaps> lock_maps();

    // Brings the webviews in line with the tabs that must be visible, in pane order:
    // a workspace whose settings changed loses its webviews, missing ones are
    // created, the visible set and `split` (only for exactly two tabs) go into the
    // layout, those webviews are shown and all others hidden, the area is laid out
    // and, with `focus`, the tab at `focus_index` (the first one when out of range)
    // takes the keyboard. One failed creation does not stop the others; the first
    // creation error is the result.
    asio::awaitable<Result<void>> sync_visible_tabs(std::vector<TabWebviewRequest> requests, SplitSettings split,
                                                    bool focus, std::size_t focus_index);
    // Creates the missing webviews of `requests` and leaves them hidden: their pages
    // load while the shell page starts, and `sync_visible_tabs` shows them later.
    // Touches neither the layout nor the visible set; the first creation error is the result.
    asio::awaitable<Result<void>> prepare_tab_webviews(std::vector<TabWebviewRequest> requests);

    // The part both of the above share: the ids that have a webview, in request order,
    // and the first creation error.
    asio::awaitable<std::pair<std::vector<std::string>, std::optional<AppError>>> ensure_tab_webviews(
        LockedMaps& maps, std::vector<TabWebviewRequest> requests);
    // Creation, end to end; the caller holds the maps' lock for the whole call.
    asio::awaitable<Result<void>> create_tab_webview(LockedMaps& maps, TabWebviewRequest request);
    // The builder's parameters for one tab.
    [[nodiscard]] Result<platform::WebviewSpec> build_tab_webview(const TabWebviewRequest& request,
                                                                  const std::optional<WebviewProxy>& endpoint,
                                                                  const std::filesystem::path& data_folder) const;
    // A pop-up view the engine holds for the tab (`page::OpenTab::popup`): the tab's
    // webview, when it is made, takes it over. Callable from any thread.
    void hold_popup_for_tab(const std::string& tab_id, std::uint64_t popup);
    // Takes the tab out of the layout and the map, hides and closes its webview and
    // gives the keyboard back to the shell page. A tab without a webview changes only
    // the layout, and the engine lets go of a pop-up view held for it.
    asio::awaitable<void> destroy_tab_webview(LockedMaps& maps, std::string tab_id);

    asio::awaitable<void> close_tab_webview(std::string tab_id);
    asio::awaitable<void> close_workspace_webviews(std::string workspace_id);
    asio::awaitable<void> close_workspace_webviews_locked(LockedMaps& maps, std::string workspace_id);
    asio::awaitable<std::optional<platform::WebviewHandle>> tab_webview(std::string tab_id);
    // (workspace id, webview) per tab webview, in tab-id order.
    asio::awaitable<std::vector<std::pair<std::string, platform::WebviewHandle>>> list_webview_tabs();
    // One tab webview's part of the shields refresh (see `TabServices::refresh_shields`).
    asio::awaitable<Result<void>> refresh_tab_shields(std::string workspace_id, platform::WebviewHandle view);
    // The engine's window id for the tab's webview; none on any failure.
    asio::awaitable<std::optional<std::int64_t>> browser_window_id(std::string tab_id);

    // Page operations by tab id; a tab without a webview is "the tab was closed".
    asio::awaitable<Result<std::string>> call_cdp(std::string tab_id, std::string method, std::string params_json);
    asio::awaitable<Result<std::string>> execute_script(std::string tab_id, std::string script);
    // Back, forward, reload, stop; the hard reload bypasses the cache through the
    // protocol. A tab without a webview is left alone. Failures are `Webview` errors.
    asio::awaitable<Result<void>> run_nav_action(std::string tab_id, std::int64_t code);

    struct WindowSize {
        double width = 0;
        double height = 0;
        bool usable = false;
    };
    asio::awaitable<Result<WindowSize>> shell_window_logical_size();

    bool is_tab_visible(const std::string& tab_id) const;
    bool has_fullscreen_tab() const;
    // Enters or leaves HTML full screen for a visible tab; anything else changes nothing.
    asio::awaitable<Result<void>> set_tab_fullscreen(std::string tab_id, bool on);
    ContentLayout layout() const;
    // The shell page's content rectangle and clip holes (setContentBounds,
    // setContentClip): checked here, applied and laid out later on the window thread.
    // Only a refused rectangle or a refused post is an error.
    [[nodiscard]] Result<void> set_content_bounds(const state::ContentRect& r);
    [[nodiscard]] Result<void> set_content_clip(std::vector<state::ContentRect> rects);
    // Places every visible tab webview; a minimised window places nothing. Not on the window thread.
    asio::awaitable<Result<void>> layout_content_webviews();
    // The same from the window thread itself, at once (the main window's resize events).
    [[nodiscard]] Result<void> layout_content_webviews_now(platform::Window& window) { return layout_on_window_thread(window); }
    // Gives the keyboard back to the shell page when nothing else in the window has it.
    void focus_shell_webview();
    template <class F>
    void update_layout(F f) {
        std::lock_guard lock(layout_mutex_);
        f(layout_);
    }

    // What the new webview's event sources post through: both ids and the channel's sender.
    platform::PageEventSink make_tab_handler_context(const std::string& tab_id, const std::string& workspace_id) const;

    ProfilePrefs profile_prefs() const { return prefs_.form_flags.get(); }
    void set_profile_prefs(ProfilePrefs prefs) { prefs_.form_flags.set(prefs); }
    BrowserPrefs& browser_prefs() { return prefs_; }
    // Whether a workspace's page has its pop-up shield up; set once while the
    // application is built, before any webview. None: every page has it up.
    using PopupShield = std::function<bool(const std::string& workspace_id, std::string_view page_url)>;
    void set_popup_shield(PopupShield shield) { popup_shield_ = std::move(shield); }
    // Whether an address is a loaded extension's popup page; set once while the
    // application is built. None: no address is.
    void set_extension_popup_check(std::function<bool(std::string_view url)> check) {
        extension_popup_check_ = std::move(check);
    }
    // Brings the user's extensions into the webview's profile, as at creation.
    asio::awaitable<void> load_profile_extensions(std::string workspace_id, platform::WebviewHandle view);

    // Extension states and folders recorded by the profile operations.
    std::optional<bool> extension_enabled_state(const std::string& extension_id) const;
    void record_extension_state(const std::string& extension_id, bool enabled);
    // Folders are compared as paths, component by component.
    std::optional<std::string> extension_id_for_path(const std::filesystem::path& folder) const;
    void record_extension_folder(const std::filesystem::path& folder, const std::string& extension_id);

    // --- extensions in the profiles (profile_extensions.cpp) ---
    enum class AdblockState { On, Off, NotInstalled };
    // The bundled ad-block extension; none runs the profiles without it.
    void set_builtin_adblock(std::shared_ptr<const ublock::BuiltinAdblock> adblock);
    std::shared_ptr<const ublock::BuiltinAdblock> builtin_adblock() const;
    // Whether ad blocking is on for a workspace. Default: on everywhere.
    void set_ad_blocking_source(std::function<bool(const std::string& workspace_id)> source);
    // None: the workspace's profile has not been through the ad-block install yet.
    std::optional<AdblockState> adblock_state(const std::string& workspace_id) const;
    // Every settings update that carries `userExtensions` counts one; a profile is
    // in line once a pass that read the count has ended.
    void bump_extensions_generation();
    // The first webview of a workspace adds the ad-block extension to its profile
    // (waits for it once when ad blocking is on); every call then switches it as
    // the workspace's ad blocking says. Never fails; failures are logged.
    asio::awaitable<void> install_adblock_extension(std::string workspace_id, platform::WebviewHandle view);
    // The on/off step alone (a shields refresh).
    asio::awaitable<void> set_adblock_enabled(std::string workspace_id, platform::WebviewHandle view);
    // How long the first install waits for the extension to be ready (3 s); tests shorten it.
    void set_adblock_ready_limit(std::chrono::milliseconds limit) { adblock_ready_limit_ = limit; }

    // The pause between build attempts (250 ms); tests shorten it.
    void set_retry_delay(std::chrono::milliseconds delay) { retry_delay_ = delay; }

private:
    WebviewManager(std::shared_ptr<platform::Platform> platform, std::filesystem::path profiles_root,
                   platform::PageEventSender page_events, util::BlockingPool& blocking, TabServices services);

    asio::awaitable<Result<platform::Rect>> initial_bounds();
    // Window thread.
    [[nodiscard]] Result<void> post_layout_step(std::function<void(WebviewManager&, platform::Window&)> step);
    void apply_content_bounds(platform::Window& window, const state::ContentRect& r);
    void apply_content_clip(platform::Window& window, std::vector<state::ContentRect> rects);
    [[nodiscard]] Result<void> layout_on_window_thread(platform::Window& window);
    asio::awaitable<void> send_overrides(const platform::WebviewHandle& view, const WebviewParams& params);
    std::uint64_t take_popup_for_tab(const std::string& tab_id);

    std::shared_ptr<platform::Platform> platform_;
    std::filesystem::path profiles_root_;
    platform::PageEventSender page_events_;
    util::BlockingPool& blocking_;
    TabServices services_;
    std::chrono::milliseconds retry_delay_{250};

    util::AsyncMutex maps_mutex_;
    WebviewMaps maps_;

    mutable std::mutex layout_mutex_;
    ContentLayout layout_;

    BrowserPrefs prefs_;
    PopupShield popup_shield_;
    mutable std::mutex popups_mutex_;
    std::map<std::string, std::uint64_t> popups_;  // held pop-up views by tab id
    std::function<bool(std::string_view url)> extension_popup_check_;

    mutable std::mutex extensions_mutex_;
    std::map<std::string, bool> extension_states_;
    mutable std::mutex folders_mutex_;
    std::vector<std::pair<std::filesystem::path, std::string>> extension_folders_;

    // The user extensions' pass.
    asio::awaitable<void> bring_profile_in_line(std::string workspace_id, platform::WebviewHandle view);
    asio::awaitable<bool> adblock_ready(const platform::WebviewHandle& view, const std::string& id);
    std::atomic<std::uint64_t> extensions_generation_{0};
    mutable std::mutex generations_mutex_;
    std::map<std::string, std::uint64_t> loaded_generations_;
    mutable std::mutex adblock_mutex_;
    std::map<std::string, AdblockState> adblock_states_;
    std::shared_ptr<const ublock::BuiltinAdblock> adblock_;       // under adblock_mutex_
    std::function<bool(const std::string&)> ad_blocking_source_;  // under adblock_mutex_
    std::chrono::milliseconds adblock_ready_limit_{3000};
};

}  // namespace tarnix::webview_manager
