/*
 * Answers view-source: loads with the main resource that a sibling tab already holds in memory.
 * serve takes the address after the prefix, source_of finds a loaded tab showing exactly that
 * address, and the bytes are read asynchronously. on_data then wraps them as a plain-text response
 * in the charset picked by charset_of. Each path finishes the request, with a response or through
 * fail.
 */
#include "gtk/page_source.hpp"

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "gtk/gobject_ref.hpp"
#include "gtk/tab_webview.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {

namespace {

constexpr const char* kScheme = "view-source";
// Must stay kScheme plus a colon, since serve strips it by length.
constexpr std::string_view kPrefix = "view-source:";

spdlog::logger& source_log() { return log::get("tarnix_browser::platform"); }

void fail(WebKitURISchemeRequest* request, const std::string& why) {
    source_log().debug("page source: {}", why);
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
}

// Another tab of the same workspace in the same window that shows `address`.
WebKitWebResource* source_of(WebKitWebView* asking, const std::string& address) {
    GtkWidget* stage = gtk_widget_get_parent(GTK_WIDGET(asking));
    if (!stage) return nullptr;
    WebKitWebContext* context = webkit_web_view_get_context(asking);
    for (GtkWidget* w = gtk_widget_get_first_child(stage); w; w = gtk_widget_get_next_sibling(w)) {
        if (w == GTK_WIDGET(asking) || !WEBKIT_IS_WEB_VIEW(w)) continue;
        auto* view = WEBKIT_WEB_VIEW(w);
        if (!TabWebview::of(view) || webkit_web_view_get_context(view) != context) continue;
        const char* uri = webkit_web_view_get_uri(view);
        if (!uri || address != uri || webkit_web_view_is_loading(view)) continue;
        if (WebKitWebResource* r = webkit_web_view_get_main_resource(view)) return r;
    }
    return nullptr;
}

// The page's own charset when it named a plain one, else UTF-8.
std::string charset_of(WebKitWebResource* resource) {
    std::string out = "utf-8";
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    GHashTable* params = nullptr;
    if (headers && soup_message_headers_get_content_type(headers, &params) && params) {
        const auto* cs = static_cast<const char*>(g_hash_table_lookup(params, "charset"));
        std::string_view v = cs ? cs : "";
        // The name goes into a Content-Type value, so it may hold only characters that cannot end
        // it or add a parameter: "iso-8859-1" passes, while a name with a semicolon or space falls
        // back to utf-8.
        bool plain = !v.empty() && v.size() < 40 && v.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.:") == std::string_view::npos;
        // Copied before the table is destroyed, because `v` points into it.
        if (plain) out = v;
    }
    if (params) g_hash_table_destroy(params);
    return out;
}

// Keeps the request alive between serve and on_data. The charset is settled up front, so on_data
// needs nothing more from the tab.
struct Pending {
    GRef<WebKitURISchemeRequest> request;
    std::string charset;
};

void on_data(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the Pending that serve allocated, so it is freed on the failure path too.
    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
    gsize length = 0;
    GError* error = nullptr;
    guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
    // Null without an error is treated as a failure as well, hence the fallback text.
    if (!bytes) {
        fail(p->request.get(), fmt::format("the page's data could not be read: {}", error ? error->message : "no data"));
        if (error) g_error_free(error);
        return;
    }
    // Takes ownership of `bytes`. Body, stream and response then each hold the one before, so the
    // local references can be dropped straight away.
    GBytes* body = g_bytes_new_take(bytes, length);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    g_object_unref(stream);
    // Plain text: the markup is shown, never parsed, and no script of the page runs.
    std::string type = fmt::format("text/plain; charset={}", p->charset);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_request_finish_with_response(p->request.get(), response);
    g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    // An address without the prefix becomes empty and is refused below, as is a request that no
    // view made.
    std::string address = uri.starts_with(kPrefix) ? uri.substr(kPrefix.size()) : std::string{};
    WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request);
    if (address.empty() || !asking) return fail(request, "no page address");
    WebKitWebResource* resource = source_of(asking, address);
    if (!resource) return fail(request, fmt::format("{} is not open in this workspace", address));
    auto* p = new Pending{GRef<WebKitURISchemeRequest>::share(request), charset_of(resource)};
    webkit_web_resource_get_data(resource, nullptr, on_data, p);
}

}  // namespace

void register_page_source_scheme(WebKitWebContext* context) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A page cannot frame or fetch another tab's source.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kScheme);
    // Covers the other direction: a source page cannot reach pages of other schemes.
    webkit_security_manager_register_uri_scheme_as_no_access(security, kScheme);
    webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
}

}  // namespace tarnix::platform::gtk
