#include "store/kv.hpp"

namespace tarnix::store {

Result<std::optional<std::string>> get_kv(Connection& c, std::string_view key) {
    auto s = c.prepare("SELECT value FROM kv WHERE key = ?");
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind(1, key); !r) return std::unexpected(r.error());
    auto row = s->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    auto value = s->text("value");
    if (!value) return std::unexpected(value.error());
    return std::optional<std::string>(std::move(*value));
}

Result<std::optional<std::string>> get_kv(const Store& store, std::string_view key) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    return get_kv(**c, key);
}

Result<void> put_kv(Connection& c, std::string_view key, std::string_view value) {
    auto s = c.prepare(put_kv_sql);
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind_all(key, value); !r) return r;
    return s->run();
}

}  // namespace tarnix::store
