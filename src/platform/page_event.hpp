#pragma once
// What a tab webview's page does, as messages from its event sources (on the window
// thread) to the page-event pump (on the runtime).

#include <cstdint>
#include <string>
#include <variant>

#include "platform/key_combo.hpp"
#include "util/channel.hpp"

namespace tarnix::platform {

enum class ShieldKind { Script, Video, ThirdPartyCookie, HttpsUpgrade };

// The names the shield traces write.
const char* shield_kind_name(ShieldKind kind);

namespace download {
struct Started {
    std::string id;  // "dl_" and 32 lower-case hexadecimal digits
    std::string url;
    std::string path;
    std::int64_t total_bytes = 0;
};
struct Progress {
    std::string id;
    std::int64_t received_bytes = 0;
    std::int64_t total_bytes = 0;
};
struct State {
    std::string id;
    std::string state;  // "progressing", "completed", "interrupted" or "cancelled"
    std::string path;
};
}  // namespace download

using DownloadEvent = std::variant<download::Started, download::Progress, download::State>;

namespace page {
struct Url {
    std::string url;
    bool same_document = false;
};
struct Title {
    std::string title;
};
struct Favicon {
    std::string favicon;  // a PNG data URL, or empty: the page has no usable icon
};
struct LoadStarted {};
struct LoadFinished {
    bool success = false;
};
struct History {
    bool can_go_back = false;
    bool can_go_forward = false;
};
struct FullScreen {
    bool full_screen = false;
};
// A shell shortcut typed while the page had the keyboard.
struct Key {
    platform::KeyCombo key;
};
struct OpenTab {
    std::string url;
    bool background = false;
    // Asked for by the user through the browser's own menu, not by the page.
    bool by_user = false;
    // The engine built the new page's view at once, related to its opener (which
    // keeps a handle on it), and holds it under this number for the tab; 0: none.
    std::uint64_t popup = 0;
};
struct OpenExtensionPage {
    std::string url;
};
struct PopupBlocked {
    std::string url;
};
struct StoreDownload {
    std::string url;
};
struct ExtensionRemove {
    std::string extension_id;
};
struct Find {
    std::int32_t active_match_index = 0;
    std::int32_t match_count = 0;
};
struct Download {
    DownloadEvent download;
};
struct ShieldBlock {
    std::string page_url;
    ShieldKind kind = ShieldKind::Script;
};
// The page started or stopped playing sound.
struct Audio {
    bool playing = false;
};
// The user pressed a mouse button in the page: in split view its pane becomes the focused one.
struct Clicked {};
// The page closed its own window (`window.close()`, where the engine allows it).
struct CloseRequested {};
}  // namespace page

// The sixteen kinds, in this order, whether the page plays sound, clicks into it, and
// the page closing its window.
using PageEventBody =
    std::variant<page::Url, page::Title, page::Favicon, page::LoadStarted, page::LoadFinished, page::History,
                 page::FullScreen, page::Key, page::OpenTab, page::OpenExtensionPage, page::PopupBlocked,
                 page::StoreDownload, page::ExtensionRemove, page::Find, page::Download, page::ShieldBlock,
                 page::Audio, page::Clicked, page::CloseRequested>;

struct PageEvent {
    std::string workspace_id;
    std::string tab_id;
    PageEventBody body;
};

using PageEventSender = util::Sender<PageEvent>;

// What every event source of one tab webview posts through.
struct PageEventSink {
    std::string workspace_id;
    std::string tab_id;
    PageEventSender sender;
};

// Never blocks; an event posted after the pump has ended is dropped without a word.
inline void post_page_event(const PageEventSink& sink, PageEventBody body) {
    sink.sender.send(PageEvent{sink.workspace_id, sink.tab_id, std::move(body)});
}

}  // namespace tarnix::platform
