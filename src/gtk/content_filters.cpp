/*
 * Hands out compiled rule lists from three levels: a map in memory, the store on disk, and
 * compilation as the last resort. `get` answers from memory or starts a load; `loaded` either
 * finishes or starts a save, which compiles the text, and `saved` finishes. Requests for the same
 * list that arrive meanwhile queue under one key and are answered together. Each pending step
 * shares the state, so it outlives the object until the last answer is in.
 */
#include "gtk/content_filters.hpp"

#include <fmt/format.h>

#include "gtk/gobject_ref.hpp"
#include "util/log.hpp"
#include "util/siphash.hpp"

namespace tarnix::platform::gtk {

namespace {
spdlog::logger& filters_log() { return log::get("tarnix_browser::platform"); }
}  // namespace

std::string content_rules_identifier(const std::string& rules_json) {
    return fmt::format("shields-{:016x}", util::siphash13_text(rules_json));
}

struct ContentFilters::State {
    std::map<std::string, GRef<WebKitUserContentFilterStore>> stores;  // by folder
    std::map<std::string, WebKitUserContentFilter*> compiled;         // by folder and identifier; owned
    std::map<std::string, std::vector<Ready>> waiting;
    bool gone = false;

    ~State() {
        for (auto& [_, f] : compiled) webkit_user_content_filter_unref(f);
    }

    // Takes over the caller's reference to `filter`. A null is not remembered, so the next `get`
    // for the same key tries again.
    void finish(const std::string& key, WebKitUserContentFilter* filter) {
        if (filter) compiled[key] = filter;
        // The queue is emptied before any callback runs, because a callback may call `get` again:
        // it then finds the compiled list, or after a failure starts a fresh attempt, without
        // touching the vector being walked.
        auto readies = std::move(waiting[key]);
        waiting.erase(key);
        for (auto& r : readies) r(filter);
    }
};

namespace {

struct Pending {
    std::shared_ptr<ContentFilters::State> state;
    std::string key;
    std::string id;
    std::string json;
    // Not owned: the store map in `state` keeps it alive.
    WebKitUserContentFilterStore* store = nullptr;
};

void saved(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    if (!filter) {
        filters_log().warn("the shields' rule list does not compile: {}", error ? error->message : "unknown error");
    }
    if (error) g_error_free(error);
    // Nobody is left to own the filter, so the reference received from finish is dropped here.
    if (p->state->gone) {
        if (filter) webkit_user_content_filter_unref(filter);
        return;
    }
    p->state->finish(p->key, filter);
}

void loaded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    // A failed load is not logged, since it is the normal case for a list not yet stored.
    if (error) g_error_free(error);
    if (p->state->gone) {
        if (filter) webkit_user_content_filter_unref(filter);
        return;
    }
    if (filter) {
        p->state->finish(p->key, filter);
        return;
    }
    // Not compiled before (or from another engine version): compile it now.
    GBytes* bytes = g_bytes_new(p->json.data(), p->json.size());
    // Store and id are copied out first, because the order in which `p` is read and released among
    // the arguments of one call is not fixed.
    WebKitUserContentFilterStore* store = p->store;
    std::string id = p->id;
    webkit_user_content_filter_store_save(store, id.c_str(), bytes, nullptr, saved, p.release());
    g_bytes_unref(bytes);
}

}  // namespace

ContentFilters::ContentFilters() : state_(std::make_shared<State>()) {}

ContentFilters::~ContentFilters() {
    // Answers still on their way find nobody to give their list to.
    state_->gone = true;
    state_->waiting.clear();
}

void ContentFilters::get(const std::filesystem::path& store_folder, const std::string& rules_json, Ready ready) {
    std::string id = content_rules_identifier(rules_json);
    // The same rules in two folders are two entries, each with its own load.
    std::string key = store_folder.string() + "\n" + id;
    if (auto it = state_->compiled.find(key); it != state_->compiled.end()) {
        ready(it->second);
        return;
    }
    auto& queue = state_->waiting[key];
    queue.push_back(std::move(ready));
    // Only the first request for a key starts a load; a second or third just waits for its result.
    if (queue.size() > 1) return;  // already on its way
    auto& store = state_->stores[store_folder.string()];
    if (!store) store = GRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(store_folder.c_str()));
    auto* p = new Pending{state_, key, id, rules_json, store.get()};
    webkit_user_content_filter_store_load(store.get(), id.c_str(), nullptr, loaded, p);
}

}  // namespace tarnix::platform::gtk
