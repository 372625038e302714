#pragma once
// The app-wide JSON documents of table kv ("settings", "boosts", "window").

#include <optional>
#include <string>
#include <string_view>

#include "store/store.hpp"

namespace tarnix::store {

inline constexpr std::string_view put_kv_sql =
    "INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value";

// The stored text, unchanged and unparsed; none when the key was never written.
[[nodiscard]] Result<std::optional<std::string>> get_kv(const Store& store, std::string_view key);
[[nodiscard]] Result<std::optional<std::string>> get_kv(Connection& connection, std::string_view key);

// Writes one document on the given connection (inside the caller's transaction, if any).
[[nodiscard]] Result<void> put_kv(Connection& connection, std::string_view key, std::string_view value);

}  // namespace tarnix::store
