#include "store/kv.hpp"

#include "util/try.hpp"

namespace tarnix::store {

Result<std::optional<std::string>> get_kv(Connection& c, std::string_view key) {
    auto s = TRY(c.prepare("SELECT value FROM kv WHERE key = ?"));
    TRY(s.bind(1, key));
    auto row = TRY(s.step());
    if (!row) return std::optional<std::string>{};
    auto value = TRY(s.text("value"));
    return std::optional<std::string>(std::move(value));
}

Result<std::optional<std::string>> get_kv(const Store& store, std::string_view key) {
    auto c = TRY(store.connection());
    return get_kv(*c, key);
}

Result<void> put_kv(Connection& c, std::string_view key, std::string_view value) {
    auto s = TRY(c.prepare(put_kv_sql));
    TRY(s.bind_all(key, value));
    return s.run();
}

}  // namespace tarnix::store
