// The page's event sources: WebKit signals turned into page events. Each handler only
// reads what it needs and posts; nothing here waits.
#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "gtk/held_popups.hpp"
#include "gtk/stage.hpp"
#include "gtk/tab_keys.hpp"
#include "gtk/tab_webview.hpp"
#include "engine_shared/new_window.hpp"
#include "util/base64.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/startup_mark.hpp"

namespace tarnix::platform::gtk {

namespace {

spdlog::logger& events_log() { return log::get("tarnix_browser::platform"); }

constexpr std::size_t kMaxFaviconBytes = 131072;
constexpr unsigned kNoticeMs = 4000;  // how long a notice over the page stays

TabWebview& self_of(gpointer data) { return *static_cast<TabWebview*>(data); }

// The host a notice names, or `fallback` for an address without one.
std::string notice_host(WebKitWebView* view, const char* fallback) {
    const char* uri = webkit_web_view_get_uri(view);
    std::string host = engine_shared::address_host(uri ? uri : "");
    return host.empty() ? fallback : host;
}

std::string_view before_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

std::string request_uri(WebKitNavigationAction* nav) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    return uri ? uri : "";
}

// A background tab only for a click with Ctrl held and Shift not.
bool opens_in_background(WebKitNavigationAction* nav) {
    guint mods = webkit_navigation_action_get_modifiers(nav);
    return webkit_navigation_action_is_user_gesture(nav) && (mods & GDK_CONTROL_MASK) && !(mods & GDK_SHIFT_MASK);
}

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) return false;
    char* disposition = nullptr;
    bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) && disposition &&
                      g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

std::string favicon_data_url(GdkTexture* texture) {
    if (!texture) return "";
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    gsize size = 0;
    const auto* data = static_cast<const guint8*>(g_bytes_get_data(png, &size));
    std::string url;
    if (size > 0 && size <= kMaxFaviconBytes) {
        url = "data:image/png;base64," + base64_encode(std::span(data, size));
    }
    g_bytes_unref(png);
    return url;
}

}  // namespace

void TabWebview::connect_events() {
    GObject* v = G_OBJECT(view_.get());
    g_signal_connect(v, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(v, "create", G_CALLBACK(on_create), this);
    g_signal_connect(v, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(v, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(v, "notify::uri", G_CALLBACK(on_uri), this);
    g_signal_connect(v, "notify::title", G_CALLBACK(on_title), this);
    g_signal_connect(v, "notify::favicon", G_CALLBACK(on_favicon), this);
    g_signal_connect(v, "notify::is-playing-audio", G_CALLBACK(on_playing_audio), this);
    g_signal_connect(v, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
    g_signal_connect(v, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
    g_signal_connect(v, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(v, "close", G_CALLBACK(on_close), this);
    g_signal_connect(v, "print", G_CALLBACK(on_print), this);
    g_signal_connect(v, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view()), "changed", G_CALLBACK(on_history), this);
    WebKitFindController* fc = webkit_web_view_get_find_controller(view());
    g_signal_connect(fc, "found-text", G_CALLBACK(on_found), this);
    g_signal_connect(fc, "failed-to-find-text", G_CALLBACK(on_not_found), this);
    g_signal_connect(fc, "counted-matches", G_CALLBACK(on_counted), this);
    // Before the page sees the key, so that the shell's shortcuts work in every tab.
    keys_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
    g_signal_connect(keys_, "key-pressed", G_CALLBACK(on_key), this);
    gtk_widget_add_controller(view_.get(), keys_);
    presses_seen_ = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(presses_seen_, GTK_PHASE_CAPTURE);
    g_signal_connect(presses_seen_, "event", G_CALLBACK(on_input), this);
    gtk_widget_add_controller(view_.get(), presses_seen_);
    // Seen before the page and never claimed: the page gets every click as well.
    clicks_ = GTK_EVENT_CONTROLLER(gtk_gesture_click_new());
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(clicks_), 0);
    gtk_event_controller_set_propagation_phase(clicks_, GTK_PHASE_CAPTURE);
    g_signal_connect(clicks_, "pressed", G_CALLBACK(on_pressed), this);
    gtk_widget_add_controller(view_.get(), clicks_);
    connect_selection_watch();
}

gboolean TabWebview::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
    TabWebview& self = self_of(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction* nav =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string uri = request_uri(nav);
        if (!self.admits(uri)) {
            events_log().debug("{}: refused navigation", self.label_);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;  // `create` decides
        // A middle click or a Ctrl click on a link opens a tab instead.
        bool link = webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        guint button = webkit_navigation_action_get_mouse_button(nav);
        guint mods = webkit_navigation_action_get_modifiers(nav);
        if (link && (button == 2 || (mods & GDK_CONTROL_MASK))) {
            self.post(page::OpenTab{uri, opens_in_background(nav)});
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // The HTTPS upgrade of the tab's own loads: cancelled for the https address,
        // which comes back here. The other http navigations (links and redirects in
        // any frame) and sub-resources go to the rule list's upgrade, which reports nothing.
        if (!self.requested_uri_.empty() && !webkit_navigation_action_is_redirect(nav) &&
            before_fragment(uri) == before_fragment(self.requested_uri_)) {
            std::string requested = std::exchange(self.requested_uri_, std::string());
            if (auto target = self.navigation_events_ ? self.navigation_events_->upgraded(requested) : std::nullopt) {
                events_log().debug("{}: upgraded to https", self.label_);
                webkit_policy_decision_ignore(decision);
                self.load(*target);
                return TRUE;
            }
        }
        // The scripts of the address being loaded, before its document exists: the
        // view still shows the page it leaves until the load commits. A frame's
        // navigation registers its host's scripts too; they guard themselves to the
        // top page's host and do nothing there.
        self.put_site_scripts(uri, false);
        return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(rd)) return FALSE;
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
        if (!webkit_response_policy_decision_is_mime_type_supported(rd) || is_attachment(response)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

GtkWidget* TabWebview::on_create(WebKitWebView*, WebKitNavigationAction* nav, gpointer data) {
    TabWebview& self = self_of(data);
    guint mods = webkit_navigation_action_get_modifiers(nav);
    const char* opener = webkit_web_view_get_uri(self.view());
    // A press already spent on a pop-up (or none seen) is no gesture for the next one.
    bool gesture = webkit_navigation_action_is_user_gesture(nav) && self.presses_ != self.popup_press_;
    engine_shared::NewWindowRequest request{request_uri(nav), gesture, (mods & GDK_CONTROL_MASK) && !(mods & GDK_SHIFT_MASK),
                             opener ? opener : ""};
    // The new page opens as a tab of the workspace, or not at all; WebKit opens no window itself.
    auto event = engine_shared::decide_new_window(request, self.filter_, self.popup_shield_, self.extension_popup_);
    if (!event) return nullptr;
    GtkWidget* popup = nullptr;
    if (auto* open = std::get_if<page::OpenTab>(&*event)) {
        if (gesture) self.popup_press_ = self.presses_;
        popup = self.hold_popup(*open);
    }
    // One notice for the pop-ups a press asked for beyond the first.
    if (std::holds_alternative<page::PopupBlocked>(*event) && webkit_navigation_action_is_user_gesture(nav)) {
        if (self.refused_press_ == self.presses_) return nullptr;
        self.refused_press_ = self.presses_;
    }
    self.post(std::move(*event));
    return popup;
}

// The page gets its window (`window.open` answers it, `opener` is set in it): a view
// related to this one, with the workspace's rules, that its tab takes over. WebKit
// loads the address in it.
GtkWidget* TabWebview::hold_popup(page::OpenTab& open) {
    if (!host_.popups || !sink_) return nullptr;
    if (host_.popups->full()) {
        events_log().info("{}: too many pop-ups wait for their tab; this one opens without its opener", label_);
        return nullptr;
    }
    WebviewSpec spec = spec_;
    spec.label = label_ + "-popup";
    auto made = std::make_unique<TabWebview>(host_, engine_, spec, view());
    GtkWidget* widget = made->view_.get();
    open.popup = host_.popups->hold(std::move(made));
    return widget;
}

// `window.close()` where WebKit lets the page close its window (one a script opened).
void TabWebview::on_close(WebKitWebView*, gpointer data) { self_of(data).post(page::CloseRequested{}); }

// Every press of a button, key or touch: it may open one pop-up and one print dialog.
gboolean TabWebview::on_input(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
        TabWebview& self = self_of(data);
        ++self.presses_;
        self.activation_.note_input(clock::steady_ms());
        self.allow_one_download();
    }
    return FALSE;
}

// As browsers do, a page gets one download without asking (a "your download starts
// shortly" page) and one more for each click or key press of the user's in it; a
// timer cannot fill the downloads folder.
void TabWebview::allow_one_download() {
    may_download_ = true;
    download_refused_ = false;
}

bool TabWebview::admit_download() {
    if (std::exchange(may_download_, false)) return true;
    if (std::exchange(download_refused_, true)) return false;
    events_log().info("{}: a download the page started without the user's press was cancelled", label_);
    show_notice(fmt::format("Download blocked: {} started it without a click.", notice_host(view(), "the page")));
    return false;
}

void TabWebview::show_notice(const std::string& text) {
    if (host_.stage) stage_show_notice(host_.stage, view_.get(), text, kNoticeMs);
}

void TabWebview::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    TabWebview& self = self_of(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        self.load_failed_ = false;
        self.provisional_ = true;
        if (!self.error_page_) self.post(page::LoadStarted{});
        break;
    case WEBKIT_LOAD_REDIRECTED:
        if (!self.error_page_) self.post(page::LoadStarted{});
        break;
    case WEBKIT_LOAD_COMMITTED: {
        self.provisional_ = false;
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && *uri) {
            self.last_uri_ = uri;
            self.site_registry_.set_current(engine_shared::address_host(uri));
            self.post(page::Url{uri, false});
        }
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        startup::mark("tab loaded");
        self.provisional_ = false;
        if (self.error_page_) {
            self.error_page_ = false;
            break;
        }
        // A document without a title is known by its address, as the tab's title.
        if (!self.load_failed_) self.post_untitled_address();
        self.post(page::LoadFinished{!self.load_failed_});
        // Its error page follows.
        if (self.load_failed_ && self.shows_error_page_) self.error_page_ = true;
        self.shows_error_page_ = false;
        break;
    }
}

gboolean TabWebview::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError* error,
                                    gpointer data) {
    TabWebview& self = self_of(data);
    self.load_failed_ = true;
    // A cancelled load (a new one replaced it) gets no error page; others get WebKit's.
    bool quiet = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                 g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    self.shows_error_page_ = !quiet;
    // The error page changes no title: without this the tab, its history entry and the
    // recent sites would keep the previous page's.
    if (!quiet && failing_uri && *failing_uri) self.post(page::Title{failing_uri});
    return quiet;
}

// A load reports its address when it commits; changes after that are within the
// document (history.pushState, fragments).
void TabWebview::on_uri(GObject*, GParamSpec*, gpointer data) {
    TabWebview& self = self_of(data);
    const char* uri = webkit_web_view_get_uri(self.view());
    if (!uri || !*uri || self.provisional_) return;
    if (self.last_uri_ == uri) return;
    self.last_uri_ = uri;
    self.post(page::Url{uri, true});
}

void TabWebview::on_title(GObject*, GParamSpec*, gpointer data) {
    TabWebview& self = self_of(data);
    const char* title = webkit_web_view_get_title(self.view());
    if (title && *title) {
        self.post(page::Title{title});
    } else {
        // Cleared by a new document without one, or by the error page of a failed load.
        self.post_untitled_address();
    }
}

void TabWebview::post_untitled_address() {
    const char* title = webkit_web_view_get_title(view());
    const char* uri = webkit_web_view_get_uri(view());
    if ((!title || !*title) && uri && *uri) post(page::Title{uri});
}

void TabWebview::on_pressed(GtkGestureClick*, int, double, double, gpointer data) {
    self_of(data).post(page::Clicked{});
}

void TabWebview::on_playing_audio(GObject*, GParamSpec*, gpointer data) {
    TabWebview& self = self_of(data);
    self.post(page::Audio{webkit_web_view_is_playing_audio(self.view()) != FALSE});
}

void TabWebview::on_favicon(GObject*, GParamSpec*, gpointer data) {
    TabWebview& self = self_of(data);
    self.post(page::Favicon{favicon_data_url(webkit_web_view_get_favicon(self.view()))});
}

void TabWebview::on_history(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
    TabWebview& self = self_of(data);
    self.post(page::History{static_cast<bool>(webkit_web_view_can_go_back(self.view())),
                            static_cast<bool>(webkit_web_view_can_go_forward(self.view()))});
}

// The shell page is covered while the page fills the window: the notice saying how
// to leave is drawn over the page, or a page could pose as the browser's own bar.
gboolean TabWebview::on_enter_fullscreen(WebKitWebView*, gpointer data) {
    TabWebview& self = self_of(data);
    self.post(page::FullScreen{true});
    self.show_notice(fmt::format("{} is full screen. Press Esc to exit.", notice_host(self.view(), "This page")));
    return FALSE;
}

gboolean TabWebview::on_leave_fullscreen(WebKitWebView*, gpointer data) {
    TabWebview& self = self_of(data);
    self.post(page::FullScreen{false});
    if (self.host_.stage) stage_hide_notice(self.host_.stage, self.view_.get());
    return FALSE;
}

// `window.print()`: WebKit's dialog only on the user's click or key press, once per
// input; otherwise a page could reopen it after every Cancel. The program's own
// print command opens its dialog directly and is not asked here.
gboolean TabWebview::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
    TabWebview& self = self_of(data);
    if (self.activation_.consume(clock::steady_ms())) return FALSE;
    events_log().debug("{}: print without a user gesture refused", self.label_);
    return TRUE;
}

gboolean TabWebview::on_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state,
                            gpointer data) {
    TabWebview& self = self_of(data);
    auto combo = shell_key(keyval, state);
    if (!combo) return FALSE;
    bool to_page = combo->key == "Escape";  // the page sees Escape as well
    // Keys the page leaves unhandled come back from WebKit: the same press again.
    std::pair<guint32, guint> press{gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller)), keyval};
    if (self.last_key_ == press) return !to_page;
    self.last_key_ = press;
    self.post(page::Key{std::move(*combo)});
    return !to_page;
}

// WebKit tells how many matches there are but not which one is active: the index is
// followed here, one step per next or previous.
void TabWebview::on_found(WebKitFindController*, guint count, gpointer data) {
    TabWebview& self = self_of(data);
    auto n = static_cast<std::int32_t>(std::min<guint>(count, INT32_MAX));
    if (n > 0 && self.find_count_ == 0) self.find_count_ = n;
    std::int32_t total = std::max(self.find_count_, 1);
    if (self.find_step_ == 0) {
        self.find_active_ = 1;
    } else {
        self.find_active_ = ((self.find_active_ - 1 + self.find_step_) % total + total) % total + 1;
    }
    self.find_step_ = 0;
    self.post(page::Find{self.find_active_, self.find_count_});
}

void TabWebview::on_not_found(WebKitFindController*, gpointer data) {
    TabWebview& self = self_of(data);
    self.find_active_ = 0;
    self.find_count_ = 0;
    self.find_step_ = 0;
    self.post(page::Find{0, 0});
}

void TabWebview::on_counted(WebKitFindController*, guint count, gpointer data) {
    TabWebview& self = self_of(data);
    auto n = static_cast<std::int32_t>(std::min<guint>(count, INT32_MAX));
    if (n == self.find_count_) return;
    self.find_count_ = n;
    if (self.find_active_ > n) self.find_active_ = n;
    self.post(page::Find{self.find_active_, self.find_count_});
}

// The view forgets its address with its process; the page stays where it was, its
// load (if one ran) ends as failed, and a reload brings it back.
void TabWebview::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    TabWebview& self = self_of(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    events_log().warn("{}: the page's process {}", self.label_,
                      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed");
    self.post(page::LoadFinished{false});
}

}  // namespace tarnix::platform::gtk
