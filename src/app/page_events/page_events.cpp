/*
 * Turns what pages report into changes of the state, messages to the shell page and rows in the
 * store. run_page_event_pump moves events from the channel into QueuedEvents, which marks
 * superseded titles, and hands the others to an EventHandler by their type. A tab's handler
 * changes the state under its lock, lets go, tells the shell, and then writes to the store if the
 * event calls for it. The events of one wake share a Batch, and finish_batch sends the changed
 * history lists and commits. handle_page_event does the same for a single event.
 */
#include "app/page_events/page_events.hpp"

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <deque>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "address/shields.hpp"
#include "address/url_acceptance.hpp"
#include "app/commands/tab_commands.hpp"
#include "app/extensions/extension_host.hpp"
#include "app/extensions/extension_popups.hpp"
#include "app/page_events/page_event_writes.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/shell/list_broadcasts.hpp"
#include "app/shell/shell_events.hpp"
#include "app/task_end.hpp"
#include "engine_shared/accelerator_keys.hpp"
#include "state/browsing_records.hpp"
#include "state/json_writer.hpp"
#include "state/small_records.hpp"
#include "state/state_ops.hpp"
#include "state/text_helpers.hpp"
#include "store/history.hpp"
#include "store/library_writes.hpp"
#include "store/queries.hpp"
#include "url/url.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace tarnix::app {

namespace {

constexpr std::string_view kViewSource = "view-source:";

// An event whose payload is JSON text already.
void emit_shell_text(BrowserApp& app, std::string_view name, std::string text) {
    auto sent = platform::emit_event_text(app.main_window(), std::string(name), std::move(text), lost_send(name));
    if (!sent) log_failed_send(name, sent.error());
}

// A "tb:tab" payload written straight to text, as `tab_event_payload` would give
// it: these events come by the thousand.
class TabEventText {
public:
    // Opens the object with its first member, so every later member can start with a comma. Keys
    // are not checked for repeats, unlike in a JSON object: a caller must not add one twice.
    TabEventText(std::string_view workspace_id, std::string_view tab_id, std::string_view kind) {
        out_.reserve(160);
        out_ += "{\"kind\":";
        state::write_json_string(out_, kind);
        text("workspaceId", workspace_id);
        text("tabId", tab_id);
    }
    TabEventText& text(std::string_view key, std::string_view value) {
        this->key(key);
        state::write_json_string(out_, value);
        return *this;
    }
    TabEventText& flag(std::string_view key, bool value) {
        this->key(key);
        out_ += value ? "true" : "false";
        return *this;
    }
    TabEventText& null(std::string_view key) {
        this->key(key);
        out_ += "null";
        return *this;
    }
    // Closes the object and moves the text out, so it is called on an rvalue and ends the
    // builder's use.
    std::string done() && {
        out_ += '}';
        return std::move(out_);
    }

private:
    void key(std::string_view key) {
        out_ += ',';
        state::write_json_string(out_, key);
        out_ += ':';
    }
    std::string out_;
};

// Shared by the address and the history events: both go out as kind "url" with the tab's whole set
// of navigation fields.
void url_fields(TabEventText& event, const state::Tab& tab) {
    event.text("url", tab.url).flag("canGoBack", tab.can_go_back).flag("canGoForward", tab.can_go_forward);
    event.text("title", tab.title);
}

// Looks the key up with find, because operator[] on a const JSON object must not be given a
// missing key.
nlohmann::json member_or_null(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nlohmann::json() : *it;
}

// Shortcuts the shell page handles itself, so the keyboard goes back to it first.
bool shell_takes_focus(const state::KeyCombo& k) {
    // Alt is not looked at here, so Ctrl+Alt+F counts as well as Ctrl+F. The last rule is
    // stricter: Alt+D counts, Ctrl+Alt+D does not.
    if (k.ctrl && (k.key == "e" || k.key == "f" || k.key == "k" || k.key == "l")) return true;
    if (k.key == "F6" && !k.alt) return true;  // with or without Ctrl or Shift
    return k.alt && !k.ctrl && k.key == "d";
}

// A title the tab takes; an empty one and the blank page's change nothing.
bool takes_title(std::string_view title) { return !title.empty() && title != "about:blank"; }

// The store writes of a batch, and the workspaces whose history list changed in
// it: each list goes to the shell once, at the end of the batch, however many
// visits a burst made or renamed.
struct Batch {
    explicit Batch(BrowserApp& app) : writes(app) {}
    PageEventWrites writes;
    std::set<std::string> listed;
};

// Sends the changed lists as the batch sees them, then commits.
[[nodiscard]] Result<void> finish_batch(BrowserApp& app, Batch& batch) {
    for (const auto& ws : batch.listed) {
        // A workspace in the background gets no list now; its visits are still committed below.
        if (!is_active_workspace(app, ws)) continue;
        auto text = batch.writes.history_list_text(ws);
        if (!text) {
            tarnix::log::get("tarnix_browser::app").warn("history list not sent: {}", text.error().display());
            // A list that cannot be read must not keep the batch from its commit.
            continue;
        }
        emit_shell_text(app, "tb:history", std::move(*text));
    }
    // Cleared so that a batch that goes on after a full screen event sends only lists that change
    // from then on.
    batch.listed.clear();
    return batch.writes.commit();
}

// One event's work; everything but full screen completes without waiting.
class EventHandler {
public:
    // The handler borrows the event's ids, the executor and the batch, and lives for one
    // std::visit. Tasks it starts run on after that, so they are given copies of the ids and a
    // shared pointer to the app, never the handler itself.
    EventHandler(const std::shared_ptr<BrowserApp>& app, const platform::PageEvent& event,
                 const asio::io_context::executor_type& executor, Batch& batch)
        : app_(app), ws_(event.workspace_id), tab_(event.tab_id), executor_(executor), writes_(batch.writes),
          listed_(batch.listed) {}

    // Sets the tab's address, tells the shell, and records a visit when the navigation counts as
    // one. Returning early is normal here and reports success.
    Result<void> operator()(const platform::page::Url& e) {
        // Cuts at the cap without splitting a character, so the text stays valid UTF-8 for the
        // JSON and the store if it was so before.
        const std::string_view url = cut_at_code_point(e.url, kPageAddressCap);
        if (!address::is_http_url(url) && !url.starts_with(kViewSource)) return {};
        bool changed = false;
        bool was_no_page = false;
        state::Tab tab;
        {
            auto s = lock_state(*app_);
            // The old address has to be looked at before the next step replaces it. A tab that is
            // not found counts as showing a page.
            const state::Tab* before = state::find_tab(*s, ws_, tab_);
            was_no_page = before && shows_no_page(before->url);
            // The tab is copied out, so the event below can be written after the lock is released.
            tab = TRY(state::set_tab_url_in_state(*s, ws_, tab_, url, changed));
        }
        emit_tab(tab_event("url", [&](TabEventText& t) { url_fields(t, tab); }));
        // A pop-up opened on the blank page, which the shell draws, goes to its address:
        // its webview is shown now.
        if (was_no_page) app_->webview_sync_signal().notify();
        // The source of a page is shown like any address, but it asks for no autosave and leaves
        // no visit.
        if (tab.url.starts_with(kViewSource)) return {};
        app_->autosave_signal().notify();
        bool incognito = false;
        {
            auto s = lock_state(*app_);
            const state::Workspace* ws = state::find_workspace(*s, ws_);
            incognito = ws && ws->incognito;
        }
        // A script that sets the address the tab already has adds no visit. A reload of the same
        // address does, since it is a new document, and so does a script that moves to another
        // address.
        if ((!changed && e.same_document) || incognito || !address::is_http_url(url)) return {};
        // The title is the one the tab holds at this moment; a Title event that follows renames
        // the row through retitle_visit.
        TRY(writes_.record_visit(ws_, url, tab.title, clock::now_ms()));
        listed_.insert(ws_);
        return {};
    }

    // The new title goes to the tab, the shell and the latest visit of the tab's address. That
    // address comes from the state, as the event carries only the title used here.
    Result<void> operator()(const platform::page::Title& e) {
        const std::string_view title = cut_at_code_point(e.title, kPageTitleCap);
        if (!takes_title(title)) return {};
        state::Tab tab;
        {
            auto s = lock_state(*app_);
            tab = TRY(state::set_tab_title_in_state(*s, ws_, tab_, title));
        }
        emit_tab(tab_event("title", [&](TabEventText& t) { t.text("title", title); }));
        app_->autosave_signal().notify();
        if (!address::is_http_url(tab.url)) return {};
        auto renamed = TRY(writes_.retitle_visit(ws_, tab.url, title));
        // Without a changed row the list is as the shell knows it, and sending it again would be
        // wasted work.
        if (renamed) listed_.insert(ws_);
        return {};
    }

    Result<void> operator()(const platform::page::Favicon& e) {
        std::optional<std::string> favicon;
        // An empty favicon means the page has none: the state gets no value and the shell a null,
        // which replaces the old icon.
        if (!e.favicon.empty()) favicon = e.favicon;
        {
            auto s = lock_state(*app_);
            TRY(state::set_tab_favicon_in_state(*s, ws_, tab_, favicon));
        }
        emit_tab(tab_event("favicon", [&](TabEventText& t) { favicon ? t.text("favicon", *favicon) : t.null("favicon"); }));
        app_->autosave_signal().notify();
        return {};
    }

    Result<void> operator()(const platform::page::LoadStarted&) { return loading(true); }
    Result<void> operator()(const platform::page::LoadFinished&) { return loading(false); }

    Result<void> operator()(const platform::page::History& e) {
        state::Tab tab;
        {
            auto s = lock_state(*app_);
            tab = TRY(state::set_tab_history_in_state(*s, ws_, tab_, e.can_go_back, e.can_go_forward));
        }
        // The shell gets the address and title again along with the two flags, because url_fields
        // writes them as one set. No visit is recorded and no autosave is asked for.
        emit_tab(tab_event("url", [&](TabEventText& t) { url_fields(t, tab); }));
        return {};
    }

    Result<void> operator()(const platform::page::FullScreen&) {
        // Waits on the webviews: `handle_page_event` does it.
        return {};
    }

    Result<void> operator()(const platform::page::Key& e) {
        // The tab keys switch here, without a round trip through the shell page,
        // which follows the published state.
        if (int step = engine_shared::tab_step(e.key)) {
            asio::co_spawn(executor_, switch_tab_by_step(app_, step), log_task_end("tab switch"));
            return {};
        }
        if (shell_takes_focus(e.key))
            platform::focus_webview(platform::WebviewHandle(app_->main_window(), kShellWindow));
        emit_shell_event(app_->main_window(), "tb:key", state::key_combo_to_json_value(e.key));
        return {};
    }

    Result<void> operator()(const platform::page::OpenTab& e) {
        // Refuses every address but web pages and the blank page, and the source of a
        // web page when the user asked for it in the browser's own menu.
        open_tab_task(app_, executor_, ws_, e.url, e.background, e.by_user, e.popup);
        return {};
    }

    Result<void> operator()(const platform::page::OpenExtensionPage& e) {
        spawn_open_url_task(app_, executor_, ws_, e.url);
        return {};
    }

    Result<void> operator()(const platform::page::PopupBlocked& e) {
        auto parsed = url::Url::parse(e.url);
        std::string shown = parsed && !parsed->host().empty() ? std::string(parsed->host()) : e.url;
        emit_notice(app_->main_window(), "Pop-up blocked: " + shown);
        return {};
    }

    Result<void> operator()(const platform::page::StoreDownload& e) {
        // Downloads and unpacking block: off the pump, on a task of their own.
        auto install = [](std::shared_ptr<BrowserApp> app, std::string url) -> asio::awaitable<void> {
            auto work = [app, url = std::move(url)] {
                AppExtensionHost host(app);
                crx::install_from_store_link(host, url);
            };
            // The coroutine waits here while the work runs on the blocking pool. The work owns its
            // copies of the app pointer and the address.
            co_await app->webviews()->blocking().run(std::move(work));
        };
        asio::co_spawn(executor_, install(app_, e.url), log_task_end("store install"));
        return {};
    }

    Result<void> operator()(const platform::page::ExtensionRemove& e) {
        std::vector<nlohmann::json> list;
        {
            // The list is copied under the lock and searched after it. A setting that is absent or
            // not an array leaves the list empty, which ends in the notice below.
            auto s = lock_state(*app_);
            auto it = s->settings.find("userExtensions");
            if (it != s->settings.end() && it->is_array()) list.assign(it->begin(), it->end());
        }
        auto found = state::find_extension_by_store_id(std::move(list), e.extension_id);
        if (!found) {
            emit_notice(app_->main_window(), "That extension isn't added.");
            return {};
        }
        // Nothing is removed here: the shell is told which extension is meant. Its "id" is the
        // entry's path, not the store id the page sent.
        emit_shell_event(app_->main_window(), "tb:extension-remove",
                         {{"id", member_or_null(*found, "path")},
                          {"name", member_or_null(*found, "name")},
                          {"iconUrl", member_or_null(*found, "iconUrl")}});
        return {};
    }

    Result<void> operator()(const platform::page::Find& e) {
        // A negative index or count is sent as 0.
        emit_shell_event(app_->main_window(), "tb:find",
                         {{"activeMatchOrdinal", std::max(0, e.active_match_index)},
                          {"matches", std::max(0, e.match_count)},
                          {"finalUpdate", true}});
        return {};
    }

    Result<void> operator()(const platform::page::Download& e) {
        // Picks the download overload below for the report's own type: Started, Progress or State.
        return std::visit([this](const auto& d) { return download(d); }, e.download);
    }

    Result<void> operator()(const platform::page::ShieldBlock& e) {
        // Blocks are counted per workspace and origin, so a page address that gives no origin is
        // left out of the count.
        auto origin = address::origin_without_www(e.page_url);
        if (!origin) return {};
        // The counter returns the new totals, and those are sent, so a lost message is made good
        // by the next one.
        state::ShieldStats stats = app_->shield_counters().count(ws_, *origin, e.kind);
        std::string text = "{\"workspaceId\":";
        state::write_json_string(text, ws_);
        text += ",\"origin\":";
        state::write_json_string(text, *origin);
        text += ",\"stats\":";
        state::shield_stats_to_json_text(stats, text);
        text += '}';
        emit_shell_text(*app_, "tb:shield-stats", std::move(text));
        return {};
    }

    Result<void> operator()(const platform::page::Audio& e) {
        app_->audible_tabs().set(tab_, e.playing);
        return {};
    }

    Result<void> operator()(const platform::page::Clicked&) {
        // Only a click into the pane that is not the focused one of a split pair moves anything.
        {
            auto s = lock_state(*app_);
            const state::Workspace* ws = state::find_workspace(*s, ws_);
            // With A active, B in the split and A focused, a click in B goes on and a click in A
            // stops here. The next check stops a tab that is in neither pane.
            if (!ws || !ws->split_tab_id || ws->focused_tab_id == tab_) return {};
            if (ws->active_tab_id != tab_ && ws->split_tab_id != tab_) return {};
        }
        auto focus = [](std::shared_ptr<BrowserApp> app, std::string ws, std::string tab) -> asio::awaitable<void> {
            AppTabCommands commands(app);  // outlives the call it starts
            auto op = commands.switch_tab({std::move(ws), std::move(tab)});
            if (auto done = co_await std::move(op); !done)
                tarnix::log::get("tarnix_browser::app").debug("focusing the clicked pane: {}", done.error().display());
        };
        // The state lock was released with the block above, before the task that switches the tab
        // is started.
        asio::co_spawn(executor_, focus(app_, ws_, tab_), log_task_end("pane focus"));
        return {};
    }

    // The page closed its window: its tab goes, as if the user closed it.
    Result<void> operator()(const platform::page::CloseRequested&) {
        auto close = [](std::shared_ptr<BrowserApp> app, std::string ws, std::string tab) -> asio::awaitable<void> {
            AppTabCommands commands(app);  // outlives the call it starts
            auto op = commands.close_tab({std::move(ws), std::move(tab)});
            if (auto done = co_await std::move(op); !done)
                tarnix::log::get("tarnix_browser::app").debug("closing the page's tab: {}", done.error().display());
        };
        // The ids are copied into the task's parameters, since the event they belong to may be
        // gone before the tab is closed.
        asio::co_spawn(executor_, close(app_, ws_, tab_), log_task_end("closing the page's tab"));
        return {};
    }

private:
    // Builds the text for this handler's tab; the callback adds the members that the kind needs.
    template <class Fields>
    std::string tab_event(std::string_view kind, Fields&& fields) {
        TabEventText event(ws_, tab_, kind);
        fields(event);
        return std::move(event).done();
    }

    void emit_tab(std::string text) { emit_shell_text(*app_, "tb:tab", std::move(text)); }

    // Both load events end here. The flag is set and sent, but no autosave is asked for.
    [[nodiscard]] Result<void> loading(bool on) {
        {
            auto s = lock_state(*app_);
            TRY(state::set_tab_loading_in_state(*s, ws_, tab_, on));
        }
        emit_tab(tab_event("loading", [&](TabEventText& t) { t.flag("loading", on); }));
        return {};
    }

    void emit_download(const state::DownloadItem& item) {
        std::string text;
        state::download_item_to_json_text(item, text);
        emit_shell_text(*app_, "tb:download", std::move(text));
    }

    // Stores the row; when the download was removed meanwhile its row goes again.
    [[nodiscard]] Result<void> store_live_download(const state::DownloadItem& item) {
        TRY(writes_.store_download(item));
        // The look comes after the write on purpose. A removal that came before the write had no
        // row to delete, and without this step the download would come back from the store.
        if (!app_->downloads().contains(item.id)) {
            TRY(store::delete_download(app_->store(), item.id));
        }
        return {};
    }

    [[nodiscard]] Result<void> download(const platform::download::Started& d) {
        state::DownloadItem item;
        item.id = d.id;
        item.workspace_id = ws_;
        item.filename = std::filesystem::path(d.path).filename().string();
        item.save_path = d.path;
        item.url = d.url;
        item.total_bytes = d.total_bytes;
        item.state = "progressing";
        item.started_at = clock::now_ms();
        // The item joins the live downloads before it is stored, because store_live_download
        // deletes the row of any id it does not find there.
        app_->downloads().start(item, clock::steady_ms());
        TRY(store_live_download(item));
        emit_notice(app_->main_window(), "Downloading " + item.filename);
        emit_download(item);
        return {};
    }

    // Progress changes the live item and the shell only. The stored row gets the new counts at the
    // next State report, which spares a commit for each progress report.
    [[nodiscard]] Result<void> download(const platform::download::Progress& d) {
        auto item = app_->downloads().change(d.id, [&](state::DownloadItem& live, DownloadSpeed* speed) {
            apply_download_progress(live, speed, d.received_bytes, d.total_bytes, clock::steady_ms());
        });
        if (item) emit_download(*item);
        return {};
    }

    [[nodiscard]] Result<void> download(const platform::download::State& d) {
        // The lambda changes the live item, and the result is what is stored and sent below. An id
        // that is not among the live downloads gives no item, and the report is dropped.
        auto item = app_->downloads().change(d.id, [&](state::DownloadItem& live, DownloadSpeed*) {
            live.state = d.state;
            // An empty path keeps the one known from the start.
            if (!d.path.empty()) live.save_path = d.path;
            if (d.state != "progressing") {
                live.ended_at = clock::now_ms();
                live.bytes_per_second.reset();
                live.eta_seconds.reset();
                // The last progress report may come short of the end: 900 of 1000 bytes becomes
                // 1000 when completed. With an unknown total of 0 the received count stands.
                if (d.state == "completed") live.received_bytes = std::max(live.received_bytes, live.total_bytes);
            }
        });
        if (!item) return {};
        // Done after the change above, and for every state other than "progressing", so a download
        // that was interrupted stops being measured too.
        if (d.state != "progressing") app_->downloads().stop_measuring(d.id);
        TRY(store_live_download(*item));
        // The notice at its start said "Downloading": this one says it did not work.
        if (d.state == "interrupted") emit_notice(app_->main_window(), "Download failed: " + item->filename);
        emit_download(*item);
        return {};
    }

    std::shared_ptr<BrowserApp> app_;
    const std::string& ws_;
    const std::string& tab_;
    const asio::io_context::executor_type& executor_;
    PageEventWrites& writes_;
    std::set<std::string>& listed_;
};

// Events in one wake of the pump that share a transaction.
constexpr std::size_t kBatchLimit = 8192;

// One event with the batch's writes; full screen waits on the webviews.
asio::awaitable<Result<void>> handle_in_batch(const std::shared_ptr<BrowserApp>& app, const platform::PageEvent& event,
                                              const asio::io_context::executor_type& executor, Batch& batch) {
    // Full screen is the one event that suspends. The batch is finished before it, as an open
    // transaction would keep other writers waiting for as long as the webviews take. Writes after
    // it start a new transaction in the same batch.
    if (const auto* full = std::get_if<platform::page::FullScreen>(&event.body)) {
        // Nothing stays uncommitted across the wait.
        CO_TRY(finish_batch(*app, batch));
        auto op = app->webviews()->set_tab_fullscreen(event.tab_id, full->full_screen);
        co_return co_await std::move(op);
    }
    co_return std::visit(EventHandler(app, event, executor, batch), event.body);
}

// The events the pump has taken from the channel but not handled yet. A title
// that a later one of the same tab replaces, with no address change between
// them, is superseded: a page that renames itself in a loop costs one rename.
class QueuedEvents {
public:
    explicit QueuedEvents(util::Receiver<platform::PageEvent>& events) : events_(events) {}

    bool empty() const { return queue_.empty(); }

    void push(platform::PageEvent event) {
        // Numbers start at 1, so a mark of 0 means that no such event was queued. The marks are
        // set before the event is moved, since the key is made from its ids.
        const std::uint64_t seq = ++seq_;
        if (const auto* t = std::get_if<platform::page::Title>(&event.body); t && takes_title(t->title))
            marks_[key(event)].last_title = seq;
        else if (std::holds_alternative<platform::page::Url>(event.body))
            marks_[key(event)].last_url = seq;
        queue_.push_back({std::move(event), seq});
    }

    // Takes what the channel holds now, a batch's worth ahead at most.
    void take_ready() {
        // The limit bounds the memory a flood of events can take here; the rest stays in the
        // channel.
        while (queue_.size() < kBatchLimit) {
            auto next = events_.try_receive();
            if (!next) return;
            push(std::move(*next));
        }
    }

    platform::PageEvent pop(bool& superseded) {
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        superseded = false;
        if (std::holds_alternative<platform::page::Title>(entry.event.body)) {
            const Marks& m = marks_[key(entry.event)];
            // With titles at 5 and 7 and an address at 3, title 5 is dropped. With the address at
            // 6 it is kept, since it names the page before. Only the latest numbers are known, so
            // an address at 8 also keeps title 5: that costs one needless rename and loses none.
            superseded = m.last_title > entry.seq && m.last_url < entry.seq;
        }
        // The marks speak only of queued events, so an empty queue needs none. This keeps the map
        // from growing with every tab ever seen.
        if (queue_.empty()) marks_.clear();
        return std::move(entry.event);
    }

private:
    struct Entry {
        platform::PageEvent event;
        std::uint64_t seq = 0;
    };
    struct Marks {
        std::uint64_t last_title = 0;
        std::uint64_t last_url = 0;
    };
    // The line break keeps the two ids apart: "a" with "bc" and "ab" with "c" would otherwise give
    // the same key.
    static std::string key(const platform::PageEvent& e) { return e.workspace_id + '\n' + e.tab_id; }

    util::Receiver<platform::PageEvent>& events_;
    std::deque<Entry> queue_;
    std::unordered_map<std::string, Marks> marks_;
    std::uint64_t seq_ = 0;
};

}  // namespace

nlohmann::json tab_event_payload(std::string_view workspace_id, std::string_view tab_id, std::string_view kind,
                                 const nlohmann::json& fields) {
    nlohmann::json payload = {{"kind", kind}, {"workspaceId", workspace_id}, {"tabId", tab_id}};
    // A field named like one of the three members above replaces it. Anything but an object adds
    // nothing.
    if (fields.is_object())
        for (const auto& [key, value] : fields.items()) payload[key] = value;
    return payload;
}

// The app, the event and the executor are taken by value, so they live in the coroutine's frame
// across its waits.
asio::awaitable<Result<void>> handle_page_event(std::shared_ptr<BrowserApp> app, platform::PageEvent event,
                                                asio::io_context::executor_type executor) {
    Batch batch(*app);
    auto op = handle_in_batch(app, event, executor, batch);
    auto done = co_await std::move(op);
    // On an error the batch ends here, and the destructor of its writes commits what is still
    // pending.
    if (!done) co_return done;
    co_return finish_batch(*app, batch);
}

asio::awaitable<void> run_page_event_pump(std::shared_ptr<BrowserApp> app,
                                          util::Receiver<platform::PageEvent> events,
                                          asio::io_context::executor_type executor) {
    auto& log = tarnix::log::get("tarnix_browser::app");
    QueuedEvents queued(events);
    for (;;) {
        // The pump waits only when the queue is empty and no batch exists, so neither a connection
        // nor a transaction is held while it sleeps. A receive without a value ends the pump.
        if (queued.empty()) {
            auto first = co_await events.receive();
            if (!first) co_return;
            queued.push(std::move(*first));
        }
        // What is queued now goes in one batch: one transaction for its writes.
        Batch batch(*app);
        // Events that arrive while the batch runs join it, up to the limit, so a steady stream
        // cannot put off the commit for ever. Superseded titles count towards the limit as well.
        for (std::size_t n = 0; n < kBatchLimit; ++n) {
            queued.take_ready();
            if (queued.empty()) break;
            bool superseded = false;
            platform::PageEvent event = queued.pop(superseded);
            if (superseded) continue;
            // Full screen goes through the coroutine because it must wait. The other events are
            // visited directly, which saves a coroutine for each of them.
            if (std::holds_alternative<platform::page::FullScreen>(event.body)) {
                auto op = handle_in_batch(app, event, executor, batch);
                auto done = co_await std::move(op);
                if (!done) log.debug("page event: {}", done.error().display());
            } else if (auto done = std::visit(EventHandler(app, event, executor, batch), event.body); !done) {
                // A failed event is logged and the batch goes on: its own store write was undone
                // by the savepoint, and those before it stay.
                log.debug("page event: {}", done.error().display());
            }
        }
        (void)finish_batch(*app, batch);
    }
}

}  // namespace tarnix::app
