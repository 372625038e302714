// addBookmark, updateBookmark, removeBookmark and the "tb:bookmarks" broadcast.
// Bookmarks live only in the store; the state lock is taken only to read the
// active workspace.

#include <limits>

#include "app/commands/library_commands.hpp"
#include "app/shell/list_broadcasts.hpp"
#include "state/state_ops.hpp"
#include "store/library_writes.hpp"
#include "store/queries.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/optional_view.hpp"
#include "util/try.hpp"
#include "util/white_space.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

// The guard is a temporary that lasts for the return expression: the id is copied out under the
// lock, and no caller holds it during the store calls.
std::optional<std::string> active_workspace(BrowserApp& app) {
    return lock_state(app)->active_workspace_id;
}

// An integer that fits 64 signed bits; a fraction, text or null gives none.
std::optional<std::int64_t> read_time(const json& value) {
    // The unsigned case has to come first, because nlohmann's is_number_integer is true for
    // unsigned values too. 9223372036854775807 passes, while 9223372036854775808 gives none
    // instead of wrapping to a negative time.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// Gives null both for an absent key and for fields that are no object, so callers treat the latter
// like an empty object. A key holding JSON null still gives a pointer, which lets update_bookmark
// tell "clear this" from "not mentioned". The pointer reaches into `fields` and lives no longer
// than it.
const json* member(const json& fields, const char* key) {
    if (!fields.is_object()) return nullptr;
    auto it = fields.find(key);
    return it == fields.end() ? nullptr : &*it;
}


}  // namespace

// Adding an address the workspace's bookmarks already hold answers with the existing bookmark: no
// second row is written and nothing is broadcast.
asio::awaitable<bridge::Answer> AppLibraryCommands::add_bookmark(json fields) {
    std::string url;
    if (const json* u = member(fields, "url"); u && u->is_string())
        url = std::string(trim_white_space(u->get_ref<const std::string&>()));
    // A url that is absent or not text is still empty here, so this one test refuses it as well.
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        co_return std::unexpected(AppError::invalid("Only web pages can be bookmarked."));

    // Without a workspace id in the fields the active workspace is used. That may be none too; the
    // workspace check and the save below are then skipped.
    std::optional<std::string> workspace_id;
    if (const json* w = member(fields, "workspaceId"); w && w->is_string())
        workspace_id = w->get<std::string>();
    else
        workspace_id = active_workspace(*app_);
    // The row's workspace is a foreign key: name the missing workspace instead of failing in the store.
    if (workspace_id && !state::find_workspace(*lock_state(*app_), *workspace_id))
        co_return std::unexpected(AppError::not_found("Workspace"));
    // A workspace made moments ago has its row only once the state is saved.
    if (workspace_id && app_->unsaved()) {
        // A failed save ends the call here, before any bookmark is written.
        CO_TRY(save_state(*app_));
    }

    auto existing = CO_TRY(store::query_bookmarks(app_->store(), util::view_of(workspace_id)));
    if (auto found = state::find_bookmark_by_url(std::move(existing), url))
        co_return state::bookmark_to_json_value(*found);

    state::Bookmark b;
    b.id = ids::new_id("bm");
    b.workspace_id = std::move(workspace_id);
    // The address stands in as title until a title with more than blanks is found: "  News "
    // becomes "News", while "   " leaves the address.
    b.title = url;
    if (const json* t = member(fields, "title"); t && t->is_string()) {
        auto trimmed = trim_white_space(t->get_ref<const std::string&>());
        if (!trimmed.empty()) b.title = std::string(trimmed);
    }
    b.url = url;
    if (const json* f = member(fields, "folder"); f && f->is_string()) b.folder = f->get<std::string>();
    const json* bar = member(fields, "showOnBar");
    // Only an explicit false keeps the bookmark off the bar; an absent key, null or the text
    // "false" leaves it on. readLater below works the other way round and needs an explicit true.
    b.show_on_bar = !(bar && bar->is_boolean() && !bar->get<bool>());
    const json* later = member(fields, "readLater");
    b.read_later = later && later->is_boolean() && later->get<bool>();
    if (const json* at = member(fields, "readAt")) b.read_at = read_time(*at);
    b.created_at = clock::now_ms();

    // The row is written before the broadcast, so the list sent out can include it.
    CO_TRY(store::upsert_bookmark(app_->store(), b));
    CO_TRY(emit_bookmarks_list(*app_));
    co_return state::bookmark_to_json_value(b);
}

// Reads the stored bookmark, lays the given fields over it and writes the whole row back. A key
// that is absent leaves its value alone. An unknown id answers null, not an error, and writes
// nothing.
asio::awaitable<bridge::Answer> AppLibraryCommands::update_bookmark(std::string bookmark_id, json fields) {
    auto all = CO_TRY(store::query_bookmarks(app_->store(), std::nullopt));
    auto found = state::find_bookmark_by_id(std::move(all), bookmark_id);
    if (!found) co_return json(nullptr);
    state::Bookmark& b = *found;
    if (const json* v = member(fields, "title"); v && v->is_string()) b.title = v->get<std::string>();
    if (const json* v = member(fields, "url"); v && v->is_string()) b.url = v->get<std::string>();
    // Unlike the title, a present folder that is not text has an effect: {"folder": null} takes
    // the bookmark out of its folder.
    if (const json* v = member(fields, "folder"))
        b.folder = v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
    if (const json* v = member(fields, "readLater"); v && v->is_boolean()) b.read_later = v->get<bool>();
    // A present null, fraction or text clears the time, since read_time gives none for them.
    if (const json* v = member(fields, "readAt")) b.read_at = read_time(*v);
    if (const json* v = member(fields, "showOnBar"); v && v->is_boolean()) b.show_on_bar = v->get<bool>();

    CO_TRY(store::upsert_bookmark(app_->store(), b));
    CO_TRY(emit_bookmarks_list(*app_));
    co_return state::bookmark_to_json_value(b);
}

asio::awaitable<bridge::Answer> AppLibraryCommands::remove_bookmark(std::string bookmark_id) {
    // The store's result becomes the answer, and the list is broadcast whatever that result is.
    auto removed = CO_TRY(store::delete_bookmark(app_->store(), bookmark_id));
    CO_TRY(emit_bookmarks_list(*app_));
    co_return json(removed);
}

}  // namespace tarnix::app
