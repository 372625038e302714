/*
 * Drives GTK and WebKit from straight-line test code by turning the default main loop until
 * something asynchronous has happened. spin_until is the base: evaluate starts a script and waits
 * through it, and tests wait with it for a view to be loaded. page_table and test_window_spec
 * supply the assets and the window description an engine is opened with, while draw renders a
 * window off screen so that its pixels can be compared.
 */
#include "shell_support.hpp"

#include <filesystem>
#include <optional>

namespace tarnix::platform::gtk::testing {

// Checks the condition before the first turn and after each one, so one that already holds returns
// at once, even with a limit of zero. It may run inside another spin_until, since each call has
// its own tick.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // A tick keeps the blocking iteration from sleeping past the limit.
    guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < end) {
        g_main_context_iteration(nullptr, TRUE);
        held = done();
    }
    g_source_remove(tick);
    return held;
}

ShellAssets page_table(std::map<std::string, std::string> pages) {
    // The lambda owns the map, so the table outlives the caller's argument. Paths match exactly,
    // leading slash included.
    return [pages = std::move(pages)](std::string_view path) -> Result<config::ServedAsset> {
        auto it = pages.find(std::string(path));
        if (it == pages.end()) return std::unexpected(AppError::not_found("Asset"));
        config::ServedAsset a;
        a.path = it->first;
        a.body = it->second;
        a.mime_type = "text/html";
        a.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'unsafe-inline'";
        return a;
    };
}

WindowSpec test_window_spec(const std::string& page) {
    // Made on the first call and shared by later ones in the process; g_mkdtemp fills in the X's
    // in place.
    static std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnix-gtk-shell-XXXXXX").string();
        return std::filesystem::path(g_mkdtemp(pattern.data()));
    }();
    WindowSpec spec;
    spec.label = "main";
    spec.title = "Tarnix Browser";
    spec.page = page;
    spec.inner_size = {640, 480};
    spec.min_inner_size = {320, 240};
    spec.decorations = false;
    spec.dark_theme = true;
    spec.webview_data_folder = root / "shell";
    return spec;
}

std::string evaluate(WebKitWebView* view, const std::string& script) {
    struct Out {
        bool done = false;
        std::string text;
    } out;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* o = static_cast<Out*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) {
                char* text = jsc_value_to_string(value);
                o->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            // Set on failure too, so a script that throws ends the wait with empty text.
            o->done = true;
        },
        &out);
    spin_until([&] { return out.done; });
    return out.text;
}

bool loaded(WebKitWebView* view) {
    // A view that was never given a page is not loading either; the address tells the two apart.
    return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
}

}  // namespace tarnix::platform::gtk::testing

namespace tarnix::platform::gtk::testing {

Picture draw(GtkWindow* window) {
    Picture p;
    p.width = gtk_widget_get_width(GTK_WIDGET(window));
    p.height = gtk_widget_get_height(GTK_WIDGET(window));
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, p.width, p.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // Nothing to draw gives no node: the picture then has a size but no pixels, so look at pixels
    // before calling at().
    if (node == nullptr) return p;
    graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(p.width), float(p.height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &all);
    gsk_render_node_unref(node);
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    // Native-endian 32-bit ARGB words, one per pixel.
    gdk_texture_download(texture, reinterpret_cast<guchar*>(p.pixels.data()), static_cast<gsize>(p.width) * 4);
    g_object_unref(texture);
    return p;
}

}  // namespace tarnix::platform::gtk::testing
