#pragma once
// The headless engine: windows and webviews in memory, with a real window thread.
// Deterministic: closures and completions run in posting order on one thread. Every
// call is recorded; page events, failures, window size and scale are set by tests.

#include <condition_variable>
#include <deque>
#include <atomic>
#include <functional>
#include <future>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_shared/new_window.hpp"
#include "platform/platform.hpp"
#include "engine_shared/resource_requests.hpp"

namespace tarnix::platform::headless {

struct Call {
    std::string target;  // window or webview label
    std::string op;      // the method's name, e.g. "set_visible", "call_cdp"
    nlohmann::json args;
};

struct ProfileExtension {
    std::string id;
    std::string folder;
    bool enabled = true;
};

// What a test can see of one webview.
struct ViewState {
    WebviewSpec spec;
    bool visible = true;
    Rect bounds;
    std::string url;
    double zoom = 1.0;
    bool muted = false;
    bool save_passwords = true;
    bool general_autofill = true;
    bool has_page_events = false;
    bool has_context_menu = false;
    std::optional<std::string> find_term;  // the search under way
    std::optional<ContentPlacement> placement;  // the last content placement
    // The site scripts registered now, oldest first, by engine id.
    std::vector<std::pair<std::string, SiteScript>> site_scripts;
};

// How a headless window answers one of its file dialogs.
struct DialogAnswer {
    static DialogAnswer choose(std::filesystem::path path) { return {DialogChoice(std::move(path))}; }
    static DialogAnswer dismiss() { return {DialogChoice()}; }
    // Open until `answer_dialog` or the end of the loop (which drops the reply).
    static DialogAnswer stay_open() { return {std::nullopt}; }
    std::optional<DialogChoice> choice;
};

// An engine menu for `target`, its items named as WebView2 names its own
// ("openLinkInNewWindow", "share", "inspectElement", ...).
ContextMenu engine_menu(const ContextMenuTarget& target);

class HeadlessPlatform final : public Platform {
public:
    // Starts the window thread with one window "main" of 1280 x 820 at scale 1,
    // showing "index.html"; without `main_window`, with no window at all (as before
    // the setup hook has created it).
    enum class MainWindow { Present, Absent };
    static std::shared_ptr<HeadlessPlatform> create(MainWindow main_window = MainWindow::Present);
    ~HeadlessPlatform() override;

    util::WindowThread& window_thread() override;
    Window* window(std::string_view label) override;
    // The engine starts with a shown window "main"; creating one under another label
    // adds it hidden at 1280 x 820, scale 1. A label in use is refused.
    [[nodiscard]] Result<Window*> create_window(const WindowSpec& spec) override;
    void set_ipc_handler(IpcHandler handler) override;
    // Opens nothing: records each request on the target "desktop" ("open_uri" {uri},
    // "open_path" {path}, "show_item" {path}); `fail_next` of those ops fails them.
    DesktopLauncher& desktop() override;

    // Test controls; callable from any thread.
    void add_window(const std::string& label, double physical_width, double physical_height, double scale);
    void set_window_size(const std::string& label, double physical_width, double physical_height, double scale);
    // The window's size and scale cannot be read (its next reads fail with `message`).
    void fail_window_size(const std::string& label, std::optional<std::string> message);
    // The next `times` calls of `op` fail with the `Webview` error `message`.
    void fail_next(const std::string& op, int times, const std::string& message);
    void refuse_creations(int times, const std::string& message) { fail_next("add_child_webview", times, message); }
    // Completions of protocol calls and scripts are dropped unsent, as when the engine
    // forgets its callback.
    void drop_completions(bool on);
    void answer_cdp(const std::string& method, Result<std::string> answer);
    // Answers each call of `method` from its parameters (JSON text); ahead of `answer_cdp`.
    void answer_cdp_with(const std::string& method, std::function<Result<std::string>(const std::string& params)> answer);
    void answer_scripts(Result<std::string> answer);
    // Ends the loop: queued closures are destroyed unrun, later posts are refused.
    void end_loop();
    // Waits until every closure posted before the call has run.
    void sync();
    // Fires a page event at a webview's event sources, on the window thread. False when
    // there is no such webview or its sources are not connected.
    bool fire(const std::string& webview_label, PageEventBody body);
    // The webview's page asks for a new window (the opener's address, when not given,
    // is the page's): decided as a tab webview decides, the outcome posted. False
    // when there is no such webview or its sources are not connected.
    bool new_window(const std::string& webview_label, engine_shared::NewWindowRequest request);
    // A key pressed while the webview's page has the keyboard (named as the shell
    // names keys: "t", "F6", "PageUp"): a shell shortcut is posted as a tab webview
    // posts it. False when the key is the page's or there is no such webview.
    bool press_key(const std::string& webview_label, const std::string& key, bool ctrl, bool shift, bool alt);
    // A right-click in the webview's page with the engine's own `menu`: the handler
    // edits it on the window thread, and the menu as it would show comes back. None
    // when there is no such webview or no handler is installed.
    std::optional<ContextMenu> right_click(const std::string& webview_label, ContextMenuTarget target, ContextMenu menu);
    // The user chooses the item at `index` of a shown menu: its action runs on the
    // window thread. False when that item is not an added command.
    bool choose(const ContextMenu& shown, std::size_t index);
    // A page of the webview sends an IPC message; the future gets the reply. A message
    // nobody handles is answered with an error. The sender is what the engine knows of
    // the label: a window's shell view (labelled as its window) shows the window's
    // page under the program's origin, a child webview its current address.
    std::future<Result<std::string>> send_ipc(const std::string& webview_label, std::string message);
    // The page of the webview goes to `url` by itself (a link, a redirect), through the
    // view's navigation filter as every navigation. False when there is no such webview
    // or the filter refused it; a refusal is recorded as "navigation_refused" {url}.
    // Once its page events are installed, every top-level navigation (this and
    // `navigate`) also meets the tab's HTTPS upgrade: an address the shield replaces
    // is recorded as "navigation_cancelled" {url}, its `ShieldBlock` is posted and its
    // "https:" form goes instead. The document's own events are the tests' to fire.
    bool page_navigate(const std::string& webview_label, const std::string& url);
    // A request of the webview's page, judged as the engine judges every one against
    // the page's current address: "allowed", "blocked" (answered 403 "Blocked") or
    // "stripped" (sent without its Cookie header); recorded as "request". None when
    // there is no such webview.
    std::optional<std::string> request(const std::string& webview_label, const std::string& url,
                                       engine_shared::ResourceContext context, bool has_cookie_header = false);
    // The same from a sender a test makes up (a foreign page in the shell view).
    std::future<Result<std::string>> send_ipc(IpcSender sender, std::string message);
    // An embedded frame attaches to the webview in `session`. False when the webview
    // does not watch attaching frames.
    bool attach_target(const std::string& webview_label, const std::string& session);

    // Answers for the window's coming file dialogs, in order, each on a later turn of
    // the loop. A dialog with no answer queued stays open. Dialogs are recorded on the
    // window as "open_file_dialog", "save_file_dialog" or "folder_dialog".
    void queue_dialog_answer(const std::string& window_label, DialogAnswer answer);
    // Answers the window's oldest open dialog, on the window thread; false when none is open.
    bool answer_dialog(const std::string& window_label, DialogChoice choice);
    std::size_t open_dialogs(const std::string& window_label) const;

    // A popup window with its webview (labelled as the window), recorded on the window
    // as "create_popup_window". Built visible it also takes the foreground. Its close
    // request removes it on a later turn of the loop.
    [[nodiscard]] Result<Window*> create_popup_window(const PopupWindowSpec& spec) override;
    std::vector<std::string> window_labels() override;
    // Starts as "main"; a window's `present` and a visible popup's creation take it.
    std::optional<std::string> foreground_window() override;
    // The user brings a window of ours to the front, or another program's (none).
    void set_foreground(std::optional<std::string> window_label);
    // Where the window's client area sits on the desktop, in logical pixels (0, 0 at first).
    void set_window_position(const std::string& label, double x, double y);
    // The page of a popup window's webview asks for a new window: its handler hears the
    // address on the window thread. False when there is no such popup or handler.
    bool request_new_window(const std::string& webview_label, const std::string& url);
    // Script answers of one webview, before the answer of `answer_scripts`.
    void answer_scripts_in(const std::string& webview_label, Result<std::string> answer);

    bool runs_extensions() const override { return runs_extensions_; }
    // An engine without browser extensions (as WebKitGTK is).
    void set_runs_extensions(bool on) { runs_extensions_ = on; }
    bool can_pause_downloads() const override { return pausable_downloads_; }
    // An engine whose downloads cannot be paused.
    void set_pausable_downloads(bool on) { pausable_downloads_ = on; }

    // A download the engine registered in the window, "progressing".
    void start_download(const std::string& window_label, const std::string& download_id);
    // "progressing", "paused" or "cancelled"; none when not registered.
    std::optional<std::string> download_state(const std::string& window_label, const std::string& download_id) const;
    // The profile of a data folder (private ones apart).
    std::vector<ProfileExtension> profile_extensions(const std::filesystem::path& data_folder, bool incognito = false) const;
    int profile_clears(const std::filesystem::path& data_folder, bool incognito = false) const;
    std::optional<int> profile_color_scheme(const std::filesystem::path& data_folder, bool incognito = false) const;

    std::vector<Call> calls() const;
    std::vector<Call> calls_of(const std::string& target) const;
    std::size_t count(const std::string& target, const std::string& op) const;
    std::optional<ViewState> view(const std::string& label) const;
    std::vector<std::string> webview_labels(const std::string& window_label) const;
    bool is_fullscreen(const std::string& window_label) const;
    struct WindowFlags {
        bool maximized = false;
        bool minimized = false;
        bool closed = false;  // a close was requested
        bool visible = true;
    };
    WindowFlags window_flags(const std::string& window_label) const;
    // The window's listener hears `kind` on the window thread, as from the engine.
    // False when the loop refused the post.
    bool fire_window_event(const std::string& window_label, WindowEventKind kind);
    // The newest events sent to the window, at most `emitted_limit`, oldest first.
    std::vector<std::pair<std::string, nlohmann::json>> emitted(const std::string& window_label) const;
    static constexpr std::size_t emitted_limit = 4096;

private:
    class Loop;
    class HWindow;
    class HWebview;
    class HDesktop;
    friend class HWindow;
    friend class HWebview;

    explicit HeadlessPlatform(MainWindow main_window);
    template <class F>
    bool on_view(const std::string& label, F f);
    void record(std::string target, std::string op, nlohmann::json args);
    std::optional<AppError> injected_failure(const std::string& op);
    struct Profile {
        std::vector<ProfileExtension> extensions;
        int clears = 0;
        std::optional<int> color_scheme;
    };
    static std::string profile_key(const std::filesystem::path& data_folder, bool incognito);
    Profile& profile_of(const WebviewSpec& spec);  // under the mutex
    void remove_window(const std::string& label);

    template <class T>
    void complete_later(Done<T> done, Result<T> answer);
    [[nodiscard]] Result<std::string> cdp_answer(const std::string& target, const std::string& method, const std::string& params);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, std::deque<std::string>> failures_;
    std::map<std::string, Result<std::string>> cdp_answers_;
    std::map<std::string, std::function<Result<std::string>(const std::string&)>> cdp_responders_;
    std::optional<Result<std::string>> script_answer_;
    std::map<std::string, Result<std::string>> script_answers_in_;
    std::optional<std::string> foreground_ = "main";
    bool drop_completions_ = false;
    std::atomic<bool> pausable_downloads_{true};
    std::atomic<bool> runs_extensions_{true};
    IpcHandler ipc_handler_;
    std::map<std::string, std::unique_ptr<HWindow>, std::less<>> windows_;
    std::map<std::string, Profile> profiles_;
    std::unique_ptr<HDesktop> desktop_;
    std::unique_ptr<Loop> loop_;
};

}  // namespace tarnix::platform::headless
