/*
 * Keeps windows, views, profiles, dialogs and downloads as plain state in memory, and lets a
 * caller drive them and read back what happened. Creating a window is recorded in calls_ and can
 * be made to fail by a message queued beforehand. The shared maps are guarded by mutex_, while
 * handlers and view actions run as tasks on loop_ with the mutex released, so that they can call
 * back in here. Several methods post such a task and block for its result, so they belong on a
 * thread other than the loop's. Scripted answers must be set before the call they are meant for.
 */
#include "headless/headless.hpp"

#include <algorithm>
#include <future>

#include <fmt/format.h>

#include "headless/loop.hpp"
#include "headless/webview.hpp"
#include "headless/window.hpp"
#include "platform/ipc.hpp"

namespace tarnix::platform::headless {

// The desktop and the main window receive a reference to this object while it is still being
// built. The loop is created last, so their constructors must not post to it.
HeadlessPlatform::HeadlessPlatform(MainWindow main_window) : desktop_(std::make_unique<HDesktop>(*this)) {
    if (main_window == MainWindow::Present)
        windows_.emplace("main", std::make_unique<HWindow>(*this, "main", 1280, 820, 1));
    loop_ = std::make_unique<Loop>();
}

std::shared_ptr<HeadlessPlatform> HeadlessPlatform::create(MainWindow main_window) {
    return std::shared_ptr<HeadlessPlatform>(new HeadlessPlatform(main_window));
}

// Posted tasks capture this object, so the loop is ended before the members they use are
// destroyed.
HeadlessPlatform::~HeadlessPlatform() { loop_->end(); }

util::WindowThread& HeadlessPlatform::window_thread() { return *loop_; }

DesktopLauncher& HeadlessPlatform::desktop() { return *desktop_; }

// The lock covers the lookup only. The pointer still belongs to windows_ and dangles once
// remove_window() has taken the window out.
Window* HeadlessPlatform::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

void HeadlessPlatform::set_ipc_handler(IpcHandler handler) {
    std::lock_guard lock(mutex_);
    ipc_handler_ = std::move(handler);
}

// Fills in the sender from the label, then posts the message through the other overload. A label
// that matches neither a window nor a view leaves the window label and page address empty, and the
// message is still sent.
std::future<Result<std::string>> HeadlessPlatform::send_ipc(const std::string& webview_label, std::string message) {
    IpcSender sender{webview_label, "", ""};
    {
        std::lock_guard lock(mutex_);
        // Windows are looked up before views, so a label borne by both is treated as the window's
        // own page.
        if (auto it = windows_.find(webview_label); it != windows_.end()) {
            sender.window_label = webview_label;
            sender.page_url = app_page_url(it->second->page_);
        } else {
            for (auto& [window_label, window] : windows_) {
                if (auto view = window->webviews_.find(webview_label); view != window->webviews_.end()) {
                    sender.window_label = window_label;
                    sender.page_url = view->second->state_.url;
                }
            }
        }
    }
    return send_ipc(std::move(sender), std::move(message));
}

// Runs the handler on the loop and returns at once; the future gets the reply. The promise is
// shared because the posted task, the reply callback and the failure path below may each have to
// settle it. If a handler drops its callback without replying, the promise dies with the last
// holder and the future throws a broken-promise error.
std::future<Result<std::string>> HeadlessPlatform::send_ipc(IpcSender sender, std::string message) {
    auto answer = std::make_shared<std::promise<Result<std::string>>>();
    auto future = answer->get_future();
    bool posted = loop_->post([this, answer, sender = std::move(sender), message = std::move(message)]() mutable {
        // The handler is copied out under the lock and called after it is released, so it can use
        // the platform and be replaced meanwhile without harm to the running call.
        IpcHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = ipc_handler_;
        }
        if (!handler) {
            answer->set_value(std::unexpected(webview_error("no IPC handler")));
            return;
        }
        // The reply may come from any thread; it is handed to the page on the window thread.
        handler(sender, std::move(message), [this, answer](Result<std::string> r) mutable {
            bool delivered = loop_->post([answer, r = std::move(r)]() mutable { answer->set_value(std::move(r)); });
            // The refused task took the result with it, but this callback still holds the promise
            // and can report the error.
            if (!delivered) answer->set_value(std::unexpected(webview_error("the window's event loop has ended")));
        });
    });
    if (!posted) answer->set_value(std::unexpected(webview_error("the window's event loop has ended")));
    return future;
}

// The call is recorded before anything can fail, so refused attempts show up in calls() too. The
// returned pointer is owned by windows_.
Result<Window*> HeadlessPlatform::create_window(const WindowSpec& spec) {
    record(spec.label, "create_window",
           {{"title", spec.title},
            {"page", spec.page},
            {"innerSize", {spec.inner_size.width, spec.inner_size.height}},
            {"minInnerSize", {spec.min_inner_size.width, spec.min_inner_size.height}},
            {"decorations", spec.decorations},
            {"darkTheme", spec.dark_theme},
            {"webviewDataFolder", spec.webview_data_folder.string()}});
    // Both record() and injected_failure() take mutex_ themselves, so they come before the lock
    // below. An injected failure wins over the duplicate label check and is used up even if the
    // label is taken.
    if (auto f = injected_failure("create_window")) return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    if (windows_.contains(spec.label)) return std::unexpected(webview_error("a window with this label already exists"));
    auto win = std::make_unique<HWindow>(*this, spec.label, spec.inner_size.width, spec.inner_size.height, 1.0);
    // A window made here starts hidden, unlike a pop-up, which takes its visibility from the spec.
    win->visible_ = false;
    win->page_ = spec.page;
    Window* raw = win.get();
    windows_.emplace(spec.label, std::move(win));
    return raw;
}

// Builds a window and the single view that fills it. Both go by the window's label, so the methods
// that look up a view by label find this one under the window's name.
Result<Window*> HeadlessPlatform::create_popup_window(const PopupWindowSpec& spec) {
    nlohmann::json scripts = nlohmann::json::array();
    for (auto& script : spec.webview.init_scripts)
        scripts.push_back({{"source", script.source}, {"mainFrameOnly", script.main_frame_only}});
    record(spec.label, "create_popup_window",
           {{"title", spec.title},
            {"owner", spec.owner},
            {"bounds", {spec.bounds.x, spec.bounds.y, spec.bounds.width, spec.bounds.height}},
            {"minSize", {spec.min_size.width, spec.min_size.height}},
            {"maxSize", {spec.max_size.width, spec.max_size.height}},
            {"visible", spec.visible},
            {"background", spec.background},
            {"border", spec.border},
            {"url", spec.webview.url},
            {"dataFolder", spec.webview.data_folder.string()},
            {"incognito", spec.webview.incognito},
            {"browserArgs", spec.webview.browser_args},
            {"proxyUrl", spec.webview.proxy_url ? nlohmann::json(*spec.webview.proxy_url) : nlohmann::json()},
            {"initScripts", scripts}});
    if (auto f = injected_failure("create_popup_window")) return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    if (windows_.contains(spec.label)) return std::unexpected(webview_error("a window with this label already exists"));
    auto win = std::make_unique<HWindow>(*this, spec.label, spec.bounds.width, spec.bounds.height, 1.0);
    win->x_ = spec.bounds.x;
    win->y_ = spec.bounds.y;
    win->visible_ = spec.visible;
    win->popup_ = true;
    win->owner_ = spec.owner;
    win->min_size_ = spec.min_size;
    win->max_size_ = spec.max_size;
    // The view's own label and bounds are replaced on a copy of the spec. Its bounds are relative
    // to the window: for a window at 100, 50 of size 300 by 200 the view gets 0, 0, 300, 200.
    WebviewSpec view_spec = spec.webview;
    view_spec.label = spec.label;
    view_spec.bounds = {0, 0, spec.bounds.width, spec.bounds.height};
    auto view = std::make_unique<HWebview>(*this, view_spec);
    // Kept on the view for request_new_window(), which calls it when the page asks for a window.
    view->new_window_ = spec.on_new_window;
    // The view goes into the map for lookup and its label into order_, which webview_labels()
    // returns; the two have to be changed together.
    win->webviews_.emplace(spec.label, std::move(view));
    win->order_.push_back(spec.label);
    Window* raw = win.get();
    windows_.emplace(spec.label, std::move(win));
    // A pop-up that starts visible takes the foreground, while a hidden one leaves it where it
    // was.
    if (spec.visible) foreground_ = spec.label;
    return raw;
}

std::vector<std::string> HeadlessPlatform::window_labels() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [label, _] : windows_) out.push_back(label);
    return out;
}

std::optional<std::string> HeadlessPlatform::foreground_window() {
    std::lock_guard lock(mutex_);
    return foreground_;
}

// The label is stored as given and not checked against the existing windows; an empty optional
// means that none is in front.
void HeadlessPlatform::set_foreground(std::optional<std::string> window_label) {
    std::lock_guard lock(mutex_);
    foreground_ = std::move(window_label);
}

// The window must exist: at() throws std::out_of_range for an unknown label. The other helpers
// here that use at() have the same precondition.
void HeadlessPlatform::set_window_position(const std::string& label, double x, double y) {
    std::lock_guard lock(mutex_);
    auto& win = *windows_.at(label);
    win.x_ = x;
    win.y_ = y;
}

// Plays a page's request for a new window and waits until the handler has returned. False means
// that the loop took no task, the view was not found, or it has no handler; in those cases nothing
// is recorded.
bool HeadlessPlatform::request_new_window(const std::string& webview_label, const std::string& url) {
    std::promise<bool> done;
    auto heard = done.get_future();
    bool posted = loop_->post([this, &done, webview_label, url] {
        // Copied under the lock and called without it, since the handler may well create a window,
        // and that takes mutex_.
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(mutex_);
            for (auto& [_, w] : windows_) {
                if (auto it = w->webviews_.find(webview_label); it != w->webviews_.end()) handler = it->second->new_window_;
            }
        }
        if (handler) {
            record(webview_label, "new_window_requested", {{"url", url}});
            handler(url);
        }
        done.set_value(static_cast<bool>(handler));
    });
    return posted && heard.get();
}

void HeadlessPlatform::answer_scripts_in(const std::string& webview_label, Result<std::string> answer) {
    std::lock_guard lock(mutex_);
    script_answers_in_.insert_or_assign(webview_label, std::move(answer));
}

// The window is moved out under the lock and destroyed after the inner block, so its destructor
// and those of its views run with mutex_ free. An unknown label is ignored.
void HeadlessPlatform::remove_window(const std::string& label) {
    std::unique_ptr<HWindow> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        gone = std::move(it->second);
        windows_.erase(it);
    }
}

void HeadlessPlatform::add_window(const std::string& label, double w, double h, double scale) {
    std::lock_guard lock(mutex_);
    // Does nothing to the map if the label is already there: the existing window keeps its size
    // and scale.
    windows_.emplace(label, std::make_unique<HWindow>(*this, label, w, h, scale));
}

void HeadlessPlatform::set_window_size(const std::string& label, double w, double h, double scale) {
    std::lock_guard lock(mutex_);
    auto& win = *windows_.at(label);
    win.width_ = w;
    win.height_ = h;
    win.scale_ = scale;
}

// Stores the message on the window until it is replaced; passing no message clears it. This
// differs from fail_next(), whose messages are used up one by one.
void HeadlessPlatform::fail_window_size(const std::string& label, std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    windows_.at(label)->size_failure_ = std::move(message);
}

// Queues the same message several times for one operation; injected_failure() takes one per call.
// With times 2 for "create_window", the next two creations fail and the third goes ahead. Repeated
// calls add to the queue, and a count of zero or less adds nothing.
void HeadlessPlatform::fail_next(const std::string& op, int times, const std::string& message) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < times; ++i) failures_[op].push_back(message);
}

void HeadlessPlatform::drop_completions(bool on) {
    std::lock_guard lock(mutex_);
    drop_completions_ = on;
}

void HeadlessPlatform::answer_cdp(const std::string& method, Result<std::string> answer) {
    std::lock_guard lock(mutex_);
    cdp_answers_.insert_or_assign(method, std::move(answer));
}

// Sets a function that computes the answer from the call's parameters. It takes precedence over a
// fixed answer for the same method, in whichever order the two were set.
void HeadlessPlatform::answer_cdp_with(const std::string& method,
                                       std::function<Result<std::string>(const std::string&)> answer) {
    std::lock_guard lock(mutex_);
    cdp_responders_.insert_or_assign(method, std::move(answer));
}

void HeadlessPlatform::answer_scripts(Result<std::string> answer) {
    std::lock_guard lock(mutex_);
    script_answer_ = std::move(answer);
}

// Shuts down in order: first the loop, then the open dialogs, then the IPC handler. With the loop
// ended first, no task is left to answer a dialog while the replies are being collected.
void HeadlessPlatform::end_loop() {
    loop_->end();
    // Dialogs still open never answer: their replies are dropped.
    std::vector<Done<DialogChoice>> unanswered;
    {
        std::lock_guard lock(mutex_);
        for (auto& [_, w] : windows_) {
            for (auto& d : w->open_dialogs_) unanswered.push_back(std::move(d));
            w->open_dialogs_.clear();
        }
    }
    unanswered.clear();
    // No message can come any more; what the handler holds (often the application,
    // which holds this platform) is let go.
    IpcHandler gone;
    // Locals are destroyed in reverse order, so declaring the lock after the handler's holder
    // releases mutex_ before the handler is destroyed. Swapping the two lines would run its
    // destructor under the lock.
    std::lock_guard lock(mutex_);
    gone.swap(ipc_handler_);
}

// Waits for a marker task, which covers earlier work as long as the loop runs tasks in posting
// order. Work that an earlier task posts in its turn can land behind the marker and need another
// call. Returns at once if the loop has ended.
void HeadlessPlatform::sync() {
    std::promise<void> done;
    auto f = done.get_future();
    if (!loop_->post([&done] { done.set_value(); })) return;
    f.wait();
}

// Finds a view by label on the loop's thread, runs the function on it there and waits for its
// answer. The caller's stack stays alive during the wait, which is why the callers can capture
// locals by reference. A missing view gives false without the function being run.
template <class F>
bool HeadlessPlatform::on_view(const std::string& label, F f) {
    std::promise<bool> done;
    auto result = done.get_future();
    bool posted = loop_->post([this, &done, label, f = std::move(f)]() mutable {
        HWebview* view = nullptr;
        {
            std::lock_guard lock(mutex_);
            for (auto& [_, w] : windows_) {
                auto it = w->webviews_.find(label);
                if (it != w->webviews_.end()) view = it->second.get();
            }
        }
        // Runs outside the lock, so the function may use methods of the platform that take mutex_.
        done.set_value(view && f(*view));
    });
    if (!posted) return false;
    try {
        return result.get();
    } catch (const std::future_error&) {
        return false;  // the loop ended with it queued
    }
}

bool HeadlessPlatform::fire(const std::string& webview_label, PageEventBody body) {
    return on_view(webview_label, [body = std::move(body)](HWebview& v) mutable { return v.fire(std::move(body)); });
}

bool HeadlessPlatform::new_window(const std::string& webview_label, engine_shared::NewWindowRequest request) {
    return on_view(webview_label,
                   [request = std::move(request)](HWebview& v) mutable { return v.new_window(std::move(request)); });
}

// Delivers a key event only for combinations that the shell claims as shortcuts. For other keys it
// returns false before anything is posted, so false does not tell whether the view exists.
bool HeadlessPlatform::press_key(const std::string& webview_label, const std::string& key, bool ctrl, bool shift,
                                 bool alt) {
    auto combo = engine_shared::shell_shortcut(key, ctrl, shift, alt);
    if (!combo) return false;
    return fire(webview_label, page::Key{std::move(*combo)});
}

// The result is empty both when the view is missing and when it shows no menu of its own.
std::optional<ContextMenu> HeadlessPlatform::right_click(const std::string& webview_label, ContextMenuTarget target,
                                                         ContextMenu menu) {
    std::optional<ContextMenu> shown;
    bool clicked = on_view(webview_label, [&](HWebview& v) {
        shown = v.right_click(target, std::move(menu));
        return shown.has_value();
    });
    if (!clicked) return std::nullopt;
    return shown;
}

// Runs a menu item's action on the loop and returns after the action has finished. An index past
// the end, a separator, a submenu and a command without an action all give false.
bool HeadlessPlatform::choose(const ContextMenu& shown, std::size_t index) {
    if (index >= shown.size()) return false;
    const ContextMenuItem& item = shown.at(index);
    if (item.kind != MenuItemKind::Command || !item.action) return false;
    std::promise<void> ran;
    auto done = ran.get_future();
    // The action is copied into the task, so the task does not depend on the menu object.
    if (!loop_->post([&ran, action = item.action] {
            action();
            ran.set_value();
        })) {
        return false;
    }
    try {
        done.get();
        return true;
    } catch (const std::future_error&) {
        return false;  // the loop ended with it queued
    }
}

// The lambda returns true in any case because the outcome travels in the captured optional. An
// empty result therefore covers both a missing view and a view that reported no outcome.
std::optional<std::string> HeadlessPlatform::request(const std::string& webview_label, const std::string& url,
                                                    engine_shared::ResourceContext context, bool has_cookie_header) {
    std::optional<std::string> outcome;
    on_view(webview_label, [&](HWebview& v) {
        outcome = v.request(url, context, has_cookie_header);
        return true;
    });
    return outcome;
}

bool HeadlessPlatform::page_navigate(const std::string& webview_label, const std::string& url) {
    return on_view(webview_label, [url](HWebview& v) { return v.page_navigate(url); });
}

bool HeadlessPlatform::attach_target(const std::string& webview_label, const std::string& session) {
    return on_view(webview_label, [session](HWebview& v) { return v.attach_target(session); });
}

void HeadlessPlatform::record(std::string target, std::string op, nlohmann::json args) {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{std::move(target), std::move(op), std::move(args)});
}

// Takes the oldest queued message for this operation and removes it, so each one fails a single
// call. Empty means that the operation should proceed.
std::optional<AppError> HeadlessPlatform::injected_failure(const std::string& op) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(op);
    if (it == failures_.end() || it->second.empty()) return std::nullopt;
    auto message = std::move(it->second.front());
    it->second.pop_front();
    return webview_error(std::move(message));
}

// Engines answer protocol calls and scripts on a later turn of the loop.
template <class T>
void HeadlessPlatform::complete_later(Done<T> done, Result<T> answer) {
    {
        std::lock_guard lock(mutex_);
        if (drop_completions_) return;  // `done` is destroyed unsent
    }
    // Posted after the inner block has released mutex_, so the callback is never run from inside
    // the caller's locked section.
    loop_->post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
}

// Looks for an answer in three steps: a responder for the method, then a fixed answer, then the
// built-in replies. With nothing set, "Page.reload" gives "{}", while "Page.navigate" is in no
// list and gives the unsupported error.
Result<std::string> HeadlessPlatform::cdp_answer(const std::string& target, const std::string& method,
                                                 const std::string& params) {
    std::function<Result<std::string>(const std::string&)> responder;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cdp_responders_.find(method); it != cdp_responders_.end()) responder = it->second;
    }
    // The responder was copied out so that it can run unlocked and call the platform; the lock is
    // taken again just below for the fixed answers.
    if (responder) return responder(params);
    std::lock_guard lock(mutex_);
    if (auto it = cdp_answers_.find(method); it != cdp_answers_.end()) return it->second;
    if (method == "Browser.getWindowForTarget") {
        // One browser window per window label; the view's own window is the first.
        (void)target;
        return std::string(R"({"windowId":1,"bounds":{"windowState":"normal"}})");
    }
    static const char* known[] = {"Page.reload",           "Emulation.setTimezoneOverride",
                                  "Emulation.setLocaleOverride", "Emulation.setUserAgentOverride",
                                  "Target.setAutoAttach",  "Runtime.runIfWaitingForDebugger"};
    for (const char* k : known) {
        if (method == k) return std::string("{}");
    }
    return std::unexpected(webview_error(fmt::format("not supported by this engine: {}", method)));
}

// Assembles the menu from groups, each closed by a separator, with a fixed tail. Link and image
// groups can appear together, while the editing, selection and page groups exclude one another. A
// plain page gets 12 entries: six page commands, a separator, three shared entries, a separator
// and the inspect command.
ContextMenu engine_menu(const ContextMenuTarget& target) {
    std::vector<ContextMenuItem> items;
    auto add = [&](const char* name, const char* label, MenuItemKind kind = MenuItemKind::Command) {
        items.push_back(ContextMenuItem{kind, name, label, {}, std::make_shared<std::string>(name)});
    };
    auto separator = [&] { add("", "", MenuItemKind::Separator); };
    if (target.link_uri) {
        add("openLinkInNewWindow", "Open link in new window");
        add("saveLinkAs", "Save link as");
        add("copyLinkLocation", "Copy link");
        add("copyLinkToHighlight", "Copy link to highlight");
        separator();
    }
    if (target.kind == ContextTargetKind::Image) {
        add("saveImageAs", "Save image as");
        add("copyImage", "Copy image");
        add("copyImageLocation", "Copy image link");
        separator();
    }
    // Editing is tested before the selection, so selected text in an input field gets the editing
    // group, with one copy command and not two.
    if (target.editable) {
        add("emoji", "Emoji");
        add("undo", "Undo");
        add("redo", "Redo");
        add("cut", "Cut");
        add("copy", "Copy");
        add("paste", "Paste");
        add("pasteAndMatchStyle", "Paste as plain text");
        add("selectAll", "Select all");
        add("writingDirection", "Writing direction", MenuItemKind::Submenu);
        separator();
    } else if (target.selection_text) {
        add("copy", "Copy");
        add("readAloud", "Read aloud");
        // A link on a plain page leaves this group out, since its own group was already added
        // above.
        separator();
    } else if (target.kind == ContextTargetKind::Page && !target.link_uri) {
        add("back", "Back");
        add("forward", "Forward");
        add("reload", "Refresh");
        add("saveAs", "Save as");
        add("print", "Print");
        add("readAloud", "Read aloud");
        separator();
    }
    add("share", "Share");
    add("webCapture", "Screenshot");
    add("addToCollections", "Add to collections", MenuItemKind::Submenu);
    separator();
    add("inspectElement", "Inspect");
    return ContextMenu(std::move(items));
}

// The prefix keeps the private and the normal profile of one folder apart: folder /tmp/p gives
// "/tmp/p" and "private:/tmp/p".
std::string HeadlessPlatform::profile_key(const std::filesystem::path& data_folder, bool incognito) {
    return (incognito ? "private:" : "") + data_folder.string();
}

// Creates the profile on first use, whereas the read methods below use find() and create nothing.
// It takes no lock, so the caller has to hold mutex_ while using the reference.
HeadlessPlatform::Profile& HeadlessPlatform::profile_of(const WebviewSpec& spec) {
    return profiles_[profile_key(spec.data_folder, spec.incognito)];
}

// Starting an id that is already known sets it back to "progressing".
void HeadlessPlatform::start_download(const std::string& window_label, const std::string& download_id) {
    std::lock_guard lock(mutex_);
    windows_.at(window_label)->downloads_[download_id] = "progressing";
}

void HeadlessPlatform::queue_dialog_answer(const std::string& window_label, DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    windows_.at(window_label)->dialog_answers_.push_back(std::move(answer));
}

// Answers the dialog that has been open longest and returns true once its reply callback has run;
// false if none is open.
bool HeadlessPlatform::answer_dialog(const std::string& window_label, DialogChoice choice) {
    std::promise<bool> done;
    auto answered = done.get_future();
    bool posted = loop_->post([this, &done, window_label, choice = std::move(choice)]() mutable {
        std::optional<Done<DialogChoice>> reply;
        {
            std::lock_guard lock(mutex_);
            auto& open = windows_.at(window_label)->open_dialogs_;
            if (!open.empty()) {
                // The dialog leaves the queue before its callback runs, so a callback that opens
                // another dialog or reads the count sees the updated queue.
                reply.emplace(std::move(open.front()));
                open.pop_front();
            }
        }
        if (reply) (*reply)(std::move(choice));
        done.set_value(reply.has_value());
    });
    if (!posted) return false;
    try {
        return answered.get();
    } catch (const std::future_error&) {
        return false;  // the loop ended with it queued
    }
}

std::size_t HeadlessPlatform::open_dialogs(const std::string& window_label) const {
    std::lock_guard lock(mutex_);
    return windows_.at(window_label)->open_dialogs_.size();
}

std::optional<std::string> HeadlessPlatform::download_state(const std::string& window_label,
                                                            const std::string& download_id) const {
    std::lock_guard lock(mutex_);
    auto& d = windows_.at(window_label)->downloads_;
    auto it = d.find(download_id);
    if (it == d.end()) return std::nullopt;
    return it->second;
}

std::vector<ProfileExtension> HeadlessPlatform::profile_extensions(const std::filesystem::path& data_folder,
                                                                   bool incognito) const {
    std::lock_guard lock(mutex_);
    auto it = profiles_.find(profile_key(data_folder, incognito));
    return it == profiles_.end() ? std::vector<ProfileExtension>{} : it->second.extensions;
}

int HeadlessPlatform::profile_clears(const std::filesystem::path& data_folder, bool incognito) const {
    std::lock_guard lock(mutex_);
    auto it = profiles_.find(profile_key(data_folder, incognito));
    return it == profiles_.end() ? 0 : it->second.clears;
}

// Empty when the profile does not exist, and also when it exists but no scheme was set on it.
std::optional<int> HeadlessPlatform::profile_color_scheme(const std::filesystem::path& data_folder, bool incognito) const {
    std::lock_guard lock(mutex_);
    auto it = profiles_.find(profile_key(data_folder, incognito));
    return it == profiles_.end() ? std::nullopt : it->second.color_scheme;
}

// Returns a copy taken under the lock, so the caller can walk it while the loop goes on recording.
std::vector<Call> HeadlessPlatform::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> HeadlessPlatform::calls_of(const std::string& target) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (auto& c : calls_) {
        if (c.target == target) out.push_back(c);
    }
    return out;
}

std::size_t HeadlessPlatform::count(const std::string& target, const std::string& op) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // The comparison adds 1 for a call that matches both target and operation, and 0 otherwise.
    for (auto& c : calls_) n += c.target == target && c.op == op;
    return n;
}

// Gives a snapshot of the view's state, which does not follow later changes; ask again after
// driving the view.
std::optional<ViewState> HeadlessPlatform::view(const std::string& label) const {
    std::lock_guard lock(mutex_);
    for (auto& [_, w] : windows_) {
        if (auto it = w->webviews_.find(label); it != w->webviews_.end()) return it->second->state_;
    }
    return std::nullopt;
}

std::vector<std::string> HeadlessPlatform::webview_labels(const std::string& window_label) const {
    std::lock_guard lock(mutex_);
    return windows_.at(window_label)->order_;
}

bool HeadlessPlatform::is_fullscreen(const std::string& window_label) const {
    std::lock_guard lock(mutex_);
    return windows_.at(window_label)->fullscreen_;
}

HeadlessPlatform::WindowFlags HeadlessPlatform::window_flags(const std::string& window_label) const {
    std::lock_guard lock(mutex_);
    auto& w = *windows_.at(window_label);
    return {w.maximized_, w.minimized_, w.closed_, w.visible_};
}

// Returns once the event is posted and does not wait for delivery, unlike fire(). True therefore
// does not prove that the window exists: a missing one is skipped silently when the task runs.
bool HeadlessPlatform::fire_window_event(const std::string& window_label, WindowEventKind kind) {
    return loop_->post([this, window_label, kind] {
        HWindow* w = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = windows_.find(window_label);
            if (it != windows_.end()) w = it->second.get();
        }
        // Delivered without the lock, so that listeners can call the platform.
        if (w) w->deliver(WindowEvent{kind});
    });
}

std::vector<std::pair<std::string, nlohmann::json>> HeadlessPlatform::emitted(const std::string& window_label) const {
    std::lock_guard lock(mutex_);
    const auto& kept = windows_.at(window_label)->emitted_;
    // The entries are copied into a new vector while the lock is held, so the result stays valid
    // after the window is gone.
    return {kept.begin(), kept.end()};
}

}  // namespace tarnix::platform::headless
