/*
 * Creates the web view that shows the program's own page and links that page to native code.
 * shell_view_new sets up a context whose app scheme is answered by serve from the given assets,
 * then connects the message, policy, permission and menu handlers before loading the page. Page
 * messages go through on_message to the handler, and the answer returns to the window thread
 * inside a PendingReply. Events travel the other way through emit_to_page. Replies and requests
 * are tied to the engine, so they are finished on the window thread.
 */
#include "gtk/shell_view.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gtk/renderer_choice.hpp"
#include "platform/ipc.hpp"
#include "util/log.hpp"
#include "util/startup_mark.hpp"

namespace tarnix::platform::gtk {

namespace {

spdlog::logger& logger() { return log::get("tarnix_browser::platform"); }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The program's own pages, and the documents a page of them makes for itself.
bool is_own_address(std::string_view uri) {
    if (starts_with(uri, "blob:")) uri.remove_prefix(5);
    return is_app_page(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s was not found", path);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const ShellAssets*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Done before the address check because the not-found text prints `path` on both failure
    // branches.
    if (path == nullptr || *path == '\0') path = "/";
    // One host only: the origin the page and its policy name.
    if (uri == nullptr || !is_app_page(uri)) {
        finish_not_found(request, path);
        return;
    }
    Result<config::ServedAsset> asset = assets(path);
    if (!asset) {
        finish_not_found(request, path);
        return;
    }
    // The body moves to the heap and GBytes points into it without copying; the string is deleted
    // when the last reader lets go. Only the asset's other fields may be read after this.
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (asset->content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
    // The response takes over `headers`, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// One message's way back to the page. Answered on the window thread; one that is
// dropped unanswered there tells the page so instead of leaving it with nothing.
class PendingReply {
public:
    // Takes its own references, because the engine's reply and context are only lent for the
    // signal call. answer() gives both back.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, util::WindowThread& thread)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))), thread_(thread) {}
    ~PendingReply() {
        if (reply_ == nullptr) return;
        // Off the window thread the loop has ended: nothing may touch the engine any more.
        if (!thread_.on_window_thread()) return;
        answer(std::unexpected(AppError::webview("The native side did not answer.")));
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // The first answer counts and later ones do nothing, since reply_ is null afterwards. This is
    // also what lets the destructor tell an answered message from a dropped one.
    void answer(const Result<std::string>& result) {
        if (reply_ == nullptr) return;
        std::string text = reply_envelope(result);
        JSCValue* value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
        reply_ = nullptr;
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    util::WindowThread& thread_;
};

// Carries a pending reply in the IPC reply; dropped unanswered on another thread,
// it lets go of the reply on the window thread, where the page is told.
struct ReplyHolder {
    std::shared_ptr<PendingReply> pending;
    util::WindowThread* thread;
    ReplyHolder(std::shared_ptr<PendingReply> p, util::WindowThread* t) : pending(std::move(p)), thread(t) {}
    ReplyHolder(ReplyHolder&&) = default;
    ReplyHolder& operator=(ReplyHolder&&) = default;
    ~ReplyHolder() {
        // The posted function does nothing itself; it carries the reference to the window thread,
        // where destroying it runs ~PendingReply and sends the error. A holder that was moved from
        // or already answered has a null pointer and posts nothing.
        if (pending && !thread->on_window_thread()) thread->post([p = std::move(pending)] {});
    }
};

struct Messages {
    ShellMessages handler;
    util::WindowThread* thread = nullptr;
    // GObject sets this to null when the view goes, so on_message can outlive it.
    WebKitWebView* view = nullptr;  // weak
};

// For messages turned down before a PendingReply exists; the reply is used within the signal call,
// so no reference is taken.
void answer_now(WebKitScriptMessageReply* reply, JSCValue* message, const Result<std::string>& result) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), reply_envelope(result).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* messages = static_cast<Messages*>(data);
    // The page's address goes with the message: admission decides on it.
    const char* shown = messages->view ? webkit_web_view_get_uri(messages->view) : nullptr;
    std::string page_url = shown ? shown : "";
    if (!jsc_value_is_string(message)) {
        answer_now(reply, message, std::unexpected(AppError::invalid("The message could not be read.")));
        return TRUE;
    }
    char* text = jsc_value_to_string(message);
    std::string body = text ? text : "";
    g_free(text);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), *messages->thread);
    messages->handler(std::move(page_url), std::move(body),
                      [holder = ReplyHolder{std::move(pending), messages->thread}](Result<std::string> result) mutable {
                          // The handler may answer from any thread; posting brings the result to
                          // the window thread, the only place where the reply may be used. If the
                          // handler drops the callback uncalled, ReplyHolder sees to the answer.
                          holder.thread->post([pending = std::move(holder.pending), result = std::move(result)] {
                              pending->answer(result);
                          });
                      });
    // TRUE tells the engine that the reply is taken care of, even though it may come later.
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Other decisions, such as those about responses, keep the default handling. The cast below is
    // valid only for these two types.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view address = uri ? uri : "";
    // A new window is refused even for the program's own address; only navigation within the view
    // passes.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_address(address)) return FALSE;
    logger().warn("the shell page may not open {}", address);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Clipboard access is the one permission granted; other requests are denied without asking the
// user.
gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

void on_shell_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) startup::mark("shell page loaded");
}

void on_shell_mapped(GtkWidget*, gpointer) { startup::mark("shell view mapped"); }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer) {
    bool shows = trim_shell_menu(menu, webkit_hit_test_result_context_is_editable(hit),
                                 webkit_hit_test_result_context_is_selection(hit));
    // The signal's meaning is reversed: TRUE suppresses the menu, FALSE lets the trimmed one
    // appear.
    return shows ? FALSE : TRUE;
}

bool is_editing_item(WebKitContextMenuItem* item) {
    // An item that opens a submenu is never kept, whatever its action.
    if (webkit_context_menu_item_get_submenu(item) != nullptr) return false;
    switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return true;
    default:
        return false;
    }
}

WebKitNetworkSession* shell_session(const std::filesystem::path& folder) {
    std::string data = folder.string();
    std::string cache = (folder / "cache").string();
    WebKitNetworkSession* session = webkit_network_session_new(data.c_str(), cache.c_str());
    // Cookies are kept in memory unless a storage file is named, so the data folder alone would
    // not preserve them.
    std::string cookies = (folder / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return session;
}

void on_emitted(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the copy of the event name that emit_to_page allocated for the log lines below.
    std::unique_ptr<std::string> event(static_cast<std::string*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    if (error == nullptr) return;
    // Until the page has loaded its entry is not there; later it should be.
    if (webkit_web_view_is_loading(WEBKIT_WEB_VIEW(source))) {
        logger().debug("event {} arrived before the shell page: {}", *event, error->message);
    } else {
        logger().warn("event {} did not reach the shell page: {}", *event, error->message);
    }
    g_error_free(error);
}

}  // namespace

// A success value must already be JSON text, because it is spliced in unquoted: 5 gives
// {"ok":true,"value":5}. Only the error branch builds and escapes its text.
std::string reply_envelope(const Result<std::string>& answer) {
    if (answer) return "{\"ok\":true,\"value\":" + *answer + "}";
    nlohmann::ordered_json e = {{"ok", false}, {"error", answer.error().display()}};
    return e.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Edits the menu in place and tells whether anything is left to show. Cut, separator, Reload,
// separator, Copy becomes Cut, separator, Copy: the second separator goes because nothing was kept
// since the first.
bool trim_shell_menu(WebKitContextMenu* menu, bool editable, bool selection) {
    if (!editable && !selection) return false;
    bool after_separator = true;  // nothing kept yet counts as a separator
    guint i = 0;
    while (i < webkit_context_menu_get_n_items(menu)) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        bool keep = false;
        if (webkit_context_menu_item_is_separator(item)) {
            keep = !after_separator;
            if (keep) after_separator = true;
        } else if (is_editing_item(item)) {
            keep = true;
            after_separator = false;
        }
        if (keep) {
            // The index advances only past a kept item; removing one moves the next into the same
            // position, which is also why the count is read anew each round.
            ++i;
        } else {
            webkit_context_menu_remove(menu, item);
        }
    }
    return webkit_context_menu_get_n_items(menu) > 0;
}

void emit_to_page(WebKitWebView* view, const std::string& event, const std::string& payload_json) {
    // g_variant_new_string accepts only valid UTF-8, so other text is logged and dropped before it
    // gets there.
    if (!g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr) ||
        !g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr)) {
        logger().warn("event {} was not sent: its text is not UTF-8", event);
        return;
    }
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // Name and payload arrive as arguments of the script, not as part of its text, so no content
    // of theirs can run as code. The payload reaches the page as a string of JSON.
    webkit_web_view_call_async_javascript_function(view, "window.__tbEmit(name, payload);", -1,
                                                   g_variant_builder_end(&args), nullptr, nullptr, nullptr, on_emitted,
                                                   new std::string(event));
}

// The caller gets an owned reference and must release it, as MainWindow::teardown does.
WebKitWebView* shell_view_new(const ShellViewSpec& spec) {
    WebKitWebContext* context = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    // The context keeps its own copy of the assets and deletes it with the registration, so `spec`
    // need not outlive this call.
    webkit_web_context_register_uri_scheme(
        context, kAppScheme, serve, new ShellAssets(spec.assets),
        [](gpointer p) { delete static_cast<ShellAssets*>(p); });

    WebKitNetworkSession* session = shell_session(spec.data_folder);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    // No inspector and its keys; no page-driven windows.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // On software GL, compositing loads llvmpipe into the shell's web process and keeps
    // about 110 MiB there; uncomposited, the CPU paints the page instead. Backdrop filters
    // then draw nothing: the panels using them are near opaque, and the frozen picture's
    // blur is an ordinary filter.
    if (gl_is_software())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // A new widget's reference is floating; sinking it makes it the caller's. The view holds the
    // context, session and settings itself, so the local references can go right after.
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                                "network-session", session, "user-content-manager",
                                                                content, "settings", settings, nullptr)));
    g_object_unref(settings);
    g_object_unref(session);
    g_object_unref(context);

    auto* messages = new Messages{spec.messages, spec.window_thread, view};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&messages->view));
    // Connected before the handler is registered, as the engine asks.
    g_signal_connect_data(
        content, fmt::format("script-message-with-reply-received::{}", kMessageHandler).c_str(), G_CALLBACK(on_message),
        messages,
        [](gpointer p, GClosure*) {
            auto* m = static_cast<Messages*>(p);
            // If the view is still alive, its weak pointer would later write into the deleted
            // Messages, so it is removed first.
            if (m->view) g_object_remove_weak_pointer(G_OBJECT(m->view), reinterpret_cast<gpointer*>(&m->view));
            delete m;
        },
        GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
    g_object_unref(content);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_shell_load_changed), nullptr);
    g_signal_connect(view, "map", G_CALLBACK(on_shell_mapped), nullptr);

    // Loaded last, so that the first navigation already meets the policy handler and the page
    // finds its message handler registered.
    webkit_web_view_load_uri(view, app_page_url(spec.page).c_str());
    return view;
}

}  // namespace tarnix::platform::gtk
