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

#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

// The first of "name", "stem (1).ext", "stem (2).ext", ... that nothing in `folder`
// has yet. `name` is one file name; anything that is not ("", ".", "..", a name with
// a slash) becomes "download".
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name);

class DownloadRegistry {
public:
    // Who posts a view's events; none for a view that is not a tab (or is gone).
    using SinkOf = std::function<std::optional<PageEventSink>(WebKitWebView*)>;
    explicit DownloadRegistry(SinkOf sink_of);
    ~DownloadRegistry();
    DownloadRegistry(const DownloadRegistry&) = delete;
    DownloadRegistry& operator=(const DownloadRegistry&) = delete;

    // Empty: the desktop's downloads folder.
    void set_folder(std::filesystem::path folder);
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
    std::filesystem::path folder() const;
    void post(Entry& e, DownloadEvent event);
    void end(Entry& e, const char* state);

    SinkOf sink_of_;
    std::filesystem::path folder_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace tarnix::platform::gtk
