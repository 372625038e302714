#pragma once
// One tab's content view on the stage: a WebKit view of its workspace's engine with
// its own user-content manager and settings. Window thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "gtk/gobject_ref.hpp"
#include "engine_shared/navigation_events.hpp"
#include "platform/platform.hpp"
#include "engine_shared/site_scripts.hpp"
#include "engine_shared/user_activation.hpp"

namespace tarnix::platform::gtk {

class WorkspaceEngine;
class ContentFilters;
class HeldPopups;

// What the tabs of one window share.
struct TabHost {
    GtkWidget* stage = nullptr;
    GtkWindow* window = nullptr;
    std::function<double()> scale;
    ContentFilters* filters = nullptr;  // the shields' compiled rule lists; outlives the tabs
    HeldPopups* popups = nullptr;  // the pop-up views waiting for their tab; none: pop-ups get none
};

class TabWebview final : public Webview {
public:
    // `engine` outlives the view. Starts loading `spec.url` when the filter admits it;
    // a pop-up of `opener` (related to it, on its engine) loads what WebKit gives it and
    // keeps its page events until they are installed.
    TabWebview(const TabHost& host, std::shared_ptr<WorkspaceEngine> engine, const WebviewSpec& spec,
               WebKitWebView* opener = nullptr);
    ~TabWebview() override;

    // A held pop-up becomes the tab of `spec` (its label, place and rules); a place it
    // cannot take fails the tab.
    [[nodiscard]] Result<void> adopt(const WebviewSpec& spec);
    const WorkspaceEngine* engine() const { return engine_.get(); }

    // The tab of a view built here, or null.
    static TabWebview* of(WebKitWebView* view);
    const std::optional<PageEventSink>& sink() const { return sink_; }
    // The folder the user chose for downloads, as it is now; empty for none.
    std::string downloads_folder() const { return downloads_folder_ ? downloads_folder_() : std::string{}; }
    WebKitWebView* view() const { return WEBKIT_WEB_VIEW(view_.get()); }
    // Whether a download the page starts now may go on, asked once per download: one
    // for each press in the page and each load the user asked for. A refused one is
    // logged and noticed over the page.
    bool admit_download();

    const std::string& label() const override { return label_; }
    [[nodiscard]] Result<void> set_visible(bool visible) override;
    [[nodiscard]] Result<void> set_bounds(const Rect& bounds) override;
    [[nodiscard]] Result<void> focus() override;
    [[nodiscard]] Result<void> focus_if_idle() override;
    [[nodiscard]] Result<void> navigate(const std::string& url) override;
    [[nodiscard]] Result<void> nav_action(TabAction action) override;
    [[nodiscard]] Result<double> zoom_factor() override;
    [[nodiscard]] Result<void> set_zoom_factor(double factor) override;
    [[nodiscard]] Result<void> set_muted(bool muted) override;
    [[nodiscard]] Result<void> set_autofill(bool save_passwords, bool general_autofill) override;
    [[nodiscard]] Result<void> call_cdp(const std::string& method, const std::string& params_json, Done<std::string> done) override;
    [[nodiscard]] Result<void> execute_script(const std::string& script, Done<std::string> done) override;
    [[nodiscard]] Result<void> watch_attached_targets(std::vector<CdpCommand> commands) override;
    [[nodiscard]] Result<void> run_script(const std::string& script) override;
    [[nodiscard]] Result<void> call_cdp_for_session(const std::string& session_id, const std::string& method,
                                                    const std::string& params_json, Done<std::string> done) override;
    [[nodiscard]] Result<void> open_devtools() override;
    [[nodiscard]] Result<void> find(const std::optional<std::string>& term, bool forward) override;
    [[nodiscard]] Result<void> stop_find() override;
    [[nodiscard]] Result<void> show_print_ui() override;
    [[nodiscard]] Result<void> show_save_as_ui() override;
    [[nodiscard]] Result<void> list_extensions(Done<std::vector<std::string>> done) override;
    [[nodiscard]] Result<void> add_extension(const std::filesystem::path& folder, Done<std::string> done) override;
    [[nodiscard]] Result<void> remove_extension(const std::string& extension_id, Done<void> done) override;
    [[nodiscard]] Result<void> enable_extension(const std::string& extension_id, bool on, Done<void> done) override;
    [[nodiscard]] Result<void> clear_browsing_data(Done<void> done) override;
    [[nodiscard]] Result<void> set_preferred_color_scheme(int code) override;
    [[nodiscard]] Result<void> install_page_events(PageEventSink sink) override;
    [[nodiscard]] Result<void> install_context_menu(ContextMenuHandler handler) override;
    [[nodiscard]] Result<void> place(const ContentPlacement& placement) override;
    [[nodiscard]] Result<void> apply_site_scripts(const std::string& address, bool drop_other_hosts) override;
    [[nodiscard]] Result<void> set_content_rules(const std::string& rules_json) override;

private:
    bool admits(std::string_view url) const;
    void load(const std::string& url);
    void post(PageEventBody body);
    void post_untitled_address();
    void allow_one_download();
    // A few seconds over the page, drawn by the stage.
    void show_notice(const std::string& text);
    void take_rules(const WebviewSpec& spec);
    // The view WebKit gets for a page's new window, held for the tab the event asks for; null for none.
    GtkWidget* hold_popup(page::OpenTab& open);
    void connect_events();
    void connect_selection_watch();
    // Shields (tab_shields.cpp).
    void start_content_rules(const std::string& rules_json, bool hold_loads);
    void put_site_scripts(const std::string& address, bool drop_other_hosts);

    // Signal handlers (tab_events.cpp, tab_context_menu.cpp).
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError*, gpointer);
    static void on_uri(GObject*, GParamSpec*, gpointer);
    static void on_title(GObject*, GParamSpec*, gpointer);
    static void on_pressed(GtkGestureClick*, int, double, double, gpointer);
    static void on_favicon(GObject*, GParamSpec*, gpointer);
    static void on_playing_audio(GObject*, GParamSpec*, gpointer);
    static void on_history(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer);
    static gboolean on_enter_fullscreen(WebKitWebView*, gpointer);
    static gboolean on_leave_fullscreen(WebKitWebView*, gpointer);
    static gboolean on_key(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer);
    static gboolean on_input(GtkEventControllerLegacy*, GdkEvent*, gpointer);
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer);
    static void on_found(WebKitFindController*, guint, gpointer);
    static void on_not_found(WebKitFindController*, gpointer);
    static void on_counted(WebKitFindController*, guint, gpointer);
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void on_close(WebKitWebView*, gpointer);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer);
    static void on_selection(WebKitUserContentManager*, JSCValue*, gpointer);

    TabHost host_;
    std::shared_ptr<WorkspaceEngine> engine_;
    std::string label_;
    std::function<bool(std::string_view)> filter_;
    std::function<bool(std::string_view)> popup_shield_;
    std::function<bool(std::string_view)> extension_popup_;
    std::function<std::string()> downloads_folder_;
    WebviewSpec spec_;  // what it was built with: its pop-ups get the same
    bool popup_ = false;  // built for a page's new window
    std::vector<PageEventBody> early_;  // a pop-up's events before its tab installs them
    GRef<WebKitUserContentManager> content_;
    GRef<WebKitSettings> settings_;
    GRef<GtkWidget> view_;
    GtkEventController* keys_ = nullptr;  // owned by the view
    GtkEventController* presses_seen_ = nullptr;  // owned by the view
    // A press of a button or key opens at most one pop-up: WebKit counts every
    // `window.open` of its handler as user-made.
    std::uint64_t presses_ = 0;
    std::uint64_t popup_press_ = 0;  // the press that opened the last pop-up
    std::uint64_t refused_press_ = UINT64_MAX;  // the last press whose extra pop-ups were reported
    GtkEventController* clicks_ = nullptr;  // owned by the view
    GRef<GCancellable> cancel_;  // cancelled when the tab closes: late answers are dropped
    Rect rect_;
    std::vector<Rect> holes_;
    std::optional<PageEventSink> sink_;
    std::function<bool(std::string_view)> https_upgrade_;
    std::optional<engine_shared::TabNavigationEvents> navigation_events_;  // once the page events are installed
    // The load the tab itself asked for, until WebKit asks to decide it: WebKit does not
    // say which frame a navigation is for, but this one is the page's own.
    std::string requested_uri_;
    ContextMenuHandler menu_handler_;
    std::string selection_;  // the page's selection at its last right-click
    std::string last_uri_;  // kept across a crash of the page's process
    bool load_failed_ = false;
    bool provisional_ = false;  // between a load's start and its commit the address is not the page's
    // WebKit loads its error page after a failed load: that load is not the page's.
    bool error_page_ = false;
    bool shows_error_page_ = false;  // the failing load gets one
    std::optional<std::pair<guint32, guint>> last_key_;  // WebKit hands unhandled keys back
    engine_shared::UserActivation activation_;  // the user's last click or key press in the page
    bool may_download_ = false;  // a press or a load of the user's not used by a download yet
    bool download_refused_ = false;  // since then; the refusals after the first make no notice
    // Find: WebKit tells the count, not which match is active; it is followed here.
    std::string find_term_;
    std::int32_t find_count_ = 0;
    std::int32_t find_active_ = 0;
    std::int32_t find_step_ = 0;  // +1 or -1 for the step waiting for its answer, 0 for a new search
    // Shields: the first page waits for its compiled rule list.
    std::filesystem::path rules_folder_;
    bool rules_pending_ = false;
    std::optional<std::string> deferred_url_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // compilations outlive a closed tab
    SiteScriptSource site_source_;
    std::string locale_;  // the page's language, from its script
    engine_shared::SiteScriptRegistry site_registry_;
    std::map<std::string, std::vector<WebKitUserScript*>> site_scripts_;  // by registration id; owned
};

}  // namespace tarnix::platform::gtk
