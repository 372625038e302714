#include "store/library_writes.hpp"

#include <string>
#include <vector>

#include "util/try.hpp"

namespace tarnix::store {

namespace {

template <class... Ts>
[[nodiscard]] Result<bool> run_and_count(const Store& store, std::string_view sql, const Ts&... values) {
    auto c = TRY(store.connection());
    auto s = TRY(c->prepare(sql));
    TRY(s.bind_all(values...));
    TRY(s.run());
    return c->changes() > 0;
}

}  // namespace

Result<void> clear_history(const Store& store, std::optional<std::string_view> workspace_id) {
    TRY(run_and_count(store, "DELETE FROM history WHERE ?1 IS NULL OR profile_id = ?1", workspace_id));
    return {};
}

Result<std::size_t> delete_visits_matching(const Store& store, std::string_view workspace_id,
                                           const std::function<bool(std::string_view url)>& matches) {
    auto c = TRY(store.connection());
    auto tx = TRY(Transaction::begin(*c));
    std::vector<std::int64_t> ids;
    {
        auto s = TRY(c->prepare("SELECT id, url FROM history WHERE profile_id = ?"));
        TRY(s.bind_all(workspace_id));
        for (;;) {
            auto row = TRY(s.step());
            if (!row) break;
            auto url = TRY(s.text_at(1));
            if (!matches(url)) continue;
            auto id = TRY(s.integer_at(0));
            ids.push_back(id);
        }
    }
    auto drop = TRY(c->prepare("DELETE FROM history WHERE id = ?"));
    for (std::int64_t id : ids) {
        drop.reset();
        TRY(drop.bind_all(id));
        TRY(drop.run());
    }
    TRY(tx.commit());
    return ids.size();
}

Result<bool> delete_bookmark(const Store& store, std::string_view bookmark_id) {
    return run_and_count(store, "DELETE FROM bookmarks WHERE id = ?", bookmark_id);
}

Result<bool> delete_download(const Store& store, std::string_view download_id) {
    return run_and_count(store, "DELETE FROM downloads WHERE id = ?", download_id);
}

}  // namespace tarnix::store
