#include "platform/webview_ops.hpp"

#include <array>

namespace tarnix::platform {

namespace {

using util::ReplySender;

// A synchronous webview call whose result is the only reply.
template <class T, class F>
asio::awaitable<Result<T>> sync_call(WebviewHandle h, F f) {
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto r_op = with_target<T>(h, [f = std::move(f)](Webview& w, ReplySender<Result<T>> tx) mutable {
        std::move(tx).send(f(w));
    });
    auto r = co_await std::move(r_op);
    co_return r;
}

// Two phases: the start reply says whether the engine took the call, the completion
// reply carries its answer.
template <class T, class Handle, class Start>
asio::awaitable<Result<T>> two_phase(Handle h, Start start, const char* dropped = kTabClosed) {
    auto done = util::make_oneshot<Result<T>>();
    auto done_rx = std::move(done.second);
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto started_op = with_target<void>(
        h, [start = std::move(start), done_tx = std::move(done.first)](auto& w, ReplySender<Result<void>> tx) mutable {
            // Refused at once: the completion callback and its sender are dropped with it.
            std::move(tx).send(start(w, [done_tx = std::move(done_tx)](Result<T> r) mutable {
                std::move(done_tx).send(std::move(r));
            }));
        },
        dropped);
    auto started = co_await std::move(started_op);
    if (!started) co_return std::unexpected(started.error());
    auto r = co_await detail::await_reply<T>(done_rx, dropped);
    co_return r;
}

}  // namespace

asio::awaitable<Result<LogicalSize>> window_logical_size(WindowHandle window) {
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto r_op = with_target<LogicalSize>(
        window, [](Window& w, ReplySender<Result<LogicalSize>> tx) { std::move(tx).send(w.logical_inner_size()); });
    auto r = co_await std::move(r_op);
    co_return r;
}

asio::awaitable<Result<DialogChoice>> open_file_dialog(WindowHandle window, FileDialog dialog) {
    return two_phase<DialogChoice>(
        std::move(window),
        [dialog = std::move(dialog)](Window& w, Done<DialogChoice> done) {
            return w.show_open_file_dialog(dialog, std::move(done));
        },
        kWindowClosed);
}

asio::awaitable<Result<DialogChoice>> save_file_dialog(WindowHandle window, FileDialog dialog) {
    return two_phase<DialogChoice>(
        std::move(window),
        [dialog = std::move(dialog)](Window& w, Done<DialogChoice> done) {
            return w.show_save_file_dialog(dialog, std::move(done));
        },
        kWindowClosed);
}

asio::awaitable<Result<DialogChoice>> pick_folder(WindowHandle window, std::string title) {
    return two_phase<DialogChoice>(
        std::move(window),
        [title = std::move(title)](Window& w, Done<DialogChoice> done) { return w.show_folder_dialog(title, std::move(done)); },
        kWindowClosed);
}

Result<void> request_fullscreen(const WindowHandle& window, bool on) {
    if (!window.post([on](Window& w) { (void)w.set_fullscreen(on); })) {
        return std::unexpected(AppError(FrameworkError{kLoopGone}));
    }
    return {};
}

asio::awaitable<Result<WebviewHandle>> add_child_webview(WindowHandle window, WebviewSpec spec) {
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto r_op = with_target<WebviewHandle>(
        window, [window, spec = std::move(spec)](Window& w, ReplySender<Result<WebviewHandle>> tx) {
            auto made = w.add_child_webview(spec);
            if (!made) {
                std::move(tx).send(std::unexpected(made.error()));
            } else {
                std::move(tx).send(WebviewHandle(window, (*made)->label()));
            }
        });
    auto r = co_await std::move(r_op);
    co_return r;
}

asio::awaitable<Result<void>> close_webview(WebviewHandle webview) {
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto r_op = with_target<void>(webview.window(),
                                        [label = webview.label()](Window& w, ReplySender<Result<void>> tx) {
                                            std::move(tx).send(w.close_webview(label));
                                        });
    auto r = co_await std::move(r_op);
    co_return r;
}

namespace {
std::function<void()> report_lost(LostEvent lost) {
    return [lost = std::move(lost)] {
        if (lost) lost(AppError::not_found("Window"));
    };
}
}  // namespace

Result<void> emit_event(const WindowHandle& window, std::string event, nlohmann::json payload, LostEvent lost) {
    if (!window.post_or([event = std::move(event), payload = std::move(payload)](Window& w) { w.emit(event, payload); },
                        report_lost(std::move(lost)))) {
        return std::unexpected(AppError(FrameworkError{kLoopGone}));
    }
    return {};
}

Result<void> emit_event_text(const WindowHandle& window, std::string event, std::string payload_json,
                             LostEvent lost) {
    if (!window.post_or([event = std::move(event), payload = std::move(payload_json)](Window& w) {
            w.emit_text(event, payload);
        },
                        report_lost(std::move(lost)))) {
        return std::unexpected(AppError(FrameworkError{kLoopGone}));
    }
    return {};
}

asio::awaitable<Result<void>> set_visible(WebviewHandle webview, bool visible) {
    return sync_call<void>(std::move(webview), [visible](Webview& w) { return w.set_visible(visible); });
}

asio::awaitable<Result<void>> set_bounds(WebviewHandle webview, Rect bounds) {
    return sync_call<void>(std::move(webview), [bounds](Webview& w) { return w.set_bounds(bounds); });
}

asio::awaitable<Result<void>> navigate(WebviewHandle webview, std::string url) {
    return sync_call<void>(std::move(webview), [url = std::move(url)](Webview& w) { return w.navigate(url); });
}

asio::awaitable<Result<void>> webview_nav_action(WebviewHandle webview, TabAction action) {
    return sync_call<void>(std::move(webview), [action](Webview& w) { return w.nav_action(action); });
}

asio::awaitable<Result<void>> set_webview_muted(WebviewHandle webview, bool muted) {
    return sync_call<void>(std::move(webview), [muted](Webview& w) { return w.set_muted(muted); });
}

asio::awaitable<Result<void>> apply_site_scripts(WebviewHandle webview, std::string address, bool drop_other_hosts) {
    return sync_call<void>(std::move(webview), [address = std::move(address), drop_other_hosts](Webview& w) {
        return w.apply_site_scripts(address, drop_other_hosts);
    });
}

asio::awaitable<Result<void>> set_content_rules(WebviewHandle webview, std::string rules_json) {
    return sync_call<void>(std::move(webview),
                           [rules = std::move(rules_json)](Webview& w) { return w.set_content_rules(rules); });
}

asio::awaitable<Result<void>> set_autofill_settings(WebviewHandle webview, bool save_passwords, bool general_autofill) {
    return sync_call<void>(std::move(webview), [=](Webview& w) { return w.set_autofill(save_passwords, general_autofill); });
}

asio::awaitable<Result<void>> install_page_events(WebviewHandle webview, PageEventSink sink) {
    return sync_call<void>(std::move(webview),
                           [sink = std::move(sink)](Webview& w) mutable { return w.install_page_events(sink); });
}

asio::awaitable<Result<void>> install_context_menu(WebviewHandle webview, ContextMenuHandler handler) {
    return sync_call<void>(std::move(webview), [handler = std::move(handler)](Webview& w) mutable {
        return w.install_context_menu(std::move(handler));
    });
}

double next_zoom_level(double current, std::int64_t step) {
    static constexpr std::array<double, 17> levels = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1,  1.1,
                                                      1.25, 1.5,  1.75, 2,  2.5,  3,   4,   5};
    if (step == 0) return 1.0;
    if (step > 0) {
        for (double l : levels) {
            if (l > current + 0.001) return l;
        }
    } else {
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
            if (*it < current - 0.001) return *it;
        }
    }
    return current;
}

asio::awaitable<Result<double>> zoom_webview(WebviewHandle webview, std::optional<std::int64_t> step) {
    return sync_call<double>(std::move(webview), [step](Webview& w) -> Result<double> {
        auto current = w.zoom_factor();
        if (!current) return std::unexpected(current.error());
        if (!step) return *current;
        double next = next_zoom_level(*current, *step);
        if (auto set = w.set_zoom_factor(next); !set) return std::unexpected(set.error());
        return next;
    });
}

asio::awaitable<Result<std::string>> call_cdp(WebviewHandle webview, std::string method, std::string params_json) {
    return two_phase<std::string>(std::move(webview), [method = std::move(method), params = std::move(params_json)](
                                             Webview& w, Done<std::string> done) {
        return w.call_cdp(method, params, std::move(done));
    });
}

asio::awaitable<Result<std::string>> execute_script(WebviewHandle webview, std::string script) {
    return two_phase<std::string>(std::move(webview), [script = std::move(script)](Webview& w, Done<std::string> done) {
        return w.execute_script(script, std::move(done));
    });
}

asio::awaitable<Result<std::string>> call_cdp_for_session(WebviewHandle webview, std::string session_id,
                                                         std::string method, std::string params_json) {
    return two_phase<std::string>(std::move(webview),
                                  [session = std::move(session_id), method = std::move(method),
                                   params = std::move(params_json)](Webview& w, Done<std::string> done) {
                                      return w.call_cdp_for_session(session, method, params, std::move(done));
                                  });
}

asio::awaitable<Result<void>> open_devtools_window(WebviewHandle webview) {
    return sync_call<void>(std::move(webview), [](Webview& w) { return w.open_devtools(); });
}

asio::awaitable<Result<void>> find_on_webview(WebviewHandle webview, std::optional<std::string> term, bool forward) {
    return sync_call<void>(std::move(webview),
                           [term = std::move(term), forward](Webview& w) { return w.find(term, forward); });
}

asio::awaitable<Result<void>> stop_find(WebviewHandle webview) {
    return sync_call<void>(std::move(webview), [](Webview& w) { return w.stop_find(); });
}

asio::awaitable<Result<void>> show_print_ui(WebviewHandle webview) {
    return sync_call<void>(std::move(webview), [](Webview& w) { return w.show_print_ui(); });
}

asio::awaitable<Result<void>> show_save_as_ui(WebviewHandle webview) {
    return sync_call<void>(std::move(webview), [](Webview& w) { return w.show_save_as_ui(); });
}

asio::awaitable<Result<std::vector<std::string>>> list_browser_extensions(WebviewHandle webview) {
    return two_phase<std::vector<std::string>>(std::move(webview), [](Webview& w, Done<std::vector<std::string>> done) {
        return w.list_extensions(std::move(done));
    });
}

asio::awaitable<Result<std::string>> add_browser_extension(WebviewHandle webview, std::filesystem::path folder) {
    return two_phase<std::string>(std::move(webview), [folder = std::move(folder)](Webview& w, Done<std::string> done) {
        return w.add_extension(folder, std::move(done));
    });
}

asio::awaitable<Result<void>> remove_browser_extension(WebviewHandle webview, std::string extension_id) {
    return two_phase<void>(std::move(webview), [id = std::move(extension_id)](Webview& w, Done<void> done) {
        return w.remove_extension(id, std::move(done));
    });
}

asio::awaitable<Result<void>> enable_browser_extension(WebviewHandle webview, std::string extension_id, bool on) {
    return two_phase<void>(std::move(webview), [id = std::move(extension_id), on](Webview& w, Done<void> done) {
        return w.enable_extension(id, on, std::move(done));
    });
}

asio::awaitable<Result<void>> clear_profile_browsing_data(WebviewHandle webview) {
    return two_phase<void>(std::move(webview),
                           [](Webview& w, Done<void> done) { return w.clear_browsing_data(std::move(done)); });
}

asio::awaitable<Result<void>> set_preferred_color_scheme(WebviewHandle webview, int code) {
    return sync_call<void>(std::move(webview), [code](Webview& w) { return w.set_preferred_color_scheme(code); });
}

asio::awaitable<bool> control_download(WindowHandle window, std::string download_id, DownloadAction action) {
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto op = with_target<bool>(window, [id = std::move(download_id), action](Window& w, ReplySender<Result<bool>> tx) {
        std::move(tx).send(w.control_download(id, action));
    });
    auto r = co_await std::move(op);
    co_return r && *r;
}

void focus_webview(const WebviewHandle& webview) {
    webview.post([](Webview& w) { (void)w.focus(); });
}

void focus_webview_if_idle(const WebviewHandle& webview) {
    webview.post([](Webview& w) { (void)w.focus_if_idle(); });
}

void post_drop_popup(const WindowHandle& window, std::uint64_t popup) {
    if (popup != 0) window.post([popup](Window& w) { w.drop_popup(popup); });
}

bool post_visible(const WebviewHandle& webview, bool visible) {
    return webview.post([visible](Webview& w) { (void)w.set_visible(visible); });
}

asio::awaitable<Result<void>> watch_attached_targets(WebviewHandle webview, std::vector<CdpCommand> commands) {
    return sync_call<void>(std::move(webview), [commands = std::move(commands)](Webview& w) mutable {
        return w.watch_attached_targets(std::move(commands));
    });
}

asio::awaitable<Result<WindowHandle>> find_window(std::shared_ptr<Platform> platform, std::string label) {
    auto pair = util::make_oneshot<bool>();
    auto rx = std::move(pair.second);
    bool posted = platform->window_thread().post([platform, label, tx = std::move(pair.first)]() mutable {
        std::move(tx).send(platform->window(label) != nullptr);
    });
    if (!posted) co_return std::unexpected(AppError(FrameworkError{kLoopGone}));
    auto found = co_await rx.receive();
    if (!found) co_return std::unexpected(AppError(FrameworkError{kLoopGone}));
    if (!*found) co_return std::unexpected(AppError::not_found("Window"));
    co_return WindowHandle(std::move(platform), std::move(label));
}

}  // namespace tarnix::platform
