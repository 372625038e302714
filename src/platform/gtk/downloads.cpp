/*
 * Follows each WebKit download from start to end and reports it to the page it came from. A
 * heap-allocated entry per download is the user data of its signal handlers, so handlers must be
 * disconnected before their entry is destroyed. The normal path is start, choice of destination,
 * progress, then failure or finish, and both endings meet in one function that decides what is
 * posted and whether the entry stays. Cancelling a running download only asks WebKit; the entry is
 * settled when the failure signal arrives.
 */
#include "platform/gtk/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "platform/gtk/gobject_ref.hpp"
#include "util/ids.hpp"
#include "util/log.hpp"
#include "util/safe_path.hpp"

namespace tarnix::platform::gtk {

namespace {

spdlog::logger& download_log() { return log::get("tarnix_browser::platform"); }

bool taken(const std::filesystem::path& p) {
    // Unreadable metadata counts as nothing there.
    std::error_code ec;
    // `symlink_status` does not follow links, so a dangling link also counts as taken.
    auto type = std::filesystem::symlink_status(p, ec).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// Makes the file so that no second download picks the same name before WebKit writes.
bool reserve(const std::filesystem::path& p) {
    // O_EXCL makes check and creation one step: if the name appeared after `taken` looked, this
    // fails and the caller tries again.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::int64_t expected_size(WebKitDownload* d) {
    // There may be no response yet; 0 then stands for an unknown size, as it does for a missing
    // content length.
    WebKitURIResponse* r = webkit_download_get_response(d);
    return r ? static_cast<std::int64_t>(webkit_uri_response_get_content_length(r)) : 0;
}

}  // namespace

std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name) {
    std::string file = util::is_safe_path_component(name) ? name : "download";
    std::string stem = file, ext;
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar (1).gz". A leading dot does
    // not start an extension, so ".profile" becomes ".profile (1)".
    if (auto dot = file.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = file.substr(0, dot);
        ext = file.substr(dot);
    }
    std::filesystem::path candidate = folder / file;
    // The result is only a free name at this moment; the caller still has to reserve it.
    for (unsigned n = 1; taken(candidate); ++n) candidate = folder / fmt::format("{} ({}){}", stem, n, ext);
    return candidate;
}

struct DownloadRegistry::Entry {
    DownloadRegistry* registry = nullptr;
    std::string id;
    GRef<WebKitDownload> download;
    // Empty when the download has no web view; its events are then dropped in `post`, while the
    // file is still saved.
    std::optional<PageEventSink> sink;
    std::string path;
    bool started = false;  // `Started` was posted
    bool ended = false;    // failed or finished
    bool failed = false;
};

DownloadRegistry::DownloadRegistry(SinkOf sink_of) : sink_of_(std::move(sink_of)) {}

DownloadRegistry::~DownloadRegistry() {
    // The downloads may outlive the registry, and their handlers would then be called with freed
    // entries.
    for (auto& [_, e] : entries_) g_signal_handlers_disconnect_by_data(e->download.get(), e.get());
}

void DownloadRegistry::set_folder(std::filesystem::path folder) { folder_ = std::move(folder); }

std::filesystem::path DownloadRegistry::folder() const {
    if (!folder_.empty()) return folder_;
    // GLib returns null when no download directory is configured, which leads to the fallback
    // below.
    if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return d;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void DownloadRegistry::watch(WebKitNetworkSession* session) {
    // The session holds a plain pointer to this registry, so one that outlives the registry has to
    // be unwatched first.
    g_signal_connect(session, "download-started", G_CALLBACK(on_started), this);
}

void DownloadRegistry::unwatch(WebKitNetworkSession* session) {
    g_signal_handlers_disconnect_by_func(session, reinterpret_cast<gpointer>(on_started), this);
}

void DownloadRegistry::on_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
    auto* r = static_cast<DownloadRegistry*>(self);
    auto e = std::make_unique<Entry>();
    e->registry = r;
    e->id = ids::new_id("dl");
    e->download = GRef<WebKitDownload>::share(download);
    if (WebKitWebView* v = webkit_download_get_web_view(download)) e->sink = r->sink_of_(v);
    // Taken before the move below; the entry's heap address stays the same inside the map, so the
    // handlers can keep it.
    Entry* raw = e.get();
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide), raw);
    g_signal_connect(download, "received-data", G_CALLBACK(on_data), raw);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), raw);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), raw);
    r->entries_.emplace(raw->id, std::move(e));
}

gboolean DownloadRegistry::on_decide(WebKitDownload* download, const char* suggested, gpointer entry) {
    auto& e = *static_cast<Entry*>(entry);
    DownloadRegistry& r = *e.registry;
    std::filesystem::path dir = r.folder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Only the name's last component counts: the folder is ours to choose.
    const std::string name = suggested ? std::filesystem::path(suggested).filename().string() : "";
    std::filesystem::path target;
    // Another program can take the name between the search and the reservation, so each attempt
    // searches afresh. The limit ends the loop when the folder cannot be written and every
    // reservation fails.
    for (int attempt = 0; attempt < 100 && target.empty(); ++attempt) {
        auto candidate = unique_download_path(dir, name);
        if (reserve(candidate)) target = candidate;
    }
    if (target.empty()) {
        download_log().warn("no file for a download in {}: {}", dir.string(), ec ? ec.message() : "cannot create it");
        // `started` is still false, so the failure this brings removes the entry without telling
        // the page.
        webkit_download_cancel(download);
        return TRUE;
    }
    e.path = target.string();
    // The reserved file is ours, empty: WebKit writes over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, e.path.c_str());
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    // From here on progress is passed on and the ending is announced to the page; before this,
    // both stay silent.
    e.started = true;
    r.post(e, download::Started{e.id, uri ? uri : "", e.path, expected_size(download)});
    return TRUE;
}

void DownloadRegistry::on_data(WebKitDownload* download, guint64, gpointer entry) {
    auto& e = *static_cast<Entry*>(entry);
    if (!e.started) return;
    e.registry->post(e, download::Progress{e.id, static_cast<std::int64_t>(webkit_download_get_received_data_length(download)),
                                           expected_size(download)});
}

void DownloadRegistry::on_failed(WebKitDownload*, GError* error, gpointer entry) {
    auto& e = *static_cast<Entry*>(entry);
    // After an interruption the entry and its handlers remain, and WebKit still emits `finished`
    // after `failed`; this flag keeps that from being treated as a second ending.
    e.failed = true;
    bool by_user = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    if (!by_user) download_log().info("download {} failed: {}", e.id, error ? error->message : "");
    e.registry->end(e, by_user ? "cancelled" : "interrupted");
}

void DownloadRegistry::on_finished(WebKitDownload* download, gpointer entry) {
    auto& e = *static_cast<Entry*>(entry);
    if (e.failed) return;  // `failed` came first and said how it ended
    // WebKit ends a cut connection as a finished download: short of its announced
    // size, the file is not complete.
    std::int64_t expected = expected_size(download);
    auto received = static_cast<std::int64_t>(webkit_download_get_received_data_length(download));
    // With 1000 bytes announced and 400 received the download is interrupted. An expected size of
    // 0 is unknown and skips the test.
    if (expected > 0 && received < expected) {
        download_log().info("download {} ended after {} of {} bytes", e.id, received, expected);
        e.registry->end(e, "interrupted");
        return;
    }
    e.registry->end(e, "completed");
}

void DownloadRegistry::post(Entry& e, DownloadEvent event) {
    if (e.sink) post_page_event(*e.sink, page::Download{std::move(event)});
}

// An interrupted download stays listed (it can still be cancelled); the others go.
void DownloadRegistry::end(Entry& e, const char* state) {
    e.ended = true;
    // Copied because `erase` destroys `e`, and the id with it; nothing may use `e` after that
    // call.
    std::string id = e.id;
    if (!e.started) {
        // Nothing was announced: it goes without a word to the page.
        g_signal_handlers_disconnect_by_data(e.download.get(), &e);
        entries_.erase(id);
        return;
    }
    if (std::string_view(state) == "cancelled" && !e.path.empty()) {
        std::error_code ec;
        // Removes the empty file left by the reservation when no data was written. A file with
        // content is not touched here, and a failed size query removes nothing.
        if (std::filesystem::file_size(e.path, ec) == 0 && !ec) std::filesystem::remove(e.path, ec);
    }
    post(e, download::State{id, state, e.path});
    // The handlers stay connected and the entry stays in the map, so that a later cancel can find
    // it by its id.
    if (std::string_view(state) == "interrupted") return;
    g_signal_handlers_disconnect_by_data(e.download.get(), &e);
    entries_.erase(id);
}

bool DownloadRegistry::control(const std::string& id, DownloadAction action) {
    // An id is unknown once its download completed, was cancelled or ended before being announced.
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    if (action == DownloadAction::Pause || action == DownloadAction::Resume) {
        download_log().info("download {}: this engine cannot pause or resume downloads", id);
        return false;
    }
    Entry& e = *it->second;
    // Only interrupted downloads are still listed after ending. WebKit would send no further
    // signal for one, so the cancelled state is posted directly.
    if (e.ended) {
        end(e, "cancelled");  // an interrupted one: nothing runs any more
        return true;
    }
    // `e` is not used after this call, since the failure handler erases it. True means the request
    // was made, not that the download has already ended.
    webkit_download_cancel(e.download.get());  // `failed` follows and ends it
    return true;
}

}  // namespace tarnix::platform::gtk
