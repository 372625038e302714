#pragma once
// The platform layer: windows, webviews and their engine, reached only from the window
// thread. Asynchronous code gets there through `WebviewHandle`/`WindowHandle`
// (webview_ops.hpp), which post closures with one-shot replies.
//
// Shaped for two engines: the headless one (tests) and WebKitGTK, where a webview's
// profile (data folder or ephemeral session, proxy, timezone) is fixed when it is built
// and DevTools-protocol calls are mapped to engine calls where the engine has them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/context_menu.hpp"
#include "platform/desktop_launcher.hpp"
#include "platform/page_event.hpp"
#include "util/app_error.hpp"
#include "util/window_thread.hpp"

namespace tarnix::platform {

// Logical pixels of the parent window (CSS pixels of the shell page at zoom 1).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    // Both sides at least one pixel.
    bool usable() const { return width >= 1 && height >= 1; }
};

// Content placement is in physical pixels (logical × the window's scale factor), as
// the shell page's rectangles are turned into a content webview's place.

// A hole cut out of a content webview, relative to its top-left corner: there the
// shell page beneath shows through and takes the pointer. A positive radius rounds
// its corners.
struct Hole {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t radius = 0;
    friend bool operator==(const Hole&, const Hole&) = default;
};

// Where a content webview goes in its window, and the holes cut out of it.
struct ContentPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Hole> holes;  // in order; none removes every hole cut before
    friend bool operator==(const ContentPlacement&, const ContentPlacement&) = default;
};

struct InitScript {
    std::string source;
    bool main_frame_only = false;
};

// One web resource request of a page, as the shields judge it.
struct ResourceRequest {
    std::string page_url;  // the tab's current top-level document; empty before the first navigation
    std::string url;
    std::string context;  // the resource context name ("document", "sub_frame", "script", ...)
    bool has_cookie_header = false;
};
// The shields' answer: none lets the request go; `Script` and `Video` refuse it with
// 403 "Blocked"; `ThirdPartyCookie` sends it without its Cookie header.
using RequestJudge = std::function<std::optional<ShieldKind>(const ResourceRequest&)>;

// What one site's pages get on a tab: `start` before the page's own scripts (in every
// frame), `ready` once the top document is ready. All empty: nothing for this site.
struct SiteScript {
    std::string host;
    std::string start;
    std::vector<std::string> ready;
};
using SiteScriptSource = std::function<SiteScript(std::string_view address)>;
struct ProxyCredential {
    std::string username;
    std::string password;
    friend bool operator==(const ProxyCredential&, const ProxyCredential&) = default;
};

// Everything a content webview is built with. The engine profile (data folder or
// private session, proxy, WebRTC policy) cannot change under a live view.
struct WebviewSpec {
    std::string label;
    std::string url = "about:blank";
    std::filesystem::path data_folder;
    bool incognito = false;
    // Chromium-style switches; an engine without switches reads the fields below.
    std::string browser_args;
    std::optional<std::string> proxy_url;  // "{scheme}://{host}:{port}"
    // What the view answers its proxy's login request with (the local forwarding
    // proxy's own credential); never part of `proxy_url` and never logged.
    std::optional<ProxyCredential> proxy_login;
    bool block_webrtc = false;
    std::vector<InitScript> init_scripts;  // in order
    // The page's timezone and language. Engines that set them per profile (WebKit's
    // web context) take them here; others through the emulation protocol calls.
    std::optional<std::string> timezone;
    std::optional<std::string> locale;
    Rect bounds;
    // Decides every navigation of the view, its first one included: false refuses
    // the address. None admits everything (the shell page's own view only).
    std::function<bool(std::string_view url)> navigation_filter;
    // Whether the page at `opener_url` has its pop-up shield up: then a new window it
    // asks for without a user gesture is refused and reported. None: always up.
    std::function<bool(std::string_view opener_url)> popup_shield;
    // Whether an address is a loaded extension's popup page: a page's new window on
    // one opens that popup instead of a tab. None: no address is.
    std::function<bool(std::string_view url)> extension_popup_page;
    // Engines that see each request ask this; none lets every request go.
    RequestJudge request_judge;
    // Whether the HTTPS-upgrade shield is on for a page at this address; none: off.
    std::function<bool(std::string_view address)> https_upgrade;
    // Engines with declarative rule lists take the shields as a WebKit content-rule
    // list (JSON text); empty for none.
    std::string content_rules;
    // Where such an engine keeps the compiled lists; empty: in the data folder.
    std::filesystem::path content_rules_folder;
    // The site scripts for an address, put on the tab as it navigates; none for none.
    SiteScriptSource site_scripts;
    // The folder the user chose for downloads, read as each download of the tab
    // starts; none or empty: the engine's own choice.
    std::function<std::string()> downloads_folder;
    // A view the engine already built for a page's new window and holds under this
    // number (`page::OpenTab::popup`): taken over instead of a new one, it loads its
    // own page and `url` is not loaded again. One the engine no longer holds gives a
    // new view on `url`. 0: none.
    std::uint64_t popup = 0;
};

// One DevTools-protocol command: method and parameters as JSON text.
struct CdpCommand {
    std::string method;
    std::string params_json;
    friend bool operator==(const CdpCommand&, const CdpCommand&) = default;
};

// 0 pause, 1 resume, anything else cancel.
enum class DownloadAction : int { Pause = 0, Resume = 1, Cancel = 2 };

// The tab actions' codes as the shell page sends them.
enum class TabAction : int { Back = 0, Forward = 1, Reload = 2, HardReload = 3, Stop = 4 };
TabAction tab_action_from_code(std::int64_t code);

template <class T>
using Done = std::move_only_function<void(Result<T>)>;

// One file-type filter of a file dialog; extensions without the dot ("json").
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// An open-file or save-file dialog. Empty fields leave the dialog's own default.
struct FileDialog {
    std::string title;
    std::vector<FileFilter> filters;
    std::string proposed_name;
    std::filesystem::path starting_folder;
};

// The path the user chose; none when the dialog was dismissed.
using DialogChoice = std::optional<std::filesystem::path>;

// The `Webview` error of an engine that cannot do `method`.
inline AppError engine_unsupported(std::string_view method) {
    return AppError::webview("not supported by this engine: " + std::string(method));
}

// An extension's popup: a frameless window owned by `owner`, resizable within its
// limits, with one webview (labelled as the window) in a workspace's profile.
struct PopupWindowSpec {
    std::string label;
    std::string title;
    std::string owner = "main";
    Rect bounds;  // logical desktop pixels of the client area
    LogicalSize min_size;
    LogicalSize max_size;
    bool visible = true;
    std::array<std::uint8_t, 3> background{};  // window and webview, fully opaque
    std::array<std::uint8_t, 3> border{};      // the frame's colour where the desktop draws one
    WebviewSpec webview;                       // its label is the window's
    // Every new window the page asks for is refused; its address comes here, on the window thread.
    std::function<void(const std::string& url)> on_new_window;
};

// A top-level window as it is built: hidden, centred, with its shell webview on `page`.
struct WindowSpec {
    std::string label;
    std::string title;
    std::string page;  // a path of the program's own pages ("index.html")
    LogicalSize inner_size;
    LogicalSize min_inner_size;
    bool decorations = true;
    bool dark_theme = false;
    std::filesystem::path webview_data_folder;  // the shell webview's storage
};

// A window's normal (not maximized) rectangle in desktop pixels, and its mode.
struct WindowPlacement {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool maximized = false;
    // Minimized from the maximized state (it comes back maximized).
    bool minimized = false;
    bool restore_to_maximized = false;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// What a top-level window reports to its one listener, on the window thread.
enum class WindowEventKind { Resized, ScaleChanged, CloseRequested };
struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Resized;
};
// Returns when the event is handled; for CloseRequested the window closes after it.
using WindowEventHandler = std::function<void(const WindowEvent&)>;

// One webview. Window thread only.
class Webview {
public:
    virtual ~Webview() = default;
    virtual const std::string& label() const = 0;

    [[nodiscard]] virtual Result<void> set_visible(bool visible) = 0;
    [[nodiscard]] virtual Result<void> set_bounds(const Rect& bounds) = 0;
    [[nodiscard]] virtual Result<void> focus() = 0;
    // Takes the keyboard only when its window is in front and nothing else in it has it.
    [[nodiscard]] virtual Result<void> focus_if_idle() = 0;
    [[nodiscard]] virtual Result<void> navigate(const std::string& url) = 0;
    // HardReload reloads normally here; the cache-bypassing reload is a protocol call.
    [[nodiscard]] virtual Result<void> nav_action(TabAction action) = 0;
    [[nodiscard]] virtual Result<double> zoom_factor() = 0;
    [[nodiscard]] virtual Result<void> set_zoom_factor(double factor) = 0;
    [[nodiscard]] virtual Result<void> set_muted(bool muted) = 0;
    // Password autosave first, then general autofill; the second is not set when the first fails.
    [[nodiscard]] virtual Result<void> set_autofill(bool save_passwords, bool general_autofill) = 0;

    // Starts a DevTools-protocol call; `done` later gets the answer's JSON text on this
    // thread. An engine without the method fails at once with the `Webview` error
    // "not supported by this engine: {method}". A view closed first drops `done`.
    [[nodiscard]] virtual Result<void> call_cdp(const std::string& method, const std::string& params_json,
                                                Done<std::string> done) = 0;
    // Starts a script in the page; `done` gets its result as JSON text.
    [[nodiscard]] virtual Result<void> execute_script(const std::string& script, Done<std::string> done) = 0;
    // For every embedded frame that attaches from now on: sends `commands` in the
    // frame's session, then lets it run (frames attach paused once auto-attach is on).
    [[nodiscard]] virtual Result<void> watch_attached_targets(std::vector<CdpCommand> commands) = 0;
    // Runs a script without waiting for its result.
    [[nodiscard]] virtual Result<void> run_script(const std::string& script) = 0;
    // A protocol call inside an attached frame's session.
    [[nodiscard]] virtual Result<void> call_cdp_for_session(const std::string& session_id, const std::string& method,
                                                            const std::string& params_json, Done<std::string> done) = 0;

    [[nodiscard]] virtual Result<void> open_devtools() = 0;
    // A term starts a search that highlights every match without the engine's own
    // dialog; no term moves to the next (forward) or previous match; an empty term stops.
    [[nodiscard]] virtual Result<void> find(const std::optional<std::string>& term, bool forward) = 0;
    [[nodiscard]] virtual Result<void> stop_find() = 0;
    [[nodiscard]] virtual Result<void> show_print_ui() = 0;
    [[nodiscard]] virtual Result<void> show_save_as_ui() = 0;

    // The webview's profile, shared by every webview of the same data folder.
    // Extension ids of the profile, in the order the engine lists them.
    [[nodiscard]] virtual Result<void> list_extensions(Done<std::vector<std::string>> done) = 0;
    // Loads an unpacked extension; `done` gets the id the engine gave it.
    [[nodiscard]] virtual Result<void> add_extension(const std::filesystem::path& folder, Done<std::string> done) = 0;
    // An id the profile does not have is done all the same.
    [[nodiscard]] virtual Result<void> remove_extension(const std::string& extension_id, Done<void> done) = 0;
    // An id the profile does not have fails with "extension {} is not installed".
    [[nodiscard]] virtual Result<void> enable_extension(const std::string& extension_id, bool on, Done<void> done) = 0;
    [[nodiscard]] virtual Result<void> clear_browsing_data(Done<void> done) = 0;
    // 0 light, 1 dark.
    [[nodiscard]] virtual Result<void> set_preferred_color_scheme(int code) = 0;

    // Connects the page's event sources; from then on they post through `sink`.
    [[nodiscard]] virtual Result<void> install_page_events(PageEventSink sink) = 0;
    // Connects the context-menu source: from then on `handler` edits each menu before
    // it shows. A later call replaces the handler.
    [[nodiscard]] virtual Result<void> install_context_menu(ContextMenuHandler handler) = 0;

    // Content placement: moves and sizes the webview and replaces its holes, in one
    // step so that no frame shows the new place with the old holes. An engine that
    // places widgets in logical units divides by the window's scale factor; one
    // without window regions may clip the view and let the pointer through in the
    // holes, or draw the shell page above it, transparent outside the holes.
    [[nodiscard]] virtual Result<void> place(const ContentPlacement& placement) = 0;

    // Puts the site scripts of `address` (from `spec.site_scripts`) on the tab for its
    // next documents, keeping the newest few sites' (all others' too with
    // `drop_other_hosts` false) so that going back needs no new registration. An
    // empty address stands for the page's current one.
    [[nodiscard]] virtual Result<void> apply_site_scripts(const std::string& address, bool drop_other_hosts) {
        (void)address;
        (void)drop_other_hosts;
        return std::unexpected(AppError::webview("not supported by this engine: site scripts"));
    }
    // Replaces the shields' content-rule list (see `WebviewSpec::content_rules`).
    [[nodiscard]] virtual Result<void> set_content_rules(const std::string& rules_json) {
        (void)rules_json;
        return std::unexpected(AppError::webview("not supported by this engine: content rules"));
    }
};

// One top-level window. Window thread only.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    // Inner size in physical pixels divided by the scale factor.
    [[nodiscard]] virtual Result<LogicalSize> logical_inner_size() = 0;
    // Physical pixels per logical pixel.
    [[nodiscard]] virtual Result<double> scale_factor() = 0;
    [[nodiscard]] virtual Result<void> set_fullscreen(bool on) = 0;
    [[nodiscard]] virtual Result<bool> is_fullscreen() = 0;
    // The frameless window's own controls, as the shell page asks for them.
    [[nodiscard]] virtual Result<void> minimize() = 0;
    // Maximizes, or restores a maximized window.
    [[nodiscard]] virtual Result<void> toggle_maximize() = 0;
    [[nodiscard]] virtual Result<bool> is_maximized() = 0;
    // A system move of the window that follows the pointer while its button is down.
    [[nodiscard]] virtual Result<void> start_drag() = 0;
    // The road of the system's close button: the listener hears CloseRequested, then
    // the window closes.
    [[nodiscard]] virtual Result<void> request_close() = 0;
    // Leaves the minimized state, then takes the keyboard focus.
    [[nodiscard]] virtual Result<void> present() = 0;
    // The one listener of the window's events; a later call replaces it.
    virtual void set_event_handler(WindowEventHandler handler) = 0;
    [[nodiscard]] virtual Result<void> show() = 0;
    // The window's placement as the desktop knows it. An engine that cannot read the
    // position gives the size at left 0, top 0.
    [[nodiscard]] virtual Result<WindowPlacement> placement() = 0;
    // Puts the normal rectangle in place (unless it lies on no monitor, or the desktop
    // does not let windows place themselves), then the maximized state.
    [[nodiscard]] virtual Result<void> set_placement(const WindowPlacement& placement) = 0;
    // Builds a hidden-or-shown child webview at `spec.bounds`; the engine may refuse
    // (a profile still held by a closing view).
    [[nodiscard]] virtual Result<Webview*> add_child_webview(const WebviewSpec& spec) = 0;
    virtual Webview* webview(std::string_view label) = 0;
    // Closes and forgets the webview; no webview by that label is not an error.
    [[nodiscard]] virtual Result<void> close_webview(std::string_view label) = 0;
    // Pauses, resumes or cancels a download the engine registered under `download_id`;
    // false when there is none or the engine refused.
    virtual bool control_download(const std::string& download_id, DownloadAction action) = 0;
    // Lets go of a held pop-up view that no tab will take (`page::OpenTab::popup`);
    // its page then sees its window closed. An unknown number is ignored.
    virtual void drop_popup(std::uint64_t popup) { (void)popup; }
    // Native file dialogs, modal to this window. Each returns at once; `done` gets the
    // choice later on this thread. A window or loop that goes first drops `done`.
    [[nodiscard]] virtual Result<void> show_open_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) = 0;
    [[nodiscard]] virtual Result<void> show_save_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) = 0;
    [[nodiscard]] virtual Result<void> show_folder_dialog(const std::string& title, Done<DialogChoice> done) = 0;
    // The client area's position on the desktop and its size, in logical pixels.
    [[nodiscard]] virtual Result<Rect> inner_rect() { return std::unexpected(engine_unsupported("inner_rect")); }
    // Moves and sizes the client area (logical pixels), within the window's limits.
    [[nodiscard]] virtual Result<void> set_inner_rect(const Rect&) { return std::unexpected(engine_unsupported("set_inner_rect")); }
    // A named event to the shell page.
    virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
    // The same with the payload already written as JSON text (the state snapshot is
    // written straight to text). An engine that hands the page text uses it as it is.
    virtual void emit_text(const std::string& event, const std::string& payload_json) {
        emit(event, nlohmann::json::parse(payload_json, nullptr, false));
    }
};

// Answers one IPC message: the result's JSON text, or an error whose text the page
// sees as the rejection. Callable once, from any thread.
using IpcReply = std::move_only_function<void(Result<std::string>)>;
// Who sent an IPC message, as the engine knows it.
struct IpcSender {
    std::string webview_label;  // the sending webview's own label
    std::string window_label;   // the label of the window that holds it
    std::string page_url;       // the address of the page it shows
};
// Gets each IPC message with its sender, on the window thread; it must not block
// there. An engine hands over only what arrives through the shell view's own
// message handler (see ipc_admission.hpp).
using IpcHandler = std::function<void(const IpcSender& sender, std::string message, IpcReply reply)>;

// The engine and its event loop; one per process, shared. It may be released from any
// thread, its own window thread included. Replies resume coroutines on the runtime:
// end the loop before the runtime's io_context goes.
class Platform {
public:
    virtual ~Platform() = default;
    // Callable from any thread.
    virtual util::WindowThread& window_thread() = 0;
    // Installs the receiver of the shell page's IPC messages; callable from any thread,
    // the setup hook's within the loop included (a message before it gets an error
    // answer). It is released when the loop ends.
    virtual void set_ipc_handler(IpcHandler handler) = 0;
    // Window thread only.
    virtual Window* window(std::string_view label) = 0;
    // Builds a top-level window, hidden; window thread only. A label in use is refused.
    [[nodiscard]] virtual Result<Window*> create_window(const WindowSpec& spec) = 0;
    // The desktop's default programs. Callable from any thread; what it is asked to do
    // belongs off the window thread (see DesktopLauncher).
    virtual DesktopLauncher& desktop() = 0;
    // Whether a running download can be paused and resumed (cancel always can).
    // Callable from any thread.
    virtual bool can_pause_downloads() const { return true; }
    // Whether webviews run browser extensions in their profiles (and extension popups
    // can be built). Callable from any thread.
    virtual bool runs_extensions() const { return true; }
    // Builds an extension popup window; window thread only. A label in use is refused.
    [[nodiscard]] virtual Result<Window*> create_popup_window(const PopupWindowSpec&) {
        return std::unexpected(engine_unsupported("create_popup_window"));
    }
    // The labels of the top-level windows; window thread only.
    virtual std::vector<std::string> window_labels() { return {}; }
    // The label of our window in the foreground; none when another program's window is
    // (or the engine cannot tell). Window thread only.
    virtual std::optional<std::string> foreground_window() { return std::nullopt; }
};

}  // namespace tarnix::platform
