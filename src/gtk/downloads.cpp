#include "gtk/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "gtk/gobject_ref.hpp"
#include "util/ids.hpp"
#include "util/log.hpp"
#include "util/safe_path.hpp"

namespace tarnix::platform::gtk {

namespace {

spdlog::logger& download_log() { return log::get("tarnix_browser::platform"); }

bool taken(const std::filesystem::path& p) {
    // Unreadable metadata counts as nothing there.
    std::error_code ec;
    auto type = std::filesystem::symlink_status(p, ec).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// Makes the file so that no second download picks the same name before WebKit writes.
bool reserve(const std::filesystem::path& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::int64_t expected_size(WebKitDownload* d) {
    WebKitURIResponse* r = webkit_download_get_response(d);
    return r ? static_cast<std::int64_t>(webkit_uri_response_get_content_length(r)) : 0;
}

// The user's folder when it names one that exists, else the desktop's own, which is
// made when missing; a folder the user chose is never made.
std::filesystem::path download_folder(const std::string& chosen) {
    std::error_code ec;
    if (!chosen.empty() && std::filesystem::is_directory(chosen, ec)) return chosen;
    if (!chosen.empty()) download_log().info("the downloads folder {} is not there: the desktop's is used", chosen);
    std::filesystem::path dir;
    if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) dir = d;
    else dir = std::filesystem::path(g_get_home_dir()) / "Downloads";
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// `text` cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace

std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name) {
    std::string file = util::is_safe_path_component(name) ? name : "download";
    std::string stem = file, ext;
    // An "extension" that takes most of the name is part of the stem: the cut below
    // must leave something of the stem.
    if (auto dot = file.rfind('.'); dot != std::string::npos && dot > 0 && file.size() - dot <= kLongestName / 2) {
        stem = file.substr(0, dot);
        ext = file.substr(dot);
    }
    auto candidate = [&](unsigned n) {
        std::string suffix = (n ? fmt::format(" ({})", n) : std::string()) + ext;
        return folder / (cut_utf8(stem, kLongestName - suffix.size()) + suffix);
    };
    std::filesystem::path path = candidate(0);
    for (unsigned n = 1; taken(path); ++n) path = candidate(n);
    return path;
}

struct DownloadRegistry::Entry {
    DownloadRegistry* registry = nullptr;
    std::string id;
    GRef<WebKitDownload> download;
    std::optional<PageEventSink> sink;
    std::string folder;  // the user's choice as the download started
    std::string path;
    bool started = false;  // `Started` was posted
    bool ended = false;    // failed or finished
    bool failed = false;
    bool file_discarded = false;
    std::int64_t posted_bytes = -1;  // the count of the last `Progress`
    gint64 posted_at_us = 0;         // monotonic
};

DownloadRegistry::DownloadRegistry(TabOf tab_of) : tab_of_(std::move(tab_of)) {}

DownloadRegistry::~DownloadRegistry() {
    for (auto& [_, e] : entries_) g_signal_handlers_disconnect_by_data(e->download.get(), e.get());
}

void DownloadRegistry::watch(WebKitNetworkSession* session) {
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
    if (WebKitWebView* v = webkit_download_get_web_view(download)) {
        if (auto tab = r->tab_of_(v)) {
            if (!tab->admitted) {
                // Before any name is reserved: nothing reaches the folder or the page.
                webkit_download_cancel(download);
                return;
            }
            e->sink = std::move(tab->sink);
            e->folder = std::move(tab->folder);
        }
    }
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
    std::filesystem::path dir = download_folder(e.folder);
    // Only the name's last component counts: the folder is ours to choose.
    const std::string name = suggested ? std::filesystem::path(suggested).filename().string() : "";
    std::filesystem::path target;
    for (int attempt = 0; attempt < 100 && target.empty(); ++attempt) {
        auto candidate = unique_download_path(dir, name);
        if (reserve(candidate)) target = candidate;
    }
    if (target.empty()) {
        download_log().warn("no file for a download in {}: {}", dir.string(), std::strerror(errno));
        webkit_download_cancel(download);
        return TRUE;
    }
    e.path = target.string();
    // The reserved file is ours, empty: WebKit writes over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, e.path.c_str());
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    e.started = true;
    r.post(e, download::Started{e.id, uri ? uri : "", e.path, expected_size(download)});
    return TRUE;
}

void DownloadRegistry::on_data(WebKitDownload*, guint64, gpointer entry) {
    auto& e = *static_cast<Entry*>(entry);
    if (!e.started) return;
    // A fast download gets a notification per chunk: the page sees a few a second, or
    // its events crowd out everything the window thread has to do (a cancel too).
    gint64 now = g_get_monotonic_time();
    if (e.posted_bytes >= 0 && now - e.posted_at_us < kProgressSpacingUs) return;
    e.registry->post_progress(e, now);
}

void DownloadRegistry::post_progress(Entry& e, gint64 now_us) {
    e.posted_bytes = static_cast<std::int64_t>(webkit_download_get_received_data_length(e.download.get()));
    e.posted_at_us = now_us;
    post(e, download::Progress{e.id, e.posted_bytes, expected_size(e.download.get())});
}

// What a download that did not complete left in the folder goes: the empty file
// reserved for it, or what WebKit wrote of it. Once only: the name may be another
// download's afterwards.
void DownloadRegistry::discard_file(Entry& e) {
    if (e.file_discarded || e.path.empty()) return;
    e.file_discarded = true;
    std::error_code ec;
    if (!std::filesystem::remove(e.path, ec) && ec) download_log().warn("could not remove {}: {}", e.path, ec.message());
}

void DownloadRegistry::on_failed(WebKitDownload*, GError* error, gpointer entry) {
    auto& e = *static_cast<Entry*>(entry);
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
    if (expected > 0 && received < expected) {
        download_log().info("download {} ended after {} of {} bytes", e.id, received, expected);
        e.registry->discard_file(e);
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
    std::string id = e.id;
    if (!e.started) {
        // Nothing was announced: it goes without a word to the page.
        g_signal_handlers_disconnect_by_data(e.download.get(), &e);
        entries_.erase(id);
        return;
    }
    const bool completed = std::string_view(state) == "completed";
    // WebKit writes to a temporary file until it completes: the reserved one is still empty.
    if (!completed && !e.file_discarded) {
        std::error_code ec;
        if (std::filesystem::file_size(e.path, ec) == 0 && !ec) discard_file(e);
    }
    if (e.posted_bytes != static_cast<std::int64_t>(webkit_download_get_received_data_length(e.download.get())))
        post_progress(e, g_get_monotonic_time());
    post(e, download::State{id, state, e.path});
    if (std::string_view(state) == "interrupted") return;
    g_signal_handlers_disconnect_by_data(e.download.get(), &e);
    entries_.erase(id);
}

bool DownloadRegistry::control(const std::string& id, DownloadAction action) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    if (action == DownloadAction::Pause || action == DownloadAction::Resume) {
        download_log().info("download {}: this engine cannot pause or resume downloads", id);
        return false;
    }
    Entry& e = *it->second;
    if (e.ended) {
        end(e, "cancelled");  // an interrupted one: nothing runs any more
        return true;
    }
    webkit_download_cancel(e.download.get());  // `failed` follows and ends it
    return true;
}

}  // namespace tarnix::platform::gtk
