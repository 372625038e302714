/*
 * Brings a database up to the schema the program carries and keeps a row for each script it has
 * applied. run_migrations first reads the whole bookkeeping table and refuses to go on if it
 * disagrees with the given list; after that it walks the list in order. A script with a matching
 * row is skipped, and one without goes to apply, which runs it and records its SHA-384 digest.
 * That digest is how a later start notices that an applied script has been edited.
 */
#include "store/migrations.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "util/try.hpp"

namespace tarnix::store {
namespace {

constexpr std::string_view create_bookkeeping =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version INTEGER PRIMARY KEY,"
    " description TEXT NOT NULL,"
    " installed_at INTEGER NOT NULL,"   // ms since the Unix epoch
    " success INTEGER NOT NULL,"
    " checksum BLOB NOT NULL,"          // SHA-384 of the migration's text
    " execution_ms INTEGER NOT NULL)";

AppError migrate_error(std::string message) { return MigrateError{std::move(message)}; }

// Keeps the database's own cause as the message when there is one and falls back to the displayed
// text, with the context in front, as in "bookkeeping: <cause>".
AppError migrate_error(const AppError& db, std::string_view context) {
    return MigrateError{fmt::format("{}: {}", context, db.cause().value_or(db.display()))};
}

struct Recorded {
    bool success;
    std::string checksum;
};

// Runs one script and its bookkeeping row in a single transaction. An error returns before the
// commit, so this code writes success as the literal 1 and has no path that records a failure.
[[nodiscard]] Result<void> apply(Connection& c, const Migration& m, std::string_view checksum) {
    auto started = std::chrono::steady_clock::now();
    auto tx = TRY(Transaction::begin(c));
    TRY(c.exec(m.sql));
    auto insert = c.prepare_uncached(
        "INSERT INTO schema_migrations (version, description, installed_at, success, checksum, execution_ms)"
        " VALUES (?, ?, ?, 1, ?, ?)");
    if (!insert) return std::unexpected(insert.error());
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    // Taken before the row is written, because the row stores it; the time of the insert and the
    // commit is not counted.
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    TRY(insert->bind_all(m.version, m.description, std::int64_t{now}));
    // bind_all filled parameters 1 to 3. The literal 1 for success takes no parameter, so the
    // checksum is number 4 although it is the fifth column.
    TRY(insert->bind_blob(4, checksum));
    TRY(insert->bind(5, std::int64_t{took.count()}));
    TRY(insert->run());
    // Gives up the insert statement before the commit, so it is not still held when the
    // transaction ends.
    insert = Statement{};
    return tx.commit();
}

}  // namespace

// Returns the 48 raw bytes, not hex text; the checksum column stores them and run_migrations
// compares them in that form.
std::array<unsigned char, 48> sha384(std::string_view bytes) {
    std::array<unsigned char, 48> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha384(), nullptr);
    return digest;
}

Result<void> run_migrations(Connection& c, std::span<const Migration> migrations) {
    if (auto r = c.exec(create_bookkeeping); !r) return std::unexpected(migrate_error(r.error(), "bookkeeping"));

    // Ordered by version, so the checks below report the lowest offending version first.
    std::map<std::int64_t, Recorded> recorded;
    {
        auto select = c.prepare_uncached("SELECT version, success, checksum FROM schema_migrations ORDER BY version");
        if (!select) return std::unexpected(migrate_error(select.error(), "bookkeeping"));
        for (;;) {
            auto row = select->step();
            if (!row) return std::unexpected(migrate_error(row.error(), "bookkeeping"));
            if (!*row) break;
            auto version = select->integer_at(0);
            auto success = select->integer_at(1);
            auto checksum = select->optional_blob_at(2);
            // A value that cannot be read, or a NULL checksum, stops the run here rather than
            // being taken for a migration not yet applied.
            if (!version || !success || !checksum || !*checksum)
                return std::unexpected(migrate_error("the migration bookkeeping cannot be read"));
            recorded[*version] = Recorded{*success != 0, **checksum};
        }
    }
    for (auto& [version, row] : recorded) {
        if (!row.success) return std::unexpected(migrate_error(fmt::format("migration {} is recorded as failed", version)));
    }
    for (auto& [version, row] : recorded) {
        bool known = std::ranges::any_of(migrations, [&](const Migration& m) { return m.version == version; });
        if (!known) {
            return std::unexpected(migrate_error(fmt::format(
                "migration {} was applied by a newer version of the program and is not known to this one", version)));
        }
    }
    for (const auto& m : migrations) {
        auto digest = sha384(m.sql);
        // Only a view into digest, which lives until the end of this loop pass and so outlasts the
        // call to apply.
        std::string_view checksum(reinterpret_cast<const char*>(digest.data()), digest.size());
        if (auto it = recorded.find(m.version); it != recorded.end()) {
            if (it->second.checksum != checksum)
                return std::unexpected(migrate_error(fmt::format("migration {} was changed after it was applied", m.version)));
            continue;
        }
        // Stops at the first failure. Migrations committed earlier in the loop stay applied, and
        // the next run skips them by their checksums.
        if (auto r = apply(c, m, checksum); !r)
            return std::unexpected(migrate_error(r.error(), fmt::format("migration {} ({})", m.version, m.description)));
    }
    return {};
}

}  // namespace tarnix::store
