#include "headless/headless.hpp"

#include "engine_shared/accelerator_keys.hpp"

#include <algorithm>
#include <deque>
#include <future>

#include <fmt/format.h>

#include "platform/ipc.hpp"
#include "engine_shared/navigation_events.hpp"
#include "engine_shared/resource_requests.hpp"
#include "engine_shared/site_scripts.hpp"

namespace tarnix::platform::headless {

namespace {
AppError webview_error(std::string text) { return AppError::webview(std::move(text)); }
}  // namespace

// The window thread: one queue, run in order. Its state outlives the loop object, so
// that the platform may be released by a closure running on the window thread itself.
class HeadlessPlatform::Loop final : public util::WindowThread {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<Task> queue;
        bool ended = false;
    };

public:
    Loop() : state_(std::make_shared<State>()), thread_([s = state_] { run(*s); }) {}
    ~Loop() override { end(); }

    bool post(Task task) override {
        std::unique_lock lock(state_->mutex);
        if (state_->ended) {
            lock.unlock();
            return false;
        }
        state_->queue.push_back(std::move(task));
        state_->cv.notify_one();
        return true;
    }
    bool on_window_thread() const override { return std::this_thread::get_id() == thread_id_; }

    void end() {
        {
            std::lock_guard lock(state_->mutex);
            state_->ended = true;
        }
        state_->cv.notify_one();
        std::lock_guard join(join_mutex_);
        if (!thread_.joinable()) return;
        if (on_window_thread()) {
            thread_.detach();  // it stops after the closure that is releasing us
        } else {
            thread_.join();
        }
    }

private:
    static void run(State& s) {
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.cv.wait(lock, [&] { return s.ended || !s.queue.empty(); });
            if (s.ended) break;
            Task t = std::move(s.queue.front());
            s.queue.pop_front();
            lock.unlock();
            t();
            t = nullptr;  // its captures go on this thread, before the next closure runs
            lock.lock();
        }
        auto dropped = std::move(s.queue);
        lock.unlock();
    }

    std::shared_ptr<State> state_;
    std::mutex join_mutex_;
    std::thread thread_;
    std::thread::id thread_id_ = thread_.get_id();
};

// 32 letters a to p, as engines give unpacked extensions, stable for a folder.
std::string extension_id_for(const std::string& folder) {
    std::string id;
    std::uint64_t h = 14695981039346656037ull;
    for (int round = 0; id.size() < 32; ++round) {
        for (unsigned char c : folder + static_cast<char>(round)) h = (h ^ c) * 1099511628211ull;
        for (int i = 0; i < 16 && id.size() < 32; ++i) id += static_cast<char>('a' + ((h >> (4 * i)) & 0xf));
    }
    return id;
}

class HeadlessPlatform::HWebview final : public Webview {
public:
    HWebview(HeadlessPlatform& p, const WebviewSpec& spec) : p_(p) {
        state_.spec = spec;
        state_.bounds = spec.bounds;
        state_.url = "about:blank";
        if (admits(spec.url)) {
            state_.url = spec.url;
        } else {
            p_.record(spec.label, "navigation_refused", {{"url", spec.url}});
        }
    }

    const std::string& label() const override { return state_.spec.label; }

    Result<void> set_visible(bool visible) override {
        return simple("set_visible", {{"visible", visible}}, [&] { state_.visible = visible; });
    }
    Result<void> set_bounds(const Rect& b) override {
        return simple("set_bounds", {{"x", b.x}, {"y", b.y}, {"width", b.width}, {"height", b.height}},
                      [&] { state_.bounds = b; });
    }
    Result<void> focus() override { return simple("focus", nlohmann::json::object(), [] {}); }
    Result<void> focus_if_idle() override { return simple("focus_if_idle", nlohmann::json::object(), [] {}); }
    Result<void> watch_attached_targets(std::vector<CdpCommand> commands) override {
        nlohmann::json list = nlohmann::json::array();
        for (auto& c : commands) list.push_back({{"method", c.method}, {"params", c.params_json}});
        p_.record(label(), "watch_attached_targets", {{"commands", list}});
        if (auto f = p_.injected_failure("watch_attached_targets")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        frame_commands_ = std::move(commands);
        return {};
    }
    // Window thread: a frame attaches in `session`; what the engine sends there is recorded.
    bool attach_target(const std::string& session) {
        std::optional<std::vector<CdpCommand>> commands;
        {
            std::lock_guard lock(p_.mutex_);
            commands = frame_commands_;
        }
        if (!commands) return false;
        for (auto& c : *commands) p_.record(label(), "call_cdp_for_session", {{"session", session}, {"method", c.method}, {"params", c.params_json}});
        p_.record(label(), "call_cdp_for_session", {{"session", session}, {"method", "Target.setAutoAttach"},
                                                    {"params", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})"}});
        p_.record(label(), "call_cdp_for_session", {{"session", session}, {"method", "Runtime.runIfWaitingForDebugger"}, {"params", "{}"}});
        return true;
    }
    // A refused address is cancelled as the engine cancels it: the call succeeds, the
    // page stays where it was.
    Result<void> navigate(const std::string& url) override {
        p_.record(label(), "navigate", {{"url", url}});
        if (auto f = p_.injected_failure("navigate")) return std::unexpected(*f);
        if (auto went = start_navigation(url)) put_site_scripts(*went, false);
        return {};
    }
    // Window thread: the page itself goes to `url` (a link, a redirect, a script).
    bool page_navigate(const std::string& url) {
        p_.record(label(), "page_navigate", {{"url", url}});
        auto went = start_navigation(url);
        if (went) put_site_scripts(*went, false);
        return went.has_value();
    }
    Result<void> apply_site_scripts(const std::string& address, bool drop_other_hosts) override {
        p_.record(label(), "apply_site_scripts", {{"url", address}, {"dropOtherHosts", drop_other_hosts}});
        if (auto f = p_.injected_failure("apply_site_scripts")) return std::unexpected(*f);
        put_site_scripts(address, drop_other_hosts);
        return {};
    }
    Result<void> set_content_rules(const std::string& rules_json) override {
        return simple("set_content_rules", {{"rules", rules_json}}, [&] { state_.spec.content_rules = rules_json; });
    }
    // Window thread: a request of the page, judged against its current address.
    std::string request(const std::string& url, engine_shared::ResourceContext context, bool has_cookie) {
        ResourceRequest r;
        RequestJudge judge;
        std::optional<PageEventSink> sink;
        {
            std::lock_guard lock(p_.mutex_);
            r.page_url = state_.url;
            judge = state_.spec.request_judge;
            sink = sink_;
        }
        r.url = url;
        r.context = engine_shared::resource_type_name(context, url, r.page_url);
        r.has_cookie_header = has_cookie;
        auto kind = engine_shared::judge_and_count(judge, sink, r);
        std::string outcome = !kind ? "allowed" : *kind == ShieldKind::ThirdPartyCookie ? "stripped" : "blocked";
        p_.record(label(), "request", {{"url", url}, {"context", r.context}, {"outcome", outcome}});
        return outcome;
    }
    Result<void> nav_action(TabAction action) override {
        static constexpr const char* names[] = {"back", "forward", "reload", "reload", "stop"};
        return simple("nav_action", {{"action", names[static_cast<int>(action)]}}, [] {});
    }
    Result<double> zoom_factor() override {
        std::lock_guard lock(p_.mutex_);
        return state_.zoom;
    }
    Result<void> set_zoom_factor(double f) override {
        return simple("set_zoom_factor", {{"factor", f}}, [&] { state_.zoom = f; });
    }
    Result<void> set_muted(bool muted) override {
        return simple("set_muted", {{"muted", muted}}, [&] { state_.muted = muted; });
    }
    Result<void> set_autofill(bool save_passwords, bool general_autofill) override {
        p_.record(label(), "set_autofill", {{"savePasswords", save_passwords}, {"autofill", general_autofill}});
        if (auto f = p_.injected_failure("set_autofill")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        state_.save_passwords = save_passwords;
        state_.general_autofill = general_autofill;
        return {};
    }
    Result<void> call_cdp(const std::string& method, const std::string& params_json, Done<std::string> done) override {
        nlohmann::json params = nlohmann::json::parse(params_json, nullptr, false);
        p_.record(label(), "call_cdp", {{"method", method}, {"params", params.is_discarded() ? nlohmann::json(params_json) : params}});
        if (auto f = p_.injected_failure("call_cdp")) return std::unexpected(*f);
        p_.complete_later(std::move(done), p_.cdp_answer(label(), method, params_json));
        return {};
    }
    Result<void> execute_script(const std::string& script, Done<std::string> done) override {
        p_.record(label(), "execute_script", {{"script", script}});
        if (auto f = p_.injected_failure("execute_script")) return std::unexpected(*f);
        Result<std::string> answer = std::string("null");
        {
            std::lock_guard lock(p_.mutex_);
            if (auto it = p_.script_answers_in_.find(label()); it != p_.script_answers_in_.end()) {
                answer = it->second;
            } else if (p_.script_answer_) {
                answer = *p_.script_answer_;
            }
        }
        p_.complete_later(std::move(done), std::move(answer));
        return {};
    }
    Result<void> call_cdp_for_session(const std::string& session_id, const std::string& method,
                                      const std::string& params_json, Done<std::string> done) override {
        p_.record(label(), "call_cdp_for_session", {{"session", session_id}, {"method", method}, {"params", params_json}});
        if (auto f = p_.injected_failure("call_cdp_for_session")) return std::unexpected(*f);
        p_.complete_later(std::move(done), p_.cdp_answer(label(), method, params_json));
        return {};
    }
    Result<void> open_devtools() override { return simple("open_devtools", nlohmann::json::object(), [] {}); }
    Result<void> find(const std::optional<std::string>& term, bool forward) override {
        return simple("find", {{"term", term ? nlohmann::json(*term) : nlohmann::json()}, {"forward", forward}}, [&] {
            if (term) state_.find_term = term->empty() ? std::nullopt : term;
        });
    }
    Result<void> stop_find() override {
        return simple("stop_find", nlohmann::json::object(), [&] { state_.find_term.reset(); });
    }
    Result<void> show_print_ui() override { return simple("show_print_ui", nlohmann::json::object(), [] {}); }
    Result<void> show_save_as_ui() override { return simple("show_save_as_ui", nlohmann::json::object(), [] {}); }

    Result<void> list_extensions(Done<std::vector<std::string>> done) override {
        p_.record(label(), "list_extensions", nlohmann::json::object());
        if (auto f = p_.injected_failure("list_extensions")) return std::unexpected(*f);
        std::vector<std::string> ids;
        {
            std::lock_guard lock(p_.mutex_);
            for (auto& e : p_.profile_of(state_.spec).extensions) ids.push_back(e.id);
        }
        p_.complete_later<std::vector<std::string>>(std::move(done), std::move(ids));
        return {};
    }
    Result<void> add_extension(const std::filesystem::path& folder, Done<std::string> done) override {
        p_.record(label(), "add_extension", {{"folder", folder.string()}});
        if (auto f = p_.injected_failure("add_extension")) return std::unexpected(*f);
        std::string id = extension_id_for(folder.string());
        {
            std::lock_guard lock(p_.mutex_);
            auto& list = p_.profile_of(state_.spec).extensions;
            if (std::ranges::none_of(list, [&](auto& e) { return e.id == id; })) list.push_back({id, folder.string(), true});
        }
        p_.complete_later<std::string>(std::move(done), std::move(id));
        return {};
    }
    Result<void> remove_extension(const std::string& extension_id, Done<void> done) override {
        p_.record(label(), "remove_extension", {{"id", extension_id}});
        if (auto f = p_.injected_failure("remove_extension")) return std::unexpected(*f);
        {
            std::lock_guard lock(p_.mutex_);
            std::erase_if(p_.profile_of(state_.spec).extensions, [&](auto& e) { return e.id == extension_id; });
        }
        p_.complete_later<void>(std::move(done), {});
        return {};
    }
    Result<void> enable_extension(const std::string& extension_id, bool on, Done<void> done) override {
        p_.record(label(), "enable_extension", {{"id", extension_id}, {"on", on}});
        if (auto f = p_.injected_failure("enable_extension")) return std::unexpected(*f);
        Result<void> outcome = std::unexpected(webview_error(fmt::format("extension {} is not installed", extension_id)));
        {
            std::lock_guard lock(p_.mutex_);
            for (auto& e : p_.profile_of(state_.spec).extensions) {
                if (e.id == extension_id) {
                    e.enabled = on;
                    outcome = {};
                    break;
                }
            }
        }
        p_.complete_later<void>(std::move(done), std::move(outcome));
        return {};
    }
    Result<void> clear_browsing_data(Done<void> done) override {
        p_.record(label(), "clear_browsing_data", nlohmann::json::object());
        if (auto f = p_.injected_failure("clear_browsing_data")) return std::unexpected(*f);
        {
            std::lock_guard lock(p_.mutex_);
            ++p_.profile_of(state_.spec).clears;
        }
        p_.complete_later<void>(std::move(done), {});
        return {};
    }
    Result<void> set_preferred_color_scheme(int code) override {
        return simple("set_preferred_color_scheme", {{"code", code}},
                      [&] { p_.profile_of(state_.spec).color_scheme = code; });
    }

    Result<void> run_script(const std::string& script) override {
        return simple("run_script", {{"script", script}}, [] {});
    }
    Result<void> place(const ContentPlacement& p) override {
        nlohmann::json holes = nlohmann::json::array();
        for (const Hole& h : p.holes) holes.push_back({h.x, h.y, h.width, h.height, h.radius});
        return simple("place", {{"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}, {"holes", holes}},
                      [&] { state_.placement = p; });
    }
    Result<void> install_page_events(PageEventSink sink) override {
        p_.record(label(), "install_page_events", {{"workspaceId", sink.workspace_id}, {"tabId", sink.tab_id}});
        if (auto f = p_.injected_failure("install_page_events")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        navigation_events_ = std::make_shared<engine_shared::TabNavigationEvents>(sink, state_.spec.https_upgrade);
        sink_.emplace(std::move(sink));
        state_.has_page_events = true;
        return {};
    }

    Result<void> install_context_menu(ContextMenuHandler handler) override {
        p_.record(label(), "install_context_menu", nlohmann::json::object());
        if (auto f = p_.injected_failure("install_context_menu")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        menu_handler_ = std::move(handler);
        state_.has_context_menu = true;
        return {};
    }

    // Window thread.
    std::optional<ContextMenu> right_click(const ContextMenuTarget& target, ContextMenu menu) {
        ContextMenuHandler handler;
        {
            std::lock_guard lock(p_.mutex_);
            handler = menu_handler_;
        }
        if (!handler) return std::nullopt;
        handler(target, menu);
        return menu;
    }

    // Window thread.
    // Window thread: the page asks for a new window; the engine decides as a tab
    // webview does, with the view's own rules, and records the request.
    bool new_window(engine_shared::NewWindowRequest request) {
        p_.record(label(), "new_window", {{"url", request.url}, {"userGesture", request.user_gesture}});
        std::function<bool(std::string_view)> admits, shield, extension_popup;
        {
            std::lock_guard lock(p_.mutex_);
            if (request.opener_url.empty()) request.opener_url = state_.url;
            admits = state_.spec.navigation_filter;
            shield = state_.spec.popup_shield;
            extension_popup = state_.spec.extension_popup_page;
        }
        auto event = engine_shared::decide_new_window(request, admits, shield, extension_popup);
        return !event || fire(std::move(*event));
    }
    bool fire(PageEventBody body) {
        std::optional<PageEventSink> sink;
        {
            std::lock_guard lock(p_.mutex_);
            sink = sink_;
        }
        if (!sink) return false;
        post_page_event(*sink, std::move(body));
        return true;
    }

    ViewState state_;  // under the platform's mutex
    std::function<void(const std::string&)> new_window_;  // a popup window's handler

private:
    bool admits(const std::string& url) const {
        return !state_.spec.navigation_filter || state_.spec.navigation_filter(url);
    }
    // Window thread, outside the platform's mutex: a top-level navigation as the engine
    // runs one. The filter first, then the HTTPS upgrade of the tab's navigation events,
    // which may cancel it for another address (recorded as "navigation_cancelled" {url});
    // that navigation runs through both again. The document's own events stay the
    // tests' to fire. The address that went ahead; none when one was refused.
    std::optional<std::string> start_navigation(std::string url) {
        for (;;) {
            std::shared_ptr<engine_shared::TabNavigationEvents> events;
            {
                std::lock_guard lock(p_.mutex_);
                if (!admits(url)) {
                    p_.calls_.push_back(Call{label(), "navigation_refused", {{"url", url}}});
                    return std::nullopt;
                }
                events = navigation_events_;
            }
            auto target = events ? events->upgraded(url) : std::nullopt;
            if (!target) break;
            p_.record(label(), "navigation_cancelled", {{"url", url}});
            url = std::move(*target);
        }
        std::lock_guard lock(p_.mutex_);
        state_.url = url;
        return url;
    }

    // Window thread. The source runs outside the platform's mutex.
    void put_site_scripts(const std::string& address, bool drop_other_hosts) {
        SiteScriptSource source;
        {
            std::lock_guard lock(p_.mutex_);
            source = state_.spec.site_scripts;
        }
        std::string at = address;
        {
            std::lock_guard lock(p_.mutex_);
            if (at.empty()) at = state_.url;
        }
        if (!source) return;
        SiteScript script = source(at);
        script.host = engine_shared::address_host(at);
        std::lock_guard lock(p_.mutex_);
        auto plan = site_registry_.apply(script.host, engine_shared::site_script_hash(script), script.start.empty() && script.ready.empty(),
                                         drop_other_hosts);
        for (const auto& id : plan.remove) {
            std::erase_if(state_.site_scripts, [&](const auto& e) { return e.first == id; });
            p_.calls_.push_back(Call{label(), "remove_site_script", {{"id", id}}});
        }
        if (plan.add) {
            std::string id = fmt::format("site-{}", *plan.add);
            site_registry_.registered(*plan.add, id);
            p_.calls_.push_back(Call{label(), "add_site_script", {{"id", id}, {"host", script.host}}});
            state_.site_scripts.emplace_back(id, std::move(script));
        }
        // In the registry's order: a reused registration is the newest again.
        std::vector<std::pair<std::string, SiteScript>> ordered;
        for (const auto& r : site_registry_.registrations()) {
            auto it = std::ranges::find(state_.site_scripts, r.id, [](const auto& e) { return std::optional(e.first); });
            if (it != state_.site_scripts.end()) ordered.push_back(std::move(*it));
        }
        state_.site_scripts = std::move(ordered);
    }

    template <class Apply>
    Result<void> simple(const char* op, nlohmann::json args, Apply apply) {
        p_.record(label(), op, std::move(args));
        if (auto f = p_.injected_failure(op)) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        apply();
        return {};
    }

    HeadlessPlatform& p_;
    std::optional<PageEventSink> sink_;
    std::shared_ptr<engine_shared::TabNavigationEvents> navigation_events_;  // under the platform's mutex
    ContextMenuHandler menu_handler_;  // under the platform's mutex
    std::optional<std::vector<CdpCommand>> frame_commands_;  // under the platform's mutex
    engine_shared::SiteScriptRegistry site_registry_;  // under the platform's mutex
};

class HeadlessPlatform::HWindow final : public Window {
public:
    HWindow(HeadlessPlatform& p, std::string label, double w, double h, double scale)
        : width_(w), height_(h), scale_(scale), p_(p), label_(std::move(label)) {}

    const std::string& label() const override { return label_; }

    Result<LogicalSize> logical_inner_size() override {
        std::lock_guard lock(p_.mutex_);
        if (size_failure_) return std::unexpected(AppError(FrameworkError{*size_failure_}));
        return LogicalSize{width_ / scale_, height_ / scale_};
    }
    Result<double> scale_factor() override {
        std::lock_guard lock(p_.mutex_);
        if (size_failure_) return std::unexpected(AppError(FrameworkError{*size_failure_}));
        return scale_;
    }
    Result<void> set_fullscreen(bool on) override {
        p_.record(label_, "set_fullscreen", {{"on", on}});
        if (auto f = p_.injected_failure("set_fullscreen")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        fullscreen_ = on;
        return {};
    }
    Result<bool> is_fullscreen() override {
        p_.record(label_, "is_fullscreen", nlohmann::json::object());
        if (auto f = p_.injected_failure("is_fullscreen")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        return fullscreen_;
    }
    Result<void> minimize() override { return window_op("minimize", [this] { minimized_ = true; }); }
    Result<void> toggle_maximize() override {
        return window_op("toggle_maximize", [this] { maximized_ = !maximized_; });
    }
    Result<bool> is_maximized() override {
        p_.record(label_, "is_maximized", nlohmann::json::object());
        if (auto f = p_.injected_failure("is_maximized")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        return maximized_;
    }
    Result<void> start_drag() override { return window_op("start_drag", [] {}); }
    Result<void> present() override {
        return window_op("present", [this] {
            minimized_ = false;
            p_.foreground_ = label_;
        });
    }
    Result<Rect> inner_rect() override {
        p_.record(label_, "inner_rect", nlohmann::json::object());
        if (auto f = p_.injected_failure("inner_rect")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        if (size_failure_) return std::unexpected(AppError(FrameworkError{*size_failure_}));
        return Rect{x_, y_, width_ / scale_, height_ / scale_};
    }
    Result<void> set_inner_rect(const Rect& r) override {
        p_.record(label_, "set_inner_rect", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
        if (auto f = p_.injected_failure("set_inner_rect")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        x_ = r.x;
        y_ = r.y;
        double w = r.width, h = r.height;
        if (min_size_.width > 0) w = std::max(w, min_size_.width);
        if (min_size_.height > 0) h = std::max(h, min_size_.height);
        if (max_size_.width > 0) w = std::min(w, max_size_.width);
        if (max_size_.height > 0) h = std::min(h, max_size_.height);
        width_ = w * scale_;
        height_ = h * scale_;
        return {};
    }
    Result<void> request_close() override {
        p_.record(label_, "request_close", nlohmann::json::object());
        if (auto f = p_.injected_failure("request_close")) return std::unexpected(*f);
        deliver(WindowEvent{WindowEventKind::CloseRequested});
        std::lock_guard lock(p_.mutex_);
        closed_ = true;
        if (popup_) {
            // A popup goes at once, as a closed window does; the focus returns to its owner.
            if (p_.foreground_ == label_) p_.foreground_ = owner_;
            p_.loop_->post([&p = p_, label = label_] { p.remove_window(label); });
        }
        return {};
    }
    Result<void> show() override { return window_op("show", [this] { visible_ = true; }); }
    Result<WindowPlacement> placement() override {
        p_.record(label_, "placement", nlohmann::json::object());
        if (auto f = p_.injected_failure("placement")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        WindowPlacement p = placement_;
        p.maximized = maximized_ && !minimized_;
        p.minimized = minimized_;
        p.restore_to_maximized = minimized_ && maximized_;
        return p;
    }
    Result<void> set_placement(const WindowPlacement& p) override {
        p_.record(label_, "set_placement",
                  {{"rect", {p.left, p.top, p.right, p.bottom}}, {"maximized", p.maximized}});
        if (auto f = p_.injected_failure("set_placement")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        const bool on_monitor = p.left < p.right && p.top < p.bottom && p.left < monitor_.width &&
                                p.top < monitor_.height && p.right > 0 && p.bottom > 0;
        if (on_monitor) {
            placement_.left = p.left;
            placement_.top = p.top;
            placement_.right = p.right;
            placement_.bottom = p.bottom;
        }
        maximized_ = p.maximized;
        return {};
    }
    void set_event_handler(WindowEventHandler handler) override {
        std::lock_guard lock(p_.mutex_);
        event_handler_ = std::move(handler);
    }
    // Runs the listener outside the platform's lock, as an engine's signal would.
    void deliver(const WindowEvent& event) {
        WindowEventHandler handler;
        {
            std::lock_guard lock(p_.mutex_);
            handler = event_handler_;
        }
        if (handler) handler(event);
    }
    Result<Webview*> add_child_webview(const WebviewSpec& spec) override {
        nlohmann::json scripts = nlohmann::json::array();
        for (auto& s : spec.init_scripts) scripts.push_back({{"source", s.source}, {"mainFrameOnly", s.main_frame_only}});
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
        Webview* raw = view.get();
        webviews_.emplace(spec.label, std::move(view));
        order_.push_back(spec.label);
        return raw;
    }
    Webview* webview(std::string_view label) override { return find(label); }
    bool control_download(const std::string& id, DownloadAction action) override {
        static constexpr const char* names[] = {"pause", "resume", "cancel"};
        p_.record(label_, "control_download", {{"id", id}, {"action", names[static_cast<int>(action)]}});
        if (p_.injected_failure("control_download")) return false;
        std::lock_guard lock(p_.mutex_);
        auto it = downloads_.find(id);
        if (it == downloads_.end()) return false;
        it->second = action == DownloadAction::Pause ? "paused" : action == DownloadAction::Resume ? "progressing" : "cancelled";
        return true;
    }
    Result<void> close_webview(std::string_view label) override {
        p_.record(label_, "close_webview", {{"label", label}});
        if (auto f = p_.injected_failure("close_webview")) return std::unexpected(*f);
        std::unique_ptr<HWebview> gone;
        {
            std::lock_guard lock(p_.mutex_);
            auto it = webviews_.find(label);
            if (it == webviews_.end()) return {};
            gone = std::move(it->second);
            webviews_.erase(it);
            std::erase(order_, std::string(label));
        }
        return {};
    }
    void emit(const std::string& event, const nlohmann::json& payload) override {
        std::lock_guard lock(p_.mutex_);
        emitted_.emplace_back(event, payload);
        // A long run must not keep every snapshot it ever sent.
        if (emitted_.size() > HeadlessPlatform::emitted_limit) emitted_.pop_front();
    }
    Result<void> show_open_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) override {
        return show_dialog("open_file_dialog", file_dialog_json(dialog), std::move(done));
    }
    Result<void> show_save_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) override {
        return show_dialog("save_file_dialog", file_dialog_json(dialog), std::move(done));
    }
    Result<void> show_folder_dialog(const std::string& title, Done<DialogChoice> done) override {
        return show_dialog("folder_dialog", {{"title", title}}, std::move(done));
    }

    HWebview* find(std::string_view label) {
        std::lock_guard lock(p_.mutex_);
        auto it = webviews_.find(label);
        return it == webviews_.end() ? nullptr : it->second.get();
    }

    // Under the platform's mutex.
    double width_, height_, scale_;
    double x_ = 0, y_ = 0;  // the client area's logical position on the desktop
    bool popup_ = false;
    std::string owner_;
    LogicalSize min_size_, max_size_;  // a side of 0 has no limit
    std::optional<std::string> size_failure_;
    bool fullscreen_ = false;
    bool maximized_ = false;
    bool minimized_ = false;
    bool closed_ = false;
    bool visible_ = true;
    WindowPlacement placement_{0, 0, 1280, 820};
    std::string page_ = "index.html";  // what its shell view shows
    LogicalSize monitor_{1920, 1080};  // the one monitor, at 0,0
    WindowEventHandler event_handler_;

    // Records the operation, then changes the window's flags unless a failure was injected.
    template <class F>
    Result<void> window_op(const char* op, F change) {
        p_.record(label_, op, nlohmann::json::object());
        if (auto f = p_.injected_failure(op)) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        change();
        return {};
    }
    std::map<std::string, std::unique_ptr<HWebview>, std::less<>> webviews_;
    std::vector<std::string> order_;
    std::deque<std::pair<std::string, nlohmann::json>> emitted_;
    std::map<std::string, std::string> downloads_;
    std::deque<DialogAnswer> dialog_answers_;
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

    Result<void> show_dialog(const char* op, nlohmann::json args, Done<DialogChoice> done) {
        p_.record(label_, op, std::move(args));
        if (auto f = p_.injected_failure(op)) return std::unexpected(*f);
        std::optional<DialogChoice> choice;
        {
            std::lock_guard lock(p_.mutex_);
            if (!dialog_answers_.empty()) {
                choice = std::move(dialog_answers_.front().choice);
                dialog_answers_.pop_front();
            }
            if (!choice) {
                open_dialogs_.push_back(std::move(done));
                return {};
            }
        }
        // The user answers on a later turn of the loop.
        p_.loop_->post([done = std::move(done), choice = std::move(*choice)]() mutable { done(std::move(choice)); });
        return {};
    }

    HeadlessPlatform& p_;
    std::string label_;
};

class HeadlessPlatform::HDesktop final : public DesktopLauncher {
public:
    explicit HDesktop(HeadlessPlatform& p) : p_(p) {}
    std::expected<void, std::string> open_uri(const std::string& uri) override {
        return request("open_uri", {{"uri", uri}});
    }
    std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
        return request("open_path", {{"path", path.string()}});
    }
    std::expected<void, std::string> show_item(const std::filesystem::path& path) override {
        return request("show_item", {{"path", path.string()}});
    }

private:
    std::expected<void, std::string> request(const char* op, nlohmann::json args) {
        p_.record("desktop", op, std::move(args));
        if (auto f = p_.injected_failure(op)) return std::unexpected(f->text());
        return {};
    }
    HeadlessPlatform& p_;
};

HeadlessPlatform::HeadlessPlatform(MainWindow main_window) : desktop_(std::make_unique<HDesktop>(*this)) {
    if (main_window == MainWindow::Present)
        windows_.emplace("main", std::make_unique<HWindow>(*this, "main", 1280, 820, 1));
    loop_ = std::make_unique<Loop>();
}

std::shared_ptr<HeadlessPlatform> HeadlessPlatform::create(MainWindow main_window) {
    return std::shared_ptr<HeadlessPlatform>(new HeadlessPlatform(main_window));
}

HeadlessPlatform::~HeadlessPlatform() { loop_->end(); }

util::WindowThread& HeadlessPlatform::window_thread() { return *loop_; }

DesktopLauncher& HeadlessPlatform::desktop() { return *desktop_; }

Window* HeadlessPlatform::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

void HeadlessPlatform::set_ipc_handler(IpcHandler handler) {
    std::lock_guard lock(mutex_);
    ipc_handler_ = std::move(handler);
}

std::future<Result<std::string>> HeadlessPlatform::send_ipc(const std::string& webview_label, std::string message) {
    IpcSender sender{webview_label, "", ""};
    {
        std::lock_guard lock(mutex_);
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

std::future<Result<std::string>> HeadlessPlatform::send_ipc(IpcSender sender, std::string message) {
    auto answer = std::make_shared<std::promise<Result<std::string>>>();
    auto future = answer->get_future();
    bool posted = loop_->post([this, answer, sender = std::move(sender), message = std::move(message)]() mutable {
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
            if (!delivered) answer->set_value(std::unexpected(webview_error("the window's event loop has ended")));
        });
    });
    if (!posted) answer->set_value(std::unexpected(webview_error("the window's event loop has ended")));
    return future;
}

Result<Window*> HeadlessPlatform::create_window(const WindowSpec& spec) {
    record(spec.label, "create_window",
           {{"title", spec.title},
            {"page", spec.page},
            {"innerSize", {spec.inner_size.width, spec.inner_size.height}},
            {"minInnerSize", {spec.min_inner_size.width, spec.min_inner_size.height}},
            {"decorations", spec.decorations},
            {"darkTheme", spec.dark_theme},
            {"webviewDataFolder", spec.webview_data_folder.string()}});
    if (auto f = injected_failure("create_window")) return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    if (windows_.contains(spec.label)) return std::unexpected(webview_error("a window with this label already exists"));
    auto win = std::make_unique<HWindow>(*this, spec.label, spec.inner_size.width, spec.inner_size.height, 1.0);
    win->visible_ = false;
    win->page_ = spec.page;
    Window* raw = win.get();
    windows_.emplace(spec.label, std::move(win));
    return raw;
}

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
    WebviewSpec view_spec = spec.webview;
    view_spec.label = spec.label;
    view_spec.bounds = {0, 0, spec.bounds.width, spec.bounds.height};
    auto view = std::make_unique<HWebview>(*this, view_spec);
    view->new_window_ = spec.on_new_window;
    win->webviews_.emplace(spec.label, std::move(view));
    win->order_.push_back(spec.label);
    Window* raw = win.get();
    windows_.emplace(spec.label, std::move(win));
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

void HeadlessPlatform::set_foreground(std::optional<std::string> window_label) {
    std::lock_guard lock(mutex_);
    foreground_ = std::move(window_label);
}

void HeadlessPlatform::set_window_position(const std::string& label, double x, double y) {
    std::lock_guard lock(mutex_);
    auto& win = *windows_.at(label);
    win.x_ = x;
    win.y_ = y;
}

bool HeadlessPlatform::request_new_window(const std::string& webview_label, const std::string& url) {
    std::promise<bool> done;
    auto heard = done.get_future();
    bool posted = loop_->post([this, &done, webview_label, url] {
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
    windows_.emplace(label, std::make_unique<HWindow>(*this, label, w, h, scale));
}

void HeadlessPlatform::set_window_size(const std::string& label, double w, double h, double scale) {
    std::lock_guard lock(mutex_);
    auto& win = *windows_.at(label);
    win.width_ = w;
    win.height_ = h;
    win.scale_ = scale;
}

void HeadlessPlatform::fail_window_size(const std::string& label, std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    windows_.at(label)->size_failure_ = std::move(message);
}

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

void HeadlessPlatform::answer_cdp_with(const std::string& method,
                                       std::function<Result<std::string>(const std::string&)> answer) {
    std::lock_guard lock(mutex_);
    cdp_responders_.insert_or_assign(method, std::move(answer));
}

void HeadlessPlatform::answer_scripts(Result<std::string> answer) {
    std::lock_guard lock(mutex_);
    script_answer_ = std::move(answer);
}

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
    std::lock_guard lock(mutex_);
    gone.swap(ipc_handler_);
}

void HeadlessPlatform::sync() {
    std::promise<void> done;
    auto f = done.get_future();
    if (!loop_->post([&done] { done.set_value(); })) return;
    f.wait();
}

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

bool HeadlessPlatform::press_key(const std::string& webview_label, const std::string& key, bool ctrl, bool shift,
                                 bool alt) {
    auto combo = engine_shared::shell_shortcut(key, ctrl, shift, alt);
    if (!combo) return false;
    return fire(webview_label, page::Key{std::move(*combo)});
}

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

bool HeadlessPlatform::choose(const ContextMenu& shown, std::size_t index) {
    if (index >= shown.size()) return false;
    const ContextMenuItem& item = shown.at(index);
    if (item.kind != MenuItemKind::Command || !item.action) return false;
    std::promise<void> ran;
    auto done = ran.get_future();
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
    loop_->post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
}

Result<std::string> HeadlessPlatform::cdp_answer(const std::string& target, const std::string& method,
                                                 const std::string& params) {
    std::function<Result<std::string>(const std::string&)> responder;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cdp_responders_.find(method); it != cdp_responders_.end()) responder = it->second;
    }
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

std::string HeadlessPlatform::profile_key(const std::filesystem::path& data_folder, bool incognito) {
    return (incognito ? "private:" : "") + data_folder.string();
}

HeadlessPlatform::Profile& HeadlessPlatform::profile_of(const WebviewSpec& spec) {
    return profiles_[profile_key(spec.data_folder, spec.incognito)];
}

void HeadlessPlatform::start_download(const std::string& window_label, const std::string& download_id) {
    std::lock_guard lock(mutex_);
    windows_.at(window_label)->downloads_[download_id] = "progressing";
}

void HeadlessPlatform::queue_dialog_answer(const std::string& window_label, DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    windows_.at(window_label)->dialog_answers_.push_back(std::move(answer));
}

bool HeadlessPlatform::answer_dialog(const std::string& window_label, DialogChoice choice) {
    std::promise<bool> done;
    auto answered = done.get_future();
    bool posted = loop_->post([this, &done, window_label, choice = std::move(choice)]() mutable {
        std::optional<Done<DialogChoice>> reply;
        {
            std::lock_guard lock(mutex_);
            auto& open = windows_.at(window_label)->open_dialogs_;
            if (!open.empty()) {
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

std::optional<int> HeadlessPlatform::profile_color_scheme(const std::filesystem::path& data_folder, bool incognito) const {
    std::lock_guard lock(mutex_);
    auto it = profiles_.find(profile_key(data_folder, incognito));
    return it == profiles_.end() ? std::nullopt : it->second.color_scheme;
}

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
    for (auto& c : calls_) n += c.target == target && c.op == op;
    return n;
}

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

bool HeadlessPlatform::fire_window_event(const std::string& window_label, WindowEventKind kind) {
    return loop_->post([this, window_label, kind] {
        HWindow* w = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = windows_.find(window_label);
            if (it != windows_.end()) w = it->second.get();
        }
        if (w) w->deliver(WindowEvent{kind});
    });
}

std::vector<std::pair<std::string, nlohmann::json>> HeadlessPlatform::emitted(const std::string& window_label) const {
    std::lock_guard lock(mutex_);
    const auto& kept = windows_.at(window_label)->emitted_;
    return {kept.begin(), kept.end()};
}

}  // namespace tarnix::platform::headless
