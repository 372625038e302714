#include "store/library_writes.hpp"

#include <string>
#include <vector>

namespace tarnix::store {

namespace {

template <class... Ts>
Result<bool> run_and_count(const Store& store, std::string_view sql, const Ts&... values) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    auto s = (*c)->prepare(sql);
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind_all(values...); !r) return std::unexpected(r.error());
    if (auto r = s->run(); !r) return std::unexpected(r.error());
    return (*c)->changes() > 0;
}

}  // namespace

Result<void> clear_history(const Store& store, std::optional<std::string_view> workspace_id) {
    auto done = run_and_count(store, "DELETE FROM history WHERE ?1 IS NULL OR profile_id = ?1", workspace_id);
    if (!done) return std::unexpected(done.error());
    return {};
}

Result<std::size_t> delete_visits_matching(const Store& store, std::string_view workspace_id,
                                           const std::function<bool(std::string_view url)>& matches) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    auto tx = Transaction::begin(**c);
    if (!tx) return std::unexpected(tx.error());
    std::vector<std::int64_t> ids;
    {
        auto s = (*c)->prepare("SELECT id, url FROM history WHERE profile_id = ?");
        if (!s) return std::unexpected(s.error());
        if (auto r = s->bind_all(workspace_id); !r) return std::unexpected(r.error());
        for (;;) {
            auto row = s->step();
            if (!row) return std::unexpected(row.error());
            if (!*row) break;
            auto url = s->text_at(1);
            if (!url) return std::unexpected(url.error());
            if (!matches(*url)) continue;
            auto id = s->integer_at(0);
            if (!id) return std::unexpected(id.error());
            ids.push_back(*id);
        }
    }
    auto drop = (*c)->prepare("DELETE FROM history WHERE id = ?");
    if (!drop) return std::unexpected(drop.error());
    for (std::int64_t id : ids) {
        drop->reset();
        if (auto r = drop->bind_all(id); !r) return std::unexpected(r.error());
        if (auto r = drop->run(); !r) return std::unexpected(r.error());
    }
    if (auto r = tx->commit(); !r) return std::unexpected(r.error());
    return ids.size();
}

Result<bool> delete_bookmark(const Store& store, std::string_view bookmark_id) {
    return run_and_count(store, "DELETE FROM bookmarks WHERE id = ?", bookmark_id);
}

Result<bool> delete_download(const Store& store, std::string_view download_id) {
    return run_and_count(store, "DELETE FROM downloads WHERE id = ?", download_id);
}

}  // namespace tarnix::store
