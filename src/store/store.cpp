/*
 * Opens the program's database in a fixed order: the folder lock first, then the check of a file
 * already there, and only then the pool and the migrations. The first failing step returns its
 * error, so a refused file never reaches the pool. The returned Store takes over both the pool and
 * the lock.
 */
#include "store/store.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "store/migrations.hpp"
#include "util/try.hpp"

namespace tarnix::store {

namespace {

// A file that exists must be one of ours (or an SQLite file without tables)
// before anything is written to it.
[[nodiscard]] Result<void> check_existing_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(AppError::db(fmt::format("the database {} cannot be read: {}", path.string(), ec.message())));
    // SQLite takes a zero-byte file for a valid empty database, so it would pass the table check
    // below as new.
    if (size == 0) {
        return std::unexpected(AppError::db(fmt::format(
            "the database {} is empty (0 bytes), as a cut-off write leaves it; it is not opened so that nothing "
            "more is lost: move it away to start with a new one",
            path.string())));
    }
    auto tables = TRY(database_tables(path));
    // Tables {notes} are refused, {notes, schema_migrations} go on.
    if (tables.empty() || std::ranges::find(tables, "schema_migrations") != tables.end()) return {};
    return std::unexpected(AppError::db(fmt::format(
        "the database {} belongs to another program (it has tables but no record of this program's migrations); "
        "it is left unchanged", path.string())));
}

}  // namespace

Result<Store> open_store(const std::filesystem::path& path, const PoolOptions& options) {
    auto lock = TRY(FolderLock::take(path));
    TRY(check_existing_file(path));
    auto pool = Pool::create(path, options);
    auto lease = TRY(pool->acquire());
    TRY(run_migrations(*lease, embedded_migrations()));
    return Store(std::move(pool), std::move(lock));
}

}  // namespace tarnix::store
