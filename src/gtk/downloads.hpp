#pragma once
// The downloads of every workspace profile: each gets a free file name in the
// downloads folder, an id, and its progress and state as page events of the tab that
// started it. Window thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

// WebKit writes "<name>.wkdownload" until a download is done: names leave room for it.
inline constexpr std::size_t kLongestName = 255 - std::string_view(".wkdownload").size();

// The first of "name", "stem (1).ext", "stem (2).ext", ... that nothing in `folder`
// has yet, the stem shortened (on a character boundary) so that each stays within
// `kLongestName` bytes. `name` is one file name; anything that is not ("", ".", "..",
// a name with a slash, one over 255 bytes) becomes "download".
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name);

// What a download learns of the tab that starts it.
struct DownloadTab {
    std::optional<PageEventSink> sink;  // who posts its events
    std::string folder;                 // the user's downloads folder; empty for none
    bool admitted = true;               // false: the tab refuses it, and it is cancelled at once
};

// Progress reaches the page at most this often (and once more at the end).
inline constexpr gint64 kProgressSpacingUs = 250000;

class DownloadRegistry {
public:
    // None for a view that is not a tab (or is gone). Asked once per download.
    using TabOf = std::function<std::optional<DownloadTab>(WebKitWebView*)>;
    explicit DownloadRegistry(TabOf tab_of);
    ~DownloadRegistry();
    DownloadRegistry(const DownloadRegistry&) = delete;
    DownloadRegistry& operator=(const DownloadRegistry&) = delete;

    // Takes over the downloads of a session until `unwatch`.
    void watch(WebKitNetworkSession* session);
    void unwatch(WebKitNetworkSession* session);
    // Cancels a running or interrupted download; pausing and resuming are refused
    // (WebKit cannot). False for an unknown id.
    bool control(const std::string& id, DownloadAction action);

private:
    struct Entry;
    static void on_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
    static gboolean on_decide(WebKitDownload* download, const char* suggested, gpointer entry);
    static void on_data(WebKitDownload* download, guint64 length, gpointer entry);
    static void on_failed(WebKitDownload* download, GError* error, gpointer entry);
    static void on_finished(WebKitDownload* download, gpointer entry);
    void post(Entry& e, DownloadEvent event);
    void post_progress(Entry& e, gint64 now_us);
    void discard_file(Entry& e);
    void end(Entry& e, const char* state);

    TabOf tab_of_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace tarnix::platform::gtk
