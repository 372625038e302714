#pragma once
// Reaching windows and webviews from asynchronous code: each operation is a closure
// posted to the window thread with a one-shot reply. A reply dropped unsent (the
// webview or its window went first, or the closure never ran) is the `Webview` error
// "the tab was closed"; a loop that refuses the post is a `Framework` error.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "platform/platform.hpp"
#include "util/oneshot.hpp"

namespace tarnix::platform {

inline constexpr const char* kTabClosed = "the tab was closed";
inline constexpr const char* kLoopGone = "the window's event loop has ended";
inline constexpr const char* kWindowClosed = "the window was closed";

class WindowHandle {
public:
    WindowHandle(std::shared_ptr<Platform> platform, std::string label)
        : platform_(std::move(platform)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    const std::shared_ptr<Platform>& platform() const { return platform_; }

    // Runs `f(window)` on the window thread; a window gone by then drops `f`. False
    // when the loop refused the closure.
    template <class F>
    bool post(F f) const {
        return platform_->window_thread().post([p = platform_, label = label_, f = std::move(f)]() mutable {
            if (Window* w = p->window(label)) f(*w);
        });
    }
    // As `post`; `missing()` runs on the window thread instead when the window is gone.
    template <class F, class G>
    bool post_or(F f, G missing) const {
        return platform_->window_thread().post(
            [p = platform_, label = label_, f = std::move(f), missing = std::move(missing)]() mutable {
                if (Window* w = p->window(label)) {
                    f(*w);
                } else {
                    missing();
                }
            });
    }

private:
    std::shared_ptr<Platform> platform_;
    std::string label_;
};

// Cheap to copy; stays usable after the registry lock is released. Operations on a
// webview closed since fail with "the tab was closed".
class WebviewHandle {
public:
    WebviewHandle(WindowHandle window, std::string label) : window_(std::move(window)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    const WindowHandle& window() const { return window_; }

    template <class F>
    bool post(F f) const {
        return window_.post([label = label_, f = std::move(f)](Window& w) mutable {
            if (Webview* v = w.webview(label)) f(*v);
        });
    }

    friend bool operator==(const WebviewHandle& a, const WebviewHandle& b) {
        return a.label_ == b.label_ && a.window_.label() == b.window_.label();
    }

private:
    WindowHandle window_;
    std::string label_;
};

namespace detail {
template <class T>
asio::awaitable<Result<T>> await_reply(util::ReplyReceiver<Result<T>>& rx, const char* dropped = kTabClosed) {
    auto r = co_await rx.receive();
    if (!r) co_return std::unexpected(AppError::webview(dropped));
    co_return std::move(*r);
}
}  // namespace detail

// Runs `f(target, reply_sender)` on the window thread and awaits the reply; `f` may
// keep the sender and reply later from an engine callback there. A reply dropped
// unsent is the `Webview` error `dropped`.
template <class T, class Handle, class F>
asio::awaitable<Result<T>> with_target(Handle h, F f, const char* dropped = kTabClosed) {
    auto pair = util::make_oneshot<Result<T>>();
    auto rx = std::move(pair.second);
    bool posted = h.post([f = std::move(f), tx = std::move(pair.first)](auto& target) mutable {
        f(target, std::move(tx));
    });
    if (!posted) co_return std::unexpected(AppError(FrameworkError{kLoopGone}));
    auto r = co_await detail::await_reply<T>(rx, dropped);
    co_return r;
}

// The same for a webview: `f(webview, reply_sender)`.
template <class T, class F>
asio::awaitable<Result<T>> with_webview(WebviewHandle webview, F f) {
    return with_target<T>(std::move(webview), std::move(f));
}

// Window operations.
// The window if it exists; `NotFound` "Window" otherwise.
asio::awaitable<Result<WindowHandle>> find_window(std::shared_ptr<Platform> platform, std::string label);
asio::awaitable<Result<LogicalSize>> window_logical_size(WindowHandle window);
// Posts the request without waiting; only a refused post is an error.
[[nodiscard]] Result<void> request_fullscreen(const WindowHandle& window, bool on);
asio::awaitable<Result<WebviewHandle>> add_child_webview(WindowHandle window, WebviewSpec spec);
asio::awaitable<Result<void>> close_webview(WebviewHandle webview);
// `lost` hears, on the window thread, of an event dropped because the window is gone;
// a refused post is the result instead.
using LostEvent = std::function<void(const AppError&)>;
[[nodiscard]] Result<void> emit_event(const WindowHandle& window, std::string event, nlohmann::json payload, LostEvent lost = {});
[[nodiscard]] Result<void> emit_event_text(const WindowHandle& window, std::string event, std::string payload_json,
                                           LostEvent lost = {});
// The window's file dialogs: the chosen path, none when dismissed. A window closed
// while its dialog is open, or before it opens, is the `Webview` error "the window was closed".
asio::awaitable<Result<DialogChoice>> open_file_dialog(WindowHandle window, FileDialog dialog);
asio::awaitable<Result<DialogChoice>> save_file_dialog(WindowHandle window, FileDialog dialog);
asio::awaitable<Result<DialogChoice>> pick_folder(WindowHandle window, std::string title);

// Webview operations.
asio::awaitable<Result<void>> set_visible(WebviewHandle webview, bool visible);
asio::awaitable<Result<void>> set_bounds(WebviewHandle webview, Rect bounds);
asio::awaitable<Result<void>> navigate(WebviewHandle webview, std::string url);
asio::awaitable<Result<void>> webview_nav_action(WebviewHandle webview, TabAction action);
asio::awaitable<Result<void>> set_webview_muted(WebviewHandle webview, bool muted);
// The site scripts of `address` on the tab (Webview::apply_site_scripts).
asio::awaitable<Result<void>> apply_site_scripts(WebviewHandle webview, std::string address, bool drop_other_hosts);
asio::awaitable<Result<void>> set_content_rules(WebviewHandle webview, std::string rules_json);
asio::awaitable<Result<void>> set_autofill_settings(WebviewHandle webview, bool save_passwords, bool general_autofill);
asio::awaitable<Result<void>> install_page_events(WebviewHandle webview, PageEventSink sink);
asio::awaitable<Result<void>> install_context_menu(WebviewHandle webview, ContextMenuHandler handler);
// No step reads the factor; step 0 sets 1.0; positive and negative steps move one zoom
// level. Answers the factor now in force.
asio::awaitable<Result<double>> zoom_webview(WebviewHandle webview, std::optional<std::int64_t> step);
// The DevTools-protocol call's answer as JSON text, unparsed.
asio::awaitable<Result<std::string>> call_cdp(WebviewHandle webview, std::string method, std::string params_json);
// The script's result as JSON text.
asio::awaitable<Result<std::string>> execute_script(WebviewHandle webview, std::string script);
asio::awaitable<Result<std::string>> call_cdp_for_session(WebviewHandle webview, std::string session_id,
                                                         std::string method, std::string params_json);
asio::awaitable<Result<void>> open_devtools_window(WebviewHandle webview);
asio::awaitable<Result<void>> find_on_webview(WebviewHandle webview, std::optional<std::string> term, bool forward);
asio::awaitable<Result<void>> stop_find(WebviewHandle webview);
asio::awaitable<Result<void>> show_print_ui(WebviewHandle webview);
asio::awaitable<Result<void>> show_save_as_ui(WebviewHandle webview);
asio::awaitable<Result<std::vector<std::string>>> list_browser_extensions(WebviewHandle webview);
asio::awaitable<Result<std::string>> add_browser_extension(WebviewHandle webview, std::filesystem::path folder);
asio::awaitable<Result<void>> remove_browser_extension(WebviewHandle webview, std::string extension_id);
asio::awaitable<Result<void>> enable_browser_extension(WebviewHandle webview, std::string extension_id, bool on);
asio::awaitable<Result<void>> clear_profile_browsing_data(WebviewHandle webview);
asio::awaitable<Result<void>> set_preferred_color_scheme(WebviewHandle webview, int code);
// False when the download is not registered, the engine refused or the loop is gone.
asio::awaitable<bool> control_download(WindowHandle window, std::string download_id, DownloadAction action);
asio::awaitable<Result<void>> watch_attached_targets(WebviewHandle webview, std::vector<CdpCommand> commands);
// Focus, ignoring every failure; posted without waiting.
void focus_webview(const WebviewHandle& webview);
void focus_webview_if_idle(const WebviewHandle& webview);
// Lets go of a held pop-up view (`Window::drop_popup`) without waiting.
void post_drop_popup(const WindowHandle& window, std::uint64_t popup);
// Show or hide without waiting; false when the loop refused the post.
bool post_visible(const WebviewHandle& webview, bool visible);

// The zoom factor one step from `current`; the factor itself when there is no level that way.
double next_zoom_level(double current, std::int64_t step);

}  // namespace tarnix::platform
