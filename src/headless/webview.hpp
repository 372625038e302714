/*
 * Stands in for a browser engine's webview by keeping its state in memory and logging each
 * operation asked of it. Most operations take the same path: record the call, return an injected
 * failure if one is queued, then change state under the platform's mutex. Operations with a
 * completion hand the answer to the platform, which delivers it later on the loop. Navigations
 * pass through the view's filter and HTTPS upgrade before the address changes and the site scripts
 * are refreshed. Page-side actions such as requests, clicks and new windows use the handlers and
 * rules installed earlier, so they depend on what was set up before them.
 */
#pragma once
// A webview of the headless engine: what it was asked, recorded, and what tests make its page do.

#include <algorithm>
#include <deque>
#include <future>
#include <string>

#include <fmt/format.h>

#include "headless/headless.hpp"
#include "engine_shared/accelerator_keys.hpp"
#include "engine_shared/navigation_events.hpp"
#include "engine_shared/resource_requests.hpp"
#include "engine_shared/site_scripts.hpp"
#include "platform/ipc.hpp"

namespace tarnix::platform::headless {

inline AppError webview_error(std::string text) { return AppError::webview(std::move(text)); }

// 32 letters a to p, as engines give unpacked extensions, stable for a folder.
inline std::string extension_id_for(const std::string& folder) {
    // A 64-bit hash yields 16 letters, one per 4-bit group with the lowest first, so two rounds
    // fill the 32. With low bits 0x2c the id begins "mc": 12 gives 'm', then 2 gives 'c'.
    std::string id;
    std::uint64_t h = 14695981039346656037ull;
    // The round number is appended to the folder and h carries over from the round before, so the
    // second half of the id is not a repeat of the first.
    for (int round = 0; id.size() < 32; ++round) {
        // Reading bytes as unsigned char keeps non-ASCII paths from being sign-extended into the
        // upper bits. The multiplication is unsigned and wraps, which is well defined.
        for (unsigned char c : folder + static_cast<char>(round)) h = (h ^ c) * 1099511628211ull;
        for (int i = 0; i < 16 && id.size() < 32; ++i) id += static_cast<char>('a' + ((h >> (4 * i)) & 0xf));
    }
    return id;
}
// Guarded members live behind the platform's single mutex, which is not recursive. Methods
// therefore copy handlers and sinks out under the lock and call them after releasing it, so that
// such a callback may use the webview again. The navigation filter is the exception, as
// start_navigation runs it with the lock held.
class HeadlessPlatform::HWebview final : public Webview {
public:
    HWebview(HeadlessPlatform& p, const WebviewSpec& spec) : p_(p) {
        // The spec must be stored first, since admits reads the filter from state_.spec.
        state_.spec = spec;
        state_.bounds = spec.bounds;
        // Stays the address when the filter refuses the first one, so the webview still exists, on
        // a blank page. This first load does not go through start_navigation, so it meets no HTTPS
        // upgrade and registers no site scripts.
        state_.url = "about:blank";
        if (admits(spec.url)) {
            state_.url = spec.url;
        } else {
            p_.record(spec.label, "navigation_refused", {{"url", spec.url}});
        }
    }

    const std::string& label() const override { return state_.spec.label; }

    [[nodiscard]] Result<void> set_visible(bool visible) override {
        return simple("set_visible", {{"visible", visible}}, [&] { state_.visible = visible; });
    }
    [[nodiscard]] Result<void> set_bounds(const Rect& b) override {
        return simple("set_bounds", {{"x", b.x}, {"y", b.y}, {"width", b.width}, {"height", b.height}},
                      [&] { state_.bounds = b; });
    }
    [[nodiscard]] Result<void> focus() override { return simple("focus", nlohmann::json::object(), [] {}); }
    [[nodiscard]] Result<void> focus_if_idle() override { return simple("focus_if_idle", nlohmann::json::object(), [] {}); }
    [[nodiscard]] Result<void> watch_attached_targets(std::vector<CdpCommand> commands) override {
        // The JSON copy for the record is built before the commands are moved into frame_commands_
        // below.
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
        // None means watching was never asked for. An empty command list still counts as watching
        // and gets the two closing calls below.
        if (!commands) return false;
        for (auto& c : *commands) p_.record(label(), "call_cdp_for_session", {{"session", session}, {"method", c.method}, {"params", c.params_json}});
        // The frame is told to attach its own child frames in turn, held at their start, so nested
        // frames can be set up the same way.
        p_.record(label(), "call_cdp_for_session", {{"session", session}, {"method", "Target.setAutoAttach"},
                                                    {"params", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})"}});
        // This comes last because a frame attached with waitForDebuggerOnStart stays paused until
        // it is released; the commands above thus take effect before the page's own code runs.
        p_.record(label(), "call_cdp_for_session", {{"session", session}, {"method", "Runtime.runIfWaitingForDebugger"}, {"params", "{}"}});
        return true;
    }
    // A refused address is cancelled as the engine cancels it: the call succeeds, the
    // page stays where it was.
    [[nodiscard]] Result<void> navigate(const std::string& url) override {
        p_.record(label(), "navigate", {{"url", url}});
        if (auto f = p_.injected_failure("navigate")) return std::unexpected(*f);
        // The scripts are chosen for the address that went ahead, which after an HTTPS upgrade
        // differs from `url`. A refused navigation leaves the registered scripts alone, and the
        // caller still gets success.
        if (auto went = start_navigation(url)) put_site_scripts(*went, false);
        return {};
    }
    // Window thread: the page itself goes to `url` (a link, a redirect, a script).
    bool page_navigate(const std::string& url) {
        p_.record(label(), "page_navigate", {{"url", url}});
        // No injected failure is looked up here, since this is the page moving and not a call of
        // the program. Unlike `navigate`, a refusal is reported to the caller, as false.
        auto went = start_navigation(url);
        if (went) put_site_scripts(*went, false);
        return went.has_value();
    }
    [[nodiscard]] Result<void> apply_site_scripts(const std::string& address, bool drop_other_hosts) override {
        p_.record(label(), "apply_site_scripts", {{"url", address}, {"dropOtherHosts", drop_other_hosts}});
        if (auto f = p_.injected_failure("apply_site_scripts")) return std::unexpected(*f);
        put_site_scripts(address, drop_other_hosts);
        return {};
    }
    [[nodiscard]] Result<void> set_content_rules(const std::string& rules_json) override {
        // Replaces the rules kept in the spec; they are stored as text and not parsed here.
        return simple("set_content_rules", {{"rules", rules_json}}, [&] { state_.spec.content_rules = rules_json; });
    }
    // Window thread: a request of the page, judged against its current address.
    std::string request(const std::string& url, engine_shared::ResourceContext context, bool has_cookie) {
        ResourceRequest r;
        RequestJudge judge;
        std::optional<PageEventSink> sink;
        {
            // The address, judge and sink are taken under one lock so that they belong to the same
            // moment; the judging itself then runs unlocked.
            std::lock_guard lock(p_.mutex_);
            r.page_url = state_.url;
            judge = state_.spec.request_judge;
            // May be none when no page events are installed; the request is judged all the same.
            sink = sink_;
        }
        r.url = url;
        // The type name depends on the page's address as well as the request's, so page_url has to
        // be filled in before this line.
        r.context = engine_shared::resource_type_name(context, url, r.page_url);
        r.has_cookie_header = has_cookie;
        auto kind = engine_shared::judge_and_count(judge, sink, r);
        // No kind means nothing objected. A third-party cookie verdict lets the request go without
        // its cookie, and every other kind stops it.
        std::string outcome = !kind ? "allowed" : *kind == ShieldKind::ThirdPartyCookie ? "stripped" : "blocked";
        p_.record(label(), "request", {{"url", url}, {"context", r.context}, {"outcome", outcome}});
        return outcome;
    }
    [[nodiscard]] Result<void> nav_action(TabAction action) override {
        // Indexed by the enum's numeric value, so the order must match TabAction and a new action
        // needs an entry here. Two actions share the name "reload" and look the same in the
        // record.
        static constexpr const char* names[] = {"back", "forward", "reload", "reload", "stop"};
        // Only recorded: going back or forward keeps no history here and leaves the address as it
        // is.
        return simple("nav_action", {{"action", names[static_cast<int>(action)]}}, [] {});
    }
    // A plain read: it is not recorded and cannot be made to fail with `fail_next`.
    [[nodiscard]] Result<double> zoom_factor() override {
        std::lock_guard lock(p_.mutex_);
        return state_.zoom;
    }
    [[nodiscard]] Result<void> set_zoom_factor(double f) override {
        return simple("set_zoom_factor", {{"factor", f}}, [&] { state_.zoom = f; });
    }
    [[nodiscard]] Result<void> set_muted(bool muted) override {
        return simple("set_muted", {{"muted", muted}}, [&] { state_.muted = muted; });
    }
    [[nodiscard]] Result<void> set_autofill(bool save_passwords, bool general_autofill) override {
        p_.record(label(), "set_autofill", {{"savePasswords", save_passwords}, {"autofill", general_autofill}});
        if (auto f = p_.injected_failure("set_autofill")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        state_.save_passwords = save_passwords;
        state_.general_autofill = general_autofill;
        return {};
    }
    [[nodiscard]] Result<void> call_cdp(const std::string& method, const std::string& params_json, Done<std::string> done) override {
        // Parsing without exceptions gives a discarded value for malformed text; the record then
        // holds the raw string, so the call is still visible to a test.
        nlohmann::json params = nlohmann::json::parse(params_json, nullptr, false);
        p_.record(label(), "call_cdp", {{"method", method}, {"params", params.is_discarded() ? nlohmann::json(params_json) : params}});
        if (auto f = p_.injected_failure("call_cdp")) return std::unexpected(*f);
        // The answer is worked out now and only its delivery is postponed, so an answer changed
        // after this call does not affect it.
        p_.complete_later(std::move(done), p_.cdp_answer(label(), method, params_json));
        return {};
    }
    [[nodiscard]] Result<void> execute_script(const std::string& script, Done<std::string> done) override {
        p_.record(label(), "execute_script", {{"script", script}});
        if (auto f = p_.injected_failure("execute_script")) return std::unexpected(*f);
        // Without a prepared answer the script yields JSON null, as a script without a value does.
        Result<std::string> answer = std::string("null");
        {
            std::lock_guard lock(p_.mutex_);
            // An answer set for this webview wins over the one set for all webviews.
            if (auto it = p_.script_answers_in_.find(label()); it != p_.script_answers_in_.end()) {
                answer = it->second;
            } else if (p_.script_answer_) {
                answer = *p_.script_answer_;
            }
        }
        p_.complete_later(std::move(done), std::move(answer));
        return {};
    }
    [[nodiscard]] Result<void> call_cdp_for_session(const std::string& session_id, const std::string& method,
                                                    const std::string& params_json, Done<std::string> done) override {
        // Here the parameters are recorded as the text they came in, whereas `call_cdp` records
        // them parsed; tests must compare accordingly.
        p_.record(label(), "call_cdp_for_session", {{"session", session_id}, {"method", method}, {"params", params_json}});
        if (auto f = p_.injected_failure("call_cdp_for_session")) return std::unexpected(*f);
        p_.complete_later(std::move(done), p_.cdp_answer(label(), method, params_json));
        return {};
    }
    [[nodiscard]] Result<void> open_devtools() override { return simple("open_devtools", nlohmann::json::object(), [] {}); }
    [[nodiscard]] Result<void> find(const std::optional<std::string>& term, bool forward) override {
        return simple("find", {{"term", term ? nlohmann::json(*term) : nlohmann::json()}, {"forward", forward}}, [&] {
            // No term repeats the search under way and leaves it unchanged, an empty term ends it,
            // and "cat" makes "cat" the current search.
            if (term) state_.find_term = term->empty() ? std::nullopt : term;
        });
    }
    [[nodiscard]] Result<void> stop_find() override {
        return simple("stop_find", nlohmann::json::object(), [&] { state_.find_term.reset(); });
    }
    [[nodiscard]] Result<void> show_print_ui() override { return simple("show_print_ui", nlohmann::json::object(), [] {}); }
    [[nodiscard]] Result<void> show_save_as_ui() override { return simple("show_save_as_ui", nlohmann::json::object(), [] {}); }

    [[nodiscard]] Result<void> list_extensions(Done<std::vector<std::string>> done) override {
        p_.record(label(), "list_extensions", nlohmann::json::object());
        if (auto f = p_.injected_failure("list_extensions")) return std::unexpected(*f);
        // A snapshot taken at the time of the call. Disabled extensions are listed too, since only
        // the ids are collected.
        std::vector<std::string> ids;
        {
            std::lock_guard lock(p_.mutex_);
            for (auto& e : p_.profile_of(state_.spec).extensions) ids.push_back(e.id);
        }
        p_.complete_later<std::vector<std::string>>(std::move(done), std::move(ids));
        return {};
    }
    [[nodiscard]] Result<void> add_extension(const std::filesystem::path& folder, Done<std::string> done) override {
        p_.record(label(), "add_extension", {{"folder", folder.string()}});
        if (auto f = p_.injected_failure("add_extension")) return std::unexpected(*f);
        std::string id = extension_id_for(folder.string());
        {
            std::lock_guard lock(p_.mutex_);
            auto& list = p_.profile_of(state_.spec).extensions;
            // The id follows from the folder, so adding the same folder again keeps the single
            // entry, including a disabled state, and completes with the same id.
            if (std::ranges::none_of(list, [&](auto& e) { return e.id == id; })) list.push_back({id, folder.string(), true});
        }
        p_.complete_later<std::string>(std::move(done), std::move(id));
        return {};
    }
    [[nodiscard]] Result<void> remove_extension(const std::string& extension_id, Done<void> done) override {
        p_.record(label(), "remove_extension", {{"id", extension_id}});
        if (auto f = p_.injected_failure("remove_extension")) return std::unexpected(*f);
        {
            std::lock_guard lock(p_.mutex_);
            // Removing an id that is not installed changes nothing and still completes with
            // success.
            std::erase_if(p_.profile_of(state_.spec).extensions, [&](auto& e) { return e.id == extension_id; });
        }
        p_.complete_later<void>(std::move(done), {});
        return {};
    }
    [[nodiscard]] Result<void> enable_extension(const std::string& extension_id, bool on, Done<void> done) override {
        p_.record(label(), "enable_extension", {{"id", extension_id}, {"on", on}});
        if (auto f = p_.injected_failure("enable_extension")) return std::unexpected(*f);
        // Starts as the error and turns into success when the id is found. An unknown id is thus
        // reported through the completion, while the call itself returns success.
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
    [[nodiscard]] Result<void> clear_browsing_data(Done<void> done) override {
        p_.record(label(), "clear_browsing_data", nlohmann::json::object());
        if (auto f = p_.injected_failure("clear_browsing_data")) return std::unexpected(*f);
        {
            std::lock_guard lock(p_.mutex_);
            // There is no stored data to delete, so the profile counts the clears for tests to
            // read.
            ++p_.profile_of(state_.spec).clears;
        }
        p_.complete_later<void>(std::move(done), {});
        return {};
    }
    [[nodiscard]] Result<void> set_preferred_color_scheme(int code) override {
        // The scheme belongs to the profile, not to this view. Calling profile_of is allowed here
        // because `simple` runs the closure under the mutex.
        return simple("set_preferred_color_scheme", {{"code", code}},
                      [&] { p_.profile_of(state_.spec).color_scheme = code; });
    }

    [[nodiscard]] Result<void> run_script(const std::string& script) override {
        return simple("run_script", {{"script", script}}, [] {});
    }
    [[nodiscard]] Result<void> place(const ContentPlacement& p) override {
        nlohmann::json holes = nlohmann::json::array();
        // Each hole is recorded as an array in the order x, y, width, height, radius.
        for (const Hole& h : p.holes) holes.push_back({h.x, h.y, h.width, h.height, h.radius});
        return simple("place", {{"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}, {"holes", holes}},
                      [&] { state_.placement = p; });
    }
    [[nodiscard]] Result<void> install_page_events(PageEventSink sink) override {
        p_.record(label(), "install_page_events", {{"workspaceId", sink.workspace_id}, {"tabId", sink.tab_id}});
        if (auto f = p_.injected_failure("install_page_events")) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        // Built from a copy of the sink before the sink is moved away on the next line. From here
        // on navigations meet the HTTPS upgrade; installing again replaces both objects.
        navigation_events_ = std::make_shared<engine_shared::TabNavigationEvents>(sink, state_.spec.https_upgrade);
        sink_.emplace(std::move(sink));
        state_.has_page_events = true;
        return {};
    }

    [[nodiscard]] Result<void> install_context_menu(ContextMenuHandler handler) override {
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
            // Copied out so that the handler runs unlocked and may call back into this webview.
            handler = menu_handler_;
        }
        if (!handler) return std::nullopt;
        handler(target, menu);
        // `menu` is this method's own copy, so the caller's engine menu is untouched and the
        // edited one is returned.
        return menu;
    }

    // Window thread.
    // Window thread: the page asks for a new window; the engine decides as a tab
    // webview does, with the view's own rules, and records the request.
    bool new_window(engine_shared::NewWindowRequest request) {
        p_.record(label(), "new_window", {{"url", request.url}, {"userGesture", request.user_gesture}});
        // The local `admits` hides the member function of that name; the rules are copied here so
        // the decision can run outside the lock.
        std::function<bool(std::string_view)> admits, shield, extension_popup;
        {
            std::lock_guard lock(p_.mutex_);
            // A request without an opener is taken to come from the page now shown.
            if (request.opener_url.empty()) request.opener_url = state_.url;
            admits = state_.spec.navigation_filter;
            shield = state_.spec.popup_shield;
            extension_popup = state_.spec.extension_popup_page;
        }
        auto event = engine_shared::decide_new_window(request, admits, shield, extension_popup);
        // A decision without an event counts as handled and gives true even with no sink.
        // Otherwise the result tells whether the event could be posted.
        return !event || fire(std::move(*event));
    }
    bool fire(PageEventBody body) {
        std::optional<PageEventSink> sink;
        {
            std::lock_guard lock(p_.mutex_);
            sink = sink_;
        }
        // Nothing was installed to hear the event, so the body is dropped and the caller learns of
        // it.
        if (!sink) return false;
        post_page_event(*sink, std::move(body));
        return true;
    }

    ViewState state_;  // under the platform's mutex
    std::function<void(const std::string&)> new_window_;  // a popup window's handler

private:
    bool admits(const std::string& url) const {
        // A view without a filter admits every address.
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
                // The filter runs while the mutex is held, so it must not call anything that takes
                // that mutex, or the thread would block on itself.
                if (!admits(url)) {
                    // Pushed to calls_ directly because the mutex guarding the list is already
                    // held here.
                    p_.calls_.push_back(Call{label(), "navigation_refused", {{"url", url}}});
                    return std::nullopt;
                }
                // The shared pointer keeps the object alive through the unlocked call below, even
                // if page events are installed anew meanwhile.
                events = navigation_events_;
            }
            auto target = events ? events->upgraded(url) : std::nullopt;
            if (!target) break;
            p_.record(label(), "navigation_cancelled", {{"url", url}});
            url = std::move(*target);
        }
        std::lock_guard lock(p_.mutex_);
        // The address changes only once every check has passed, so readers never see one that was
        // refused or replaced.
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
            // An empty address stands for the page now shown.
            if (at.empty()) at = state_.url;
        }
        if (!source) return;
        SiteScript script = source(at);
        // The host is always derived from the address, replacing whatever the source put there,
        // and is set before the registry sees the script.
        script.host = engine_shared::address_host(at);
        std::lock_guard lock(p_.mutex_);
        // The registry only plans: it names the registrations to remove and, if needed, a number
        // for a new one. The third argument tells it that the script has no code in either part.
        auto plan = site_registry_.apply(script.host, engine_shared::site_script_hash(script), script.start.empty() && script.ready.empty(),
                                         drop_other_hosts);
        for (const auto& id : plan.remove) {
            std::erase_if(state_.site_scripts, [&](const auto& e) { return e.first == id; });
            p_.calls_.push_back(Call{label(), "remove_site_script", {{"id", id}}});
        }
        if (plan.add) {
            // The engine id is made from the plan's number, so 3 becomes "site-3". The registry
            // must be told of it before the reordering below, which matches entries by id.
            std::string id = fmt::format("site-{}", *plan.add);
            site_registry_.registered(*plan.add, id);
            p_.calls_.push_back(Call{label(), "add_site_script", {{"id", id}, {"host", script.host}}});
            state_.site_scripts.emplace_back(id, std::move(script));
        }
        // In the registry's order: a reused registration is the newest again.
        std::vector<std::pair<std::string, SiteScript>> ordered;
        for (const auto& r : site_registry_.registrations()) {
            // A registration's id is optional, so the projection wraps the stored id to make the
            // two comparable; a registration still without an id matches nothing.
            auto it = std::ranges::find(state_.site_scripts, r.id, [](const auto& e) { return std::optional(e.first); });
            if (it != state_.site_scripts.end()) ordered.push_back(std::move(*it));
        }
        // An entry that the registry no longer lists is dropped here, which keeps the visible list
        // and the registry in step.
        state_.site_scripts = std::move(ordered);
    }

    template <class Apply>
    [[nodiscard]] Result<void> simple(const char* op, nlohmann::json args, Apply apply) {
        // Recording comes before the failure check, so a call made to fail still appears in the
        // record while its state change is skipped.
        p_.record(label(), op, std::move(args));
        if (auto f = p_.injected_failure(op)) return std::unexpected(*f);
        std::lock_guard lock(p_.mutex_);
        // Runs under the mutex: `apply` should only assign state and must not record or lock
        // again.
        apply();
        return {};
    }

    HeadlessPlatform& p_;
    // None until page events are installed; read and written under the platform's mutex.
    std::optional<PageEventSink> sink_;
    std::shared_ptr<engine_shared::TabNavigationEvents> navigation_events_;  // under the platform's mutex
    ContextMenuHandler menu_handler_;  // under the platform's mutex
    // None until watching is asked for, which is different from an empty list.
    std::optional<std::vector<CdpCommand>> frame_commands_;  // under the platform's mutex
    // Decides which scripts stay registered; state_.site_scripts holds the scripts themselves and
    // is rebuilt to follow it.
    engine_shared::SiteScriptRegistry site_registry_;  // under the platform's mutex
};

}  // namespace tarnix::platform::headless
