/*
 * Simulates a window, its child views, file dialogs and the desktop launcher in memory, with no
 * real user interface behind them. An operation typically goes through three steps: the call is
 * recorded with its arguments, an injected failure may end it, and only then is state read or
 * changed under the platform's one mutex. A call that fails by injection is therefore still
 * recorded but leaves the window as it was. Recording and the failure check come before the lock
 * is taken, and event handlers also run without it. Work that must come later, such as a dialog's
 * answer or the removal of a closed pop-up, is posted to the platform's loop.
 */
#pragma once
// A window of the headless engine, and its desktop launcher.

#include <string>

#include "headless/loop.hpp"
#include "headless/webview.hpp"

namespace tarnix::platform::headless {

class HeadlessPlatform::HWindow final : public Window {
public:
    // The size is taken in physical units: the getters divide it by the scale, so the scale must
    // not be 0.
    HWindow(HeadlessPlatform& p, std::string label, double w, double h, double scale)
        : width_(w), height_(h), scale_(scale), p_(p), label_(std::move(label)) {}

    // Read without the lock, since no method here changes the label after construction.
    const std::string& label() const override { return label_; }

    [[nodiscard]] Result<LogicalSize> logical_inner_size() override {
        std::lock_guard lock(p_.mutex_);
        // This failure belongs to one window and repeats on each call while it is set. This getter
        // and scale_factor check nothing else and leave no record.
        if (size_failure_) return std::unexpected(AppError(FrameworkError{*size_failure_}));
        // A width of 1920 at scale 1.5 gives a logical width of 1280.
        return LogicalSize{width_ / scale_, height_ / scale_};
    }
    [[nodiscard]] Result<double> scale_factor() override {
        std::lock_guard lock(p_.mutex_);
        if (size_failure_) return std::unexpected(AppError(FrameworkError{*size_failure_}));
        return scale_;
    }
    [[nodiscard]] Result<void> set_fullscreen(bool on) override {
        p_.record(label_, "set_fullscreen", {{"on", on}});
        if (auto f = p_.injected_failure("set_fullscreen")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        fullscreen_ = on;
        return {};
    }
    [[nodiscard]] Result<bool> is_fullscreen() override {
        p_.record(label_, "is_fullscreen", nlohmann::json::object());
        if (auto f = p_.injected_failure("is_fullscreen")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        return fullscreen_;
    }
    [[nodiscard]] Result<void> minimize() override { return window_op("minimize", [this] { minimized_ = true; }); }
    [[nodiscard]] Result<void> toggle_maximize() override {
        // Flips the flag even while the window is minimized; placement() then reports the new
        // value as restore_to_maximized.
        return window_op("toggle_maximize", [this] { maximized_ = !maximized_; });
    }
    [[nodiscard]] Result<bool> is_maximized() override {
        p_.record(label_, "is_maximized", nlohmann::json::object());
        if (auto f = p_.injected_failure("is_maximized")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        return maximized_;
    }
    [[nodiscard]] Result<void> start_drag() override { return window_op("start_drag", [] {}); }
    [[nodiscard]] Result<void> present() override {
        // Leaves maximized_ alone, so a window that was maximized before it was minimized comes
        // back maximized.
        return window_op("present", [this] {
            minimized_ = false;
            p_.foreground_ = label_;
        });
    }
    [[nodiscard]] Result<Rect> inner_rect() override {
        p_.record(label_, "inner_rect", nlohmann::json::object());
        if (auto f = p_.injected_failure("inner_rect")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        // Two separate failures can end this call: one injected for the operation by name, checked
        // above, and the window's own size failure.
        if (size_failure_) return std::unexpected(AppError(FrameworkError{*size_failure_}));
        return Rect{x_, y_, width_ / scale_, height_ / scale_};
    }
    [[nodiscard]] Result<void> set_inner_rect(const Rect& r) override {
        p_.record(label_, "set_inner_rect", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
        if (auto f = p_.injected_failure("set_inner_rect")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        x_ = r.x;
        y_ = r.y;
        double w = r.width, h = r.height;
        // The limits are logical, so they are applied before scaling. The maximum comes second and
        // wins if the two conflict. With a minimum width of 400 and a scale of 1.5, a request for
        // 300 becomes 400 and is stored as 600.
        if (min_size_.width > 0) w = std::max(w, min_size_.width);
        if (min_size_.height > 0) h = std::max(h, min_size_.height);
        if (max_size_.width > 0) w = std::min(w, max_size_.width);
        if (max_size_.height > 0) h = std::min(h, max_size_.height);
        width_ = w * scale_;
        height_ = h * scale_;
        return {};
    }
    [[nodiscard]] Result<void> request_close() override {
        p_.record(label_, "request_close", nlohmann::json::object());
        if (auto f = p_.injected_failure("request_close")) return std::unexpected(*f);
        // The handler runs before closed_ is set and without the lock held here. Nothing it does
        // is consulted afterwards: the window is marked closed either way.
        deliver(WindowEvent{WindowEventKind::CloseRequested});
        std::lock_guard lock(p_.mutex_);
        closed_ = true;
        // An ordinary window only gets the closed_ flag here and stays registered with the
        // platform.
        if (popup_) {
            // A popup goes at once, as a closed window does; the focus returns to its owner.
            if (p_.foreground_ == label_) p_.foreground_ = owner_;
            // Removal waits for the loop because this method is still running on the window. The
            // task holds a copy of the label instead of this window's pointer, so it does not
            // depend on the window still existing.
            p_.loop_->post([&p = p_, label = label_] { p.remove_window(label); });
        }
        return {};
    }
    [[nodiscard]] Result<void> show() override { return window_op("show", [this] { visible_ = true; }); }
    [[nodiscard]] Result<WindowPlacement> placement() override {
        p_.record(label_, "placement", nlohmann::json::object());
        if (auto f = p_.injected_failure("placement")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        // Works on a copy: the rectangle is the stored one, while the flags are derived from the
        // window's current state.
        WindowPlacement p = placement_;
        // A window both maximized and minimized reports maximized as false, minimized as true and
        // restore_to_maximized as true.
        p.maximized = maximized_ && !minimized_;
        p.minimized = minimized_;
        p.restore_to_maximized = minimized_ && maximized_;
        return p;
    }
    [[nodiscard]] Result<void> set_placement(const WindowPlacement& p) override {
        p_.record(label_, "set_placement",
                  {{"rect", {p.left, p.top, p.right, p.bottom}}, {"maximized", p.maximized}});
        if (auto f = p_.injected_failure("set_placement")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        // The rectangle must be non-empty and overlap the monitor, if only partly. On the 1920
        // wide monitor, one from 1900 to 2500 passes if its vertical range overlaps too, while one
        // starting at 1920 does not.
        const bool on_monitor = p.left < p.right && p.top < p.bottom && p.left < monitor_.width &&
                                p.top < monitor_.height && p.right > 0 && p.bottom > 0;
        if (on_monitor) {
            placement_.left = p.left;
            placement_.top = p.top;
            placement_.right = p.right;
            placement_.bottom = p.bottom;
        }
        // Applied even when the rectangle was rejected, in which case the previous rectangle stays
        // and the call still succeeds.
        maximized_ = p.maximized;
        return {};
    }
    void set_event_handler(WindowEventHandler handler) override {
        std::lock_guard lock(p_.mutex_);
        event_handler_ = std::move(handler);
    }
    // Runs the listener outside the platform's lock, as an engine's signal would.
    void deliver(const WindowEvent& event) {
        // A copy of the handler is run, so the handler may replace itself through
        // set_event_handler without destroying the one that is executing.
        WindowEventHandler handler;
        {
            std::lock_guard lock(p_.mutex_);
            handler = event_handler_;
        }
        // With no handler set, the event is dropped.
        if (handler) handler(event);
    }
    [[nodiscard]] Result<Webview*> add_child_webview(const WebviewSpec& spec) override {
        nlohmann::json scripts = nlohmann::json::array();
        for (auto& s : spec.init_scripts) scripts.push_back({{"source", s.source}, {"mainFrameOnly", s.main_frame_only}});
        // Recorded before the checks below, so a call refused for a duplicate label shows up in
        // the record too.
        p_.record(label_, "add_child_webview",
                  {{"label", spec.label},
                   {"url", spec.url},
                   {"dataFolder", spec.data_folder.string()},
                   {"incognito", spec.incognito},
                   {"browserArgs", spec.browser_args},
                   {"proxyUrl", spec.proxy_url ? nlohmann::json(*spec.proxy_url) : nlohmann::json()},
                   // Whether a proxy login came with it; the secret stays out of the record.
                   {"proxyLogin", spec.proxy_login.has_value()},
                   {"blockWebRTC", spec.block_webrtc},
                   {"initScripts", scripts},
                   {"timezone", spec.timezone ? nlohmann::json(*spec.timezone) : nlohmann::json()},
                   {"locale", spec.locale ? nlohmann::json(*spec.locale) : nlohmann::json()},
                   {"bounds", {spec.bounds.x, spec.bounds.y, spec.bounds.width, spec.bounds.height}}});
        if (auto f = p_.injected_failure("add_child_webview")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        if (webviews_.contains(spec.label)) return std::unexpected(webview_error("a webview with this label already exists"));
        auto view = std::make_unique<HWebview>(p_, spec);
        // Taken before the owning pointer moves into the map; the move does not change the view's
        // address. The caller does not own the view, and the pointer is valid only until the view
        // is closed or the window is destroyed.
        Webview* raw = view.get();
        webviews_.emplace(spec.label, std::move(view));
        order_.push_back(spec.label);
        return raw;
    }
    Webview* webview(std::string_view label) override { return find(label); }
    // Holds no pop-up views: it only records which the application let go of.
    void drop_popup(std::uint64_t popup) override { p_.record(label_, "drop_popup", {{"popup", popup}}); }
    bool control_download(const std::string& id, DownloadAction action) override {
        // Indexed by the action's numeric value, so the order must match the enumerators of
        // DownloadAction.
        static constexpr const char* names[] = {"pause", "resume", "cancel"};
        p_.record(label_, "control_download", {{"id", id}, {"action", names[static_cast<int>(action)]}});
        if (p_.injected_failure("control_download")) return false;
        std::lock_guard lock(p_.mutex_);
        auto it = downloads_.find(id);
        // Only a download already in the map can be controlled; an unknown id gives false, just as
        // an injected failure does.
        if (it == downloads_.end()) return false;
        it->second = action == DownloadAction::Pause ? "paused" : action == DownloadAction::Resume ? "progressing" : "cancelled";
        return true;
    }
    [[nodiscard]] Result<void> close_webview(std::string_view label) override {
        p_.record(label_, "close_webview", {{"label", label}});
        if (auto f = p_.injected_failure("close_webview")) return std::unexpected(*f);
        // Declared outside the locked block so that the view is destroyed after the mutex is
        // released.
        std::unique_ptr<HWebview> gone;
        {
            std::lock_guard lock(p_.mutex_);
            auto it = webviews_.find(label);
            // Closing a label that is not there counts as success, so closing twice is harmless.
            if (it == webviews_.end()) return {};
            gone = std::move(it->second);
            webviews_.erase(it);
            std::erase(order_, std::string(label));
        }
        return {};
    }
    // Neither recorded as an operation nor open to injected failure. Each call adds one entry, so
    // dropping one from the front is enough to hold the limit.
    void emit(const std::string& event, const nlohmann::json& payload) override {
        std::lock_guard lock(p_.mutex_);
        emitted_.emplace_back(event, payload);
        // A long run must not keep every snapshot it ever sent.
        if (emitted_.size() > HeadlessPlatform::emitted_limit) emitted_.pop_front();
    }
    [[nodiscard]] Result<void> show_open_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) override {
        return show_dialog("open_file_dialog", file_dialog_json(dialog), std::move(done));
    }
    [[nodiscard]] Result<void> show_save_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) override {
        return show_dialog("save_file_dialog", file_dialog_json(dialog), std::move(done));
    }
    [[nodiscard]] Result<void> show_folder_dialog(const std::string& title, Done<DialogChoice> done) override {
        return show_dialog("folder_dialog", {{"title", title}}, std::move(done));
    }

    // The lock covers only the lookup. The returned pointer stays usable only while the view
    // remains in the map.
    HWebview* find(std::string_view label) {
        std::lock_guard lock(p_.mutex_);
        auto it = webviews_.find(label);
        return it == webviews_.end() ? nullptr : it->second.get();
    }

    // Under the platform's mutex.
    double width_, height_, scale_;
    // Stored unscaled, unlike width_ and height_, which hold the logical size times scale_.
    double x_ = 0, y_ = 0;  // the client area's logical position on the desktop
    bool popup_ = false;
    // Label that becomes the foreground when this pop-up closes while in front.
    std::string owner_;
    LogicalSize min_size_, max_size_;  // a side of 0 has no limit
    std::optional<std::string> size_failure_;
    bool fullscreen_ = false;
    // Kept while the window is minimized, so that it can be restored to the same state.
    bool maximized_ = false;
    bool minimized_ = false;
    bool closed_ = false;
    bool visible_ = true;
    // Only the rectangle is kept up to date here; set_inner_rect does not touch it.
    WindowPlacement placement_{0, 0, 1280, 820};
    std::string page_ = "index.html";  // what its shell view shows
    LogicalSize monitor_{1920, 1080};  // the one monitor, at 0,0
    WindowEventHandler event_handler_;

    // Records the operation, then changes the window's flags unless a failure was injected.
    template <class F>
    [[nodiscard]] Result<void> window_op(const char* op, F change) {
        // The operation's name serves both as the recorded name and as the key for the injected
        // failure. The change runs with the mutex held.
        p_.record(label_, op, nlohmann::json::object());
        if (auto f = p_.injected_failure(op)) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        change();
        return {};
    }
    // Owns the views. The transparent comparator lets a string_view be looked up without building
    // a string.
    std::map<std::string, std::unique_ptr<HWebview>, std::less<>> webviews_;
    // Labels of the views in the order they were added; it must change together with webviews_.
    std::vector<std::string> order_;
    std::deque<std::pair<std::string, nlohmann::json>> emitted_;
    std::map<std::string, std::string> downloads_;
    // Used up in order by whichever dialog opens next, whatever its kind.
    std::deque<DialogAnswer> dialog_answers_;
    // Callbacks of dialogs that found no answer waiting.
    std::deque<Done<DialogChoice>> open_dialogs_;

private:
    static nlohmann::json file_dialog_json(const FileDialog& d) {
        nlohmann::json filters = nlohmann::json::array();
        for (auto& f : d.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
        return {{"title", d.title},
                {"filters", filters},
                {"proposedName", d.proposed_name},
                {"startingFolder", d.starting_folder.string()}};
    }

    // The callback has one of three fates: dropped uncalled when a failure is injected, kept in
    // open_dialogs_ when there is no choice yet, or posted to the loop with its choice. Success
    // means only that the dialog was opened.
    [[nodiscard]] Result<void> show_dialog(const char* op, nlohmann::json args, Done<DialogChoice> done) {
        p_.record(label_, op, std::move(args));
        if (auto f = p_.injected_failure(op)) return std::unexpected(*f);
        std::optional<DialogChoice> choice;
        {
            std::lock_guard lock(p_.mutex_);
            if (!dialog_answers_.empty()) {
                choice = std::move(dialog_answers_.front().choice);
                dialog_answers_.pop_front();
            }
            // Empty when no answer was queued, or when the one just taken held no choice. That
            // answer is used up all the same, and the dialog stays open.
            if (!choice) {
                open_dialogs_.push_back(std::move(done));
                return {};
            }
        }
        // The user answers on a later turn of the loop.
        p_.loop_->post([done = std::move(done), choice = std::move(*choice)]() mutable { done(std::move(choice)); });
        return {};
    }

    // Held by reference, so the platform must outlive the window.
    HeadlessPlatform& p_;
    std::string label_;
};

// Opens nothing: each request is recorded and succeeds unless a failure was injected under its
// name.
class HeadlessPlatform::HDesktop final : public DesktopLauncher {
public:
    explicit HDesktop(HeadlessPlatform& p) : p_(p) {}
    [[nodiscard]] std::expected<void, std::string> open_uri(const std::string& uri) override {
        return request("open_uri", {{"uri", uri}});
    }
    [[nodiscard]] std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
        return request("open_path", {{"path", path.string()}});
    }
    [[nodiscard]] std::expected<void, std::string> show_item(const std::filesystem::path& path) override {
        return request("show_item", {{"path", path.string()}});
    }

private:
    [[nodiscard]] std::expected<void, std::string> request(const char* op, nlohmann::json args) {
        // Requests are filed under the fixed label "desktop", where a window uses its own.
        p_.record("desktop", op, std::move(args));
        // This interface reports errors as plain strings, so the injected error is reduced to its
        // text.
        if (auto f = p_.injected_failure(op)) return std::unexpected(f->text());
        return {};
    }
    HeadlessPlatform& p_;
};

}  // namespace tarnix::platform::headless
