/*
 * Runs one tab on a WebKitGTK view. Construction builds the content manager, settings and view on
 * the workspace's shared engine, puts the view on the stage and starts the first load; later calls
 * steer that view. A requested address passes the navigation filter and then load(), which parks
 * it while content rules are pending. Page events leave through post(), and a pop-up buffers them
 * until its tab installs a sink. DevTools-style calls are mapped onto WebKit functions or refused.
 * Asynchronous requests share one cancellable, which the destructor cancels before taking the view
 * apart.
 */
#include "gtk/tab_webview.hpp"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "address/page_scripts.hpp"
#include "gtk/async_reply.hpp"
#include "gtk/proxy_login.hpp"
#include "gtk/stage.hpp"
#include "gtk/workspace_engine.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {

namespace {

spdlog::logger& tab_log() { return log::get("tarnix_browser::platform"); }

// The key under which a view carries a plain pointer back to its TabWebview. The constructor sets
// it, of() reads it and the destructor clears it.
const GQuark tab_quark = g_quark_from_static_string("tarnix-tab-webview");

// A pop-up's page events kept until its tab installs them; the rest are dropped.
constexpr std::size_t kMaxEarlyEvents = 256;

AppError unsupported(std::string_view what) { return AppError::webview(fmt::format("not supported by this engine: {}", what)); }

// The caller owns the returned reference; the constructor adopts it.
WebKitSettings* tab_settings(const WebviewSpec& spec) {
    WebKitSettings* s = webkit_settings_new();
    // Off unless asked: WebRTC connects around the workspace's proxy.
    webkit_settings_set_enable_webrtc(s, !spec.block_webrtc);
    webkit_settings_set_enable_developer_extras(s, TRUE);
    // Pop-ups without a gesture must reach `create` to be refused and reported.
    webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
    return s;
}

WebKitUserContentManager* tab_content(const WebviewSpec& spec) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    for (const InitScript& s : spec.init_scripts) {
        WebKitUserScript* script = webkit_user_script_new(
            s.source.c_str(), s.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, script);
        // The manager took its own reference when the script was added, so the local one is
        // dropped here.
        webkit_user_script_unref(script);
    }
    // The engine sets the language for the whole process: per workspace it is the
    // page's script that says it.
    if (spec.locale && !spec.locale->empty()) {
        // A missing or empty locale adds no script. The choice is fixed with the view: call_cdp
        // later accepts only the locale kept in locale_.
        std::string source = address::locale_override_script(*spec.locale);
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, script);
        webkit_user_script_unref(script);
    }
    return ucm;
}

// Logical pixels of the stage from the physical ones of a placement.
double logical(std::int32_t v, double scale) { return static_cast<double>(v) / scale; }

}  // namespace

// A non-null opener makes this a pop-up: its page is loaded by WebKit, not from here, and events
// are buffered until its tab adopts it. The content manager and settings must exist before the
// view, which is built with them.
TabWebview::TabWebview(const TabHost& host, std::shared_ptr<WorkspaceEngine> engine, const WebviewSpec& spec,
                       WebKitWebView* opener)
    : host_(host), engine_(std::move(engine)), label_(spec.label), popup_(opener != nullptr) {
    take_rules(spec);
    content_ = GRef<WebKitUserContentManager>::adopt(tab_content(spec));
    settings_ = GRef<WebKitSettings>::adopt(tab_settings(spec));
    // A pop-up shares its opener's process, context and session: the page keeps its handle on it.
    view_ = GRef<GtkWidget>::adopt(
        content_view_new(engine_->context(), engine_->session(), content_.get(), settings_.get(), nullptr, opener));
    cancel_ = GRef<GCancellable>::adopt(g_cancellable_new());
    // Set before any signal is connected, so a handler that starts from the WebKit view can
    // already find this object through of().
    g_object_set_qdata(G_OBJECT(view_.get()), tab_quark, this);
    rect_ = spec.bounds;
    // The stage may go first (its window closed): then there is nothing to take out.
    g_object_add_weak_pointer(G_OBJECT(host_.stage), reinterpret_cast<gpointer*>(&host_.stage));
    stage_add_content(host_.stage, view_.get());
    stage_place_content(host_.stage, view_.get(), rect_, holes_);
    connect_events();
    locale_ = spec.locale.value_or("");
    rules_folder_ = spec.content_rules_folder.empty() ? spec.data_folder / "content-rules" : spec.content_rules_folder;
    // WebKit loads a pop-up's page itself, at once: nothing can wait for the rules there.
    if (!spec.content_rules.empty()) start_content_rules(spec.content_rules, !popup_);
    if (spec.proxy_login) answer_proxy_logins(view(), *spec.proxy_login);
    // For an ordinary tab the rules were requested just above, so load() below either starts at
    // once or parks the address until they arrive. Loading before that request would let the first
    // page in without them.
    if (popup_) return;
    if (admits(spec.url)) {
        load(spec.url);
    } else {
        // A refused first address does not fail construction: the view stays empty and can still
        // be navigated.
        tab_log().warn("{}: the first address is refused", label_);
    }
}

// The rules of the tab's workspace, read as it navigates.
void TabWebview::take_rules(const WebviewSpec& spec) {
    // The whole spec is kept as well as the separate fields, so a later change to it, such as new
    // content rules, can be passed on to pop-ups.
    spec_ = spec;
    filter_ = spec.navigation_filter;
    popup_shield_ = spec.popup_shield;
    extension_popup_ = spec.extension_popup_page;
    downloads_folder_ = spec.downloads_folder;
    https_upgrade_ = spec.https_upgrade;
    site_source_ = spec.site_scripts;
}

// Hands a held pop-up view to its tab. The live page is kept: only the label, the navigation rules
// and the bounds change, while the scripts, settings, locale_ and rules folder stay as they were
// built.
Result<void> TabWebview::adopt(const WebviewSpec& spec) {
    label_ = spec.label;
    take_rules(spec);
    return set_bounds(spec.bounds);
}

TabWebview::~TabWebview() {
    // Comes first, so that requests still in flight are told to stop before the state they were
    // started from goes.
    g_cancellable_cancel(cancel_.get());
    GObject* v = G_OBJECT(view_.get());
    // These objects are reference-counted and may outlive this one, and their handlers carry a
    // plain pointer to it. Each emitter has to be disconnected, or a late signal would call into
    // freed memory.
    g_signal_handlers_disconnect_by_data(v, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view()), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view()), this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (keys_) gtk_widget_remove_controller(view_.get(), keys_);
    if (presses_seen_) gtk_widget_remove_controller(view_.get(), presses_seen_);
    if (clicks_) gtk_widget_remove_controller(view_.get(), clicks_);
    // From here of() gives null for this view, so code that still meets the view no longer reaches
    // this object.
    g_object_set_qdata(v, tab_quark, nullptr);
    webkit_web_view_stop_loading(view());
    for (auto& [_, scripts] : site_scripts_) {
        // site_scripts_ owns a reference to each script it lists, apart from the content manager's
        // own, so it is released by hand.
        for (WebKitUserScript* us : scripts) webkit_user_script_unref(us);
    }
    if (host_.stage) {
        stage_remove_content(host_.stage, view_.get());
        // The weak pointer writes into host_.stage, a field of this object, so it must be removed
        // while the stage lives on. If the stage went first, GTK has already nulled the field and
        // the block is skipped.
        g_object_remove_weak_pointer(G_OBJECT(host_.stage), reinterpret_cast<gpointer*>(&host_.stage));
    }
}

// Gives null for a view that carries no tab.
TabWebview* TabWebview::of(WebKitWebView* view) {
    return static_cast<TabWebview*>(g_object_get_qdata(G_OBJECT(view), tab_quark));
}

// Without a filter every address is admitted.
bool TabWebview::admits(std::string_view url) const { return !filter_ || filter_(url); }

// With a sink the event goes straight out. Before that, a pop-up keeps the first 256 in order and
// drops later ones, while an ordinary tab drops them at once.
void TabWebview::post(PageEventBody body) {
    if (sink_) {
        post_page_event(*sink_, std::move(body));
    } else if (popup_ && early_.size() < kMaxEarlyEvents) {
        // What its page did before its tab was there is the tab's too.
        early_.push_back(std::move(body));
    }
}

Result<void> TabWebview::set_visible(bool visible) {
    gtk_widget_set_visible(view_.get(), visible);
    return {};
}

// Bounds are already in logical pixels and the current holes are kept; place() takes physical
// pixels and replaces both.
Result<void> TabWebview::set_bounds(const Rect& bounds) {
    rect_ = bounds;
    if (host_.stage) stage_place_content(host_.stage, view_.get(), rect_, holes_);
    return {};
}

Result<void> TabWebview::place(const ContentPlacement& p) {
    double scale = host_.scale ? host_.scale() : 1.0;
    // A zero, negative or non-finite scale would spoil the divisions below, so it counts as 1.
    // With a scale of 2, an x of 300 and a width of 1600 become 150 and 800.
    if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
    rect_ = {logical(p.x, scale), logical(p.y, scale), logical(p.width, scale), logical(p.height, scale)};
    holes_.clear();
    // Rounded corners cannot be cut on this toolkit: a hole is its whole rectangle.
    for (const Hole& h : p.holes) {
        holes_.push_back({logical(h.x, scale), logical(h.y, scale), logical(h.width, scale), logical(h.height, scale)});
    }
    if (host_.stage) stage_place_content(host_.stage, view_.get(), rect_, holes_);
    return {};
}

Result<void> TabWebview::focus() {
    gtk_widget_grab_focus(view_.get());
    return {};
}

// Takes the keyboard only when the window is active and nothing specific holds focus: no widget,
// the stage or the window itself. A user typing in another widget is not interrupted.
Result<void> TabWebview::focus_if_idle() {
    if (!host_.window || !gtk_window_is_active(host_.window)) return {};
    GtkWidget* f = gtk_window_get_focus(host_.window);
    if (!f || f == host_.stage || f == GTK_WIDGET(host_.window)) gtk_widget_grab_focus(view_.get());
    return {};
}

Result<void> TabWebview::navigate(const std::string& url) {
    // load() does not consult the filter itself, so the check has to come before it.
    if (!admits(url)) return std::unexpected(AppError::webview(fmt::format("this address cannot be opened in a tab: {}", url)));
    load(url);
    return {};
}

// WebKit shows the address of a load it was asked for before the load starts: until
// it commits, that address is not the page's.
void TabWebview::load(const std::string& url) {
    // Nothing loads before the shields' rules are in place.
    if (rules_pending_) {
        // Only the latest address is kept: asking for A and then B while the rules are pending
        // loads B alone. The callback in start_content_rules clears the flag before it calls
        // load() again, or the address would be parked a second time.
        deferred_url_ = url;
        return;
    }
    error_page_ = false;
    provisional_ = true;
    allow_one_download();
    webkit_web_view_load_uri(view(), url.c_str());
    // Read back because WebKit may report the address in a normalised form that differs from the
    // string passed in. The given string serves only when the view reports none.
    const char* shown = webkit_web_view_get_uri(view());
    requested_uri_ = shown ? shown : url;
}

Result<void> TabWebview::nav_action(TabAction action) {
    error_page_ = false;
    if (action != TabAction::Stop) allow_one_download();
    switch (action) {
    case TabAction::Back:
        // Leaves before provisional_ is set: with no history entry no load starts, and the flag
        // would describe a navigation that does not exist.
        if (!webkit_web_view_can_go_back(view())) break;
        provisional_ = true;
        webkit_web_view_go_back(view());
        break;
    case TabAction::Forward:
        if (!webkit_web_view_can_go_forward(view())) break;
        provisional_ = true;
        webkit_web_view_go_forward(view());
        break;
    case TabAction::Stop: webkit_web_view_stop_loading(view()); break;
    case TabAction::Reload:
    case TabAction::HardReload: {
        // After a crash of its process the view has forgotten its address.
        const char* uri = webkit_web_view_get_uri(view());
        // Going through load() also marks the load provisional and records the requested address.
        // With neither a current nor a last address the plain reload is called.
        if ((!uri || !*uri) && !last_uri_.empty()) {
            load(last_uri_);
        } else {
            webkit_web_view_reload(view());
        }
        break;
    }
    }
    return {};
}

Result<double> TabWebview::zoom_factor() { return webkit_web_view_get_zoom_level(view()); }

Result<void> TabWebview::set_zoom_factor(double factor) {
    // Also catches NaN and infinity, which a plain comparison with zero would not fully exclude.
    if (!std::isfinite(factor) || factor <= 0) return std::unexpected(AppError::invalid(fmt::format("zoom factor {}", factor)));
    webkit_web_view_set_zoom_level(view(), factor);
    return {};
}

Result<void> TabWebview::set_muted(bool muted) {
    webkit_web_view_set_is_muted(view(), muted);
    return {};
}

// WebKitGTK neither saves passwords nor fills forms: turning both off is what it
// already does, turning either on cannot be done.
Result<void> TabWebview::set_autofill(bool save_passwords, bool general_autofill) {
    if (save_passwords) return std::unexpected(unsupported("password saving"));
    if (general_autofill) return std::unexpected(unsupported("form autofill"));
    return {};
}

// Answers a few DevTools methods with WebKit calls. A refusal comes back as the returned error and
// leaves `done` unused; an accepted call passes `done` on for its reply.
Result<void> TabWebview::call_cdp(const std::string& method, const std::string& params_json, Done<std::string> done) {
    // Empty parameters count as an empty object. The last argument turns parse exceptions off, so
    // bad JSON gives a discarded value, and the next check refuses it along with arrays and plain
    // values.
    auto params = nlohmann::json::parse(params_json.empty() ? "{}" : params_json, nullptr, false);
    if (params.is_discarded() || !params.is_object()) {
        return std::unexpected(AppError::webview(fmt::format("{}: the parameters are not a JSON object", method)));
    }
    if (method == "Page.captureScreenshot") {
        std::string format = params.value("format", std::string("png"));
        if (format != "png" && format != "jpeg") return std::unexpected(unsupported(method + " format " + format));
        int quality = params.value("quality", 80);
        request_snapshot(view(), cancel_.get(), format == "jpeg", quality, std::move(done));
        return {};
    }
    if (method == "Page.reload") {
        if (params.value("ignoreCache", false)) {
            webkit_web_view_reload_bypass_cache(view());
        } else {
            webkit_web_view_reload(view());
        }
        // The reply is handed over once the reload has been asked for; it says nothing about how
        // the load ends.
        answer_later(cancel_.get(), std::move(done), Result<std::string>(std::string("{}")));
        return {};
    }
    if (method == "Emulation.setTimezoneOverride") {
        // The timezone belongs to the workspace's web context, set when it was built.
        std::string wanted = params.value("timezoneId", std::string());
        std::string has = engine_->timezone().value_or("");
        // This can only confirm what the engine already has: one built with Europe/Paris accepts
        // Europe/Paris and refuses Asia/Tokyo. An empty request matches an engine without a
        // timezone.
        if (wanted != has) return std::unexpected(unsupported(method + " on a live view"));
        answer_later(cancel_.get(), std::move(done), Result<std::string>(std::string("{}")));
        return {};
    }
    if (method == "Emulation.setLocaleOverride") {
        // The page's language comes from the tab's own script, set when it was built.
        std::string wanted = params.value("locale", std::string());
        if (wanted.empty()) return std::unexpected(unsupported(method));
        if (wanted != locale_) return std::unexpected(unsupported(method + " on a live view"));
        answer_later(cancel_.get(), std::move(done), Result<std::string>(std::string("{}")));
        return {};
    }
    if (method == "Emulation.setUserAgentOverride") {
        // The accepted languages are one setting of the whole process in WebKit.
        if (!params.value("acceptLanguage", std::string()).empty()) return std::unexpected(unsupported(method + " acceptLanguage"));
        std::string ua = params.value("userAgent", std::string());
        // A null agent puts WebKit's default back, so an empty userAgent undoes an earlier
        // override.
        webkit_settings_set_user_agent(settings_.get(), ua.empty() ? nullptr : ua.c_str());
        answer_later(cancel_.get(), std::move(done), Result<std::string>(std::string("{}")));
        return {};
    }
    return std::unexpected(unsupported(method));
}

Result<void> TabWebview::execute_script(const std::string& script, Done<std::string> done) {
    evaluate_to_json(view(), script, cancel_.get(), std::move(done));
    return {};
}

// No completion callback is given, so the script's result and its errors are not reported to the
// caller; execute_script is the variant that answers.
Result<void> TabWebview::run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        cancel_.get(), nullptr, nullptr);
    return {};
}

Result<void> TabWebview::watch_attached_targets(std::vector<CdpCommand>) {
    return std::unexpected(unsupported("Target.attachedToTarget"));
}

Result<void> TabWebview::call_cdp_for_session(const std::string&, const std::string& method, const std::string&,
                                              Done<std::string>) {
    return std::unexpected(unsupported(method));
}

Result<void> TabWebview::open_devtools() {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view());
    // The shell's command toggles: a second F12 closes the inspector it opened.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
    return {};
}

// The term selects the mode: a text starts a new search, an empty text ends the current one, and
// no term steps to the next or previous match.
Result<void> TabWebview::find(const std::optional<std::string>& term, bool forward) {
    WebKitFindController* fc = webkit_web_view_get_find_controller(view());
    if (term && term->empty()) return stop_find();
    constexpr guint options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (term) {
        find_term_ = *term;
        // WebKit reports matches later through signals, so the figures of the previous term are
        // cleared before the new search starts.
        find_count_ = 0;
        find_active_ = 0;
        find_step_ = 0;
        webkit_find_controller_search(fc, term->c_str(), options, G_MAXUINT);
        webkit_find_controller_count_matches(fc, term->c_str(), options, G_MAXUINT);
        return {};
    }
    if (find_term_.empty()) return {};
    // Set before the call: 1 stands for a step forward, -1 for a step back, and 0, set above, for
    // a fresh search.
    find_step_ = forward ? 1 : -1;
    if (forward) {
        webkit_find_controller_search_next(fc);
    } else {
        webkit_find_controller_search_previous(fc);
    }
    return {};
}

Result<void> TabWebview::stop_find() {
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view()));
    // With the term gone, a later step request does nothing until a new search starts.
    find_term_.clear();
    find_count_ = find_active_ = find_step_ = 0;
    return {};
}

Result<void> TabWebview::show_print_ui() {
    show_print_dialog(view(), host_.window);
    return {};
}

Result<void> TabWebview::show_save_as_ui() {
    show_save_dialog(view(), host_.window);
    return {};
}

// The extension calls are refused through the returned error alone; their callbacks are not used.
Result<void> TabWebview::list_extensions(Done<std::vector<std::string>>) {
    return std::unexpected(unsupported("browser extensions"));
}
Result<void> TabWebview::add_extension(const std::filesystem::path&, Done<std::string>) {
    return std::unexpected(unsupported("browser extensions"));
}
Result<void> TabWebview::remove_extension(const std::string&, Done<void>) {
    return std::unexpected(unsupported("browser extensions"));
}
Result<void> TabWebview::enable_extension(const std::string&, bool, Done<void>) {
    return std::unexpected(unsupported("browser extensions"));
}

Result<void> TabWebview::clear_browsing_data(Done<void> done) {
    // The session belongs to the engine, which the profile's tabs share, so this reaches beyond
    // the one tab.
    clear_website_data(engine_->session(), cancel_.get(), std::move(done));
    return {};
}

// WebKitGTK takes the page's colour scheme from the toolkit's dark-theme preference,
// one for the whole process.
Result<void> TabWebview::set_preferred_color_scheme(int code) {
    // Only code 1 asks for dark; other values turn the preference off. Being a toolkit setting, it
    // also affects the shell's own GTK widgets.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", code == 1 ? TRUE : FALSE, nullptr);
    return {};
}

Result<void> TabWebview::install_page_events(PageEventSink sink) {
    // The sink must be in place first, since the navigation events are built from it and the
    // buffered events are sent through it.
    sink_.emplace(std::move(sink));
    navigation_events_.emplace(*sink_, https_upgrade_);
    // The buffer is emptied before the replay and events go out in the order they came. With the
    // sink set, post() no longer adds to it.
    for (PageEventBody& body : std::exchange(early_, {})) post_page_event(*sink_, std::move(body));
    return {};
}

Result<void> TabWebview::install_context_menu(ContextMenuHandler handler) {
    menu_handler_ = std::move(handler);
    return {};
}

}  // namespace tarnix::platform::gtk
