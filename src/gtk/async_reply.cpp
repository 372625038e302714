/*
 * Wraps WebKit's asynchronous calls so that each ends in one `done` call, or in none once the
 * cancellable is cancelled. The caller's callback travels through the C interface as a heap
 * object, which the completion handler takes back into a unique_ptr and so frees on every path.
 * Handlers collect the engine's result first, then check for cancellation, then convert and
 * answer. The two dialogs at the end report to no callback; a failed page save is only logged.
 */
#include "gtk/async_reply.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include <nlohmann/json.hpp>

#include "gtk/gobject_ref.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {

namespace {

spdlog::logger& page_log() { return log::get("tarnix_browser::platform"); }

template <class T>
struct Pending {
    // Holds its own reference, so the cancelled state can still be read after the caller has let
    // go of the cancellable. It may be null, and then the answer is never dropped.
    GRef<GCancellable> cancel;
    Done<T> done;
    bool dropped() const { return cancel && g_cancellable_is_cancelled(cancel.get()); }
};

// The caller gets an owning raw pointer, to be passed as user data and deleted by whoever receives
// it.
template <class T>
Pending<T>* pending(GCancellable* cancel, Done<T> done) {
    return new Pending<T>{GRef<GCancellable>::share(cancel), std::move(done)};
}

// Takes ownership of `error` and frees it after copying the message. Null is accepted and gives
// the general text.
AppError engine_error(GError* error) {
    AppError e = AppError::webview(error && error->message ? error->message : "the engine failed");
    g_clear_error(&error);
    return e;
}

std::string base64(const guint8* data, gsize size) { return base64_encode(std::span(data, size)); }

}  // namespace

void answer_later(GCancellable* cancel, Done<std::string> done, Result<std::string> answer) {
    struct Later {
        std::unique_ptr<Pending<std::string>> p;
        Result<std::string> answer;
    };
    // The answer is known already, but `done` must not run inside the caller's turn, so both wait
    // in an idle source.
    auto* later = new Later{std::unique_ptr<Pending<std::string>>(pending(cancel, std::move(done))), std::move(answer)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* l = static_cast<Later*>(data);
            // Checked when the source runs, not when it is queued: a tab closed in between gets no
            // answer.
            if (!l->p->dropped()) l->p->done(std::move(l->answer));
            return G_SOURCE_REMOVE;
        },
        later, [](gpointer data) { delete static_cast<Later*>(data); });
}

void evaluate_to_json(WebKitWebView* view, const std::string& script, GCancellable* cancel, Done<std::string> done) {
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending<std::string>> p(static_cast<Pending<std::string>*>(data));
            GError* error = nullptr;
            // Finish is called even for a dropped request, because it hands over the value or the
            // error, which must be freed here.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (p->dropped()) {
                g_clear_error(&error);
                if (value) g_object_unref(value);
                return;
            }
            if (!value) {
                p->done(std::unexpected(engine_error(error)));
                return;
            }
            char* json = jsc_value_to_json(value, 0);
            // JSON has no form for undefined, so the conversion returns null and the text becomes
            // "null".
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            p->done(std::move(text));
        },
        pending(cancel, std::move(done)));
}

void request_snapshot(WebKitWebView* view, GCancellable* cancel, bool jpeg, int quality, Done<std::string> done) {
    // Adds the image settings to the pending answer, since the handler captures nothing and sees
    // only its user data.
    struct Shot : Pending<std::string> {
        bool jpeg;
        int quality;
    };
    auto* shot = new Shot{{GRef<GCancellable>::share(cancel), std::move(done)}, jpeg, quality};
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Shot> s(static_cast<Shot*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (s->dropped()) {
                g_clear_error(&error);
                if (texture) g_object_unref(texture);
                return;
            }
            if (!texture) {
                s->done(std::unexpected(engine_error(error)));
                return;
            }
            std::string data64;
            if (s->jpeg) {
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                GdkPixbuf* pixbuf = gdk_pixbuf_get_from_texture(texture);
                G_GNUC_END_IGNORE_DEPRECATIONS
                gchar* buffer = nullptr;
                gsize size = 0;
                // The JPEG writer takes its quality as text from "0" to "100"; a request for 150
                // is sent as "100".
                std::string q = std::to_string(std::clamp(s->quality, 0, 100));
                // The pixbuf may be null when the texture cannot be converted. Then, or when
                // saving fails, `data64` stays empty and the test further down reports it.
                if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", q.c_str(), nullptr)) {
                    data64 = base64(reinterpret_cast<const guint8*>(buffer), size);
                    g_free(buffer);
                }
                if (pixbuf) g_object_unref(pixbuf);
            } else {
                GBytes* png = gdk_texture_save_to_png_bytes(texture);
                gsize size = 0;
                // These bytes belong to `png`, so they are encoded before it is released.
                const auto* bytes = static_cast<const guint8*>(g_bytes_get_data(png, &size));
                data64 = base64(bytes, size);
                g_bytes_unref(png);
            }
            g_object_unref(texture);
            if (data64.empty()) {
                // A failed JPEG save has set `error`; a missing pixbuf has not, hence the fixed
                // message.
                s->done(std::unexpected(error ? engine_error(error) : AppError::webview("the snapshot could not be encoded")));
                return;
            }
            s->done(nlohmann::json({{"data", data64}}).dump());
        },
        shot);
}

void clear_website_data(WebKitNetworkSession* session, GCancellable* cancel, Done<void> done) {
    WebKitWebsiteDataManager* dm = webkit_network_session_get_website_data_manager(session);
    // A time span of 0 means data of any age, not only what changed recently.
    webkit_website_data_manager_clear(
        dm, WEBKIT_WEBSITE_DATA_ALL, 0, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending<void>> p(static_cast<Pending<void>*>(data));
            GError* error = nullptr;
            bool ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            if (p->dropped()) {
                g_clear_error(&error);
                return;
            }
            if (!ok) {
                p->done(std::unexpected(engine_error(error)));
                return;
            }
            p->done(Result<void>{});
        },
        pending(cancel, std::move(done)));
}

void show_print_dialog(WebKitWebView* view, GtkWindow* window) {
    struct Print {
        // The reference keeps the view alive until the idle source runs, even if its tab closes
        // first.
        GRef<WebKitWebView> view;
        GtkWindow* window;
    };
    // The dialog runs its own loop: never inside the caller's turn.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* p = static_cast<Print*>(data);
            WebKitPrintOperation* op = webkit_print_operation_new(p->view.get());
            webkit_print_operation_run_dialog(op, p->window);
            g_object_unref(op);
            return G_SOURCE_REMOVE;
        },
        new Print{GRef<WebKitWebView>::share(view), window}, [](gpointer data) { delete static_cast<Print*>(data); });
}

void show_save_dialog(WebKitWebView* view, GtkWindow* window) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Save page as", window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    std::string name = "page.mhtml";
    // An untitled page keeps the name "page.mhtml".
    if (const char* title = webkit_web_view_get_title(view); title && *title) {
        name.clear();
        // Path separators would point into another folder, so a title "a/b" is offered as
        // "a_b.mhtml". At most 100 bytes of the title are used.
        for (const char* c = title; *c && name.size() < 100; ++c) name += (*c == '/' || *c == '\\') ? '_' : *c;
        name += ".mhtml";
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    // The dialog holds a reference to the view, so the response handler still finds it if the tab
    // closes while the dialog is open.
    g_object_set_data_full(G_OBJECT(chooser), "view", g_object_ref(view), g_object_unref);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer) {
                         auto* v = WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(dialog), "view"));
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                             webkit_web_view_save_to_file(
                                 v, file, WEBKIT_SAVE_MODE_MHTML, nullptr,
                                 [](GObject* source, GAsyncResult* result, gpointer) {
                                     GError* error = nullptr;
                                     if (!webkit_web_view_save_to_file_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
                                         page_log().warn("saving the page failed: {}", error ? error->message : "");
                                         g_clear_error(&error);
                                     }
                                 },
                                 nullptr);
                             g_object_unref(file);
                         }
                         // The dialog was created with a reference that this function keeps for
                         // it; the response, accepted or cancelled, is where it is given up.
                         g_object_unref(dialog);
                     }),
                     nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace tarnix::platform::gtk
