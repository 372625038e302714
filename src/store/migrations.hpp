#pragma once
// The schema migrations that the program carries, and the step that applies them.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "store/sqlite.hpp"

namespace tarnix::store {

struct Migration {
    std::int64_t version;
    std::string_view description;
    std::string_view sql;
};

// The files of migrations/, in ascending version order (generated at build time).
std::span<const Migration> embedded_migrations();

std::array<unsigned char, 48> sha384(std::string_view bytes);

// Applies what is missing of `migrations` (ascending versions) on one connection.
// Each migration runs together with its bookkeeping row in one transaction.
// Fails with Migrate on a recorded failure, a recorded version not among
// `migrations`, a changed text or an error while running one.
[[nodiscard]] Result<void> run_migrations(Connection& connection, std::span<const Migration> migrations);

}  // namespace tarnix::store
