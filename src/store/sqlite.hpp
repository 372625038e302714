#pragma once
// A thin RAII layer over libsqlite3: one connection, its prepared statements and
// transactions. Every failure is an AppError of kind Db with SQLite's own message.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/app_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tarnix::store {

// The names of the tables in an existing database file, read through a
// read-only connection that changes nothing in it (no journal mode is set).
[[nodiscard]] Result<std::vector<std::string>> database_tables(const std::filesystem::path& path);

// The error of the connection's last failed call.
AppError db_error(sqlite3* db);
AppError db_error(sqlite3* db, int code);

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1, as in SQLite.
    [[nodiscard]] Result<void> bind(int index, std::int64_t value);
    [[nodiscard]] Result<void> bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    [[nodiscard]] Result<void> bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    [[nodiscard]] Result<void> bind(int index, double value);
    [[nodiscard]] Result<void> bind(int index, std::string_view value);
    [[nodiscard]] Result<void> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    [[nodiscard]] Result<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    [[nodiscard]] Result<void> bind(int index, std::nullopt_t);
    [[nodiscard]] Result<void> bind_blob(int index, std::string_view bytes);
    template <class T>
    [[nodiscard]] Result<void> bind(int index, const std::optional<T>& value) {
        if (!value) return bind(index, std::nullopt);
        return bind(index, *value);
    }
    // Binds every argument in order from parameter 1.
    template <class... Ts>
    [[nodiscard]] Result<void> bind_all(const Ts&... values) {
        int index = 0;
        Result<void> r;
        ((r = r ? bind(++index, values) : r), ...);
        return r;
    }

    // True when a row is ready, false when the statement is done.
    [[nodiscard]] Result<bool> step();
    // Steps to the end; for statements that give no rows.
    [[nodiscard]] Result<void> run();
    // Readies the statement to run again; the bindings are cleared too.
    void reset();

    // Columns of the current row, by name; a wrong type, a NULL where a value is
    // required or a missing column is a Db error.
    [[nodiscard]] Result<std::string> text(std::string_view column) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_text(std::string_view column) const;
    [[nodiscard]] Result<std::int64_t> integer(std::string_view column) const;
    [[nodiscard]] Result<std::optional<std::int64_t>> optional_integer(std::string_view column) const;
    // Flags read as true for any value other than 0.
    [[nodiscard]] Result<bool> flag(std::string_view column) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_blob(std::string_view column) const;

    // Columns by position, counted from 0.
    [[nodiscard]] Result<std::string> text_at(int index) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_text_at(int index) const;
    [[nodiscard]] Result<std::int64_t> integer_at(int index) const;
    [[nodiscard]] Result<std::optional<std::int64_t>> optional_integer_at(int index) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_blob_at(int index) const;
    [[nodiscard]] Result<bool> flag_at(int index) const;
    // A column's position by its name; a missing column is a Db error.
    [[nodiscard]] Result<int> column_at(std::string_view name) const { return column_index(name); }

    bool valid() const { return stmt_ != nullptr; }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt, bool* in_use) : db_(db), stmt_(stmt), in_use_(in_use) {}
    void release();
    [[nodiscard]] Result<int> column_index(std::string_view name) const;
    [[nodiscard]] Result<int> typed(int index, int want, bool allow_null) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    // Column names, read once: mappers look every field up by name on every row.
    mutable std::vector<std::string> names_;
    bool* in_use_ = nullptr;  // set when owned by the connection's cache: reset, not finalized
};

struct OpenOptions {
    int busy_timeout_ms = 5000;
    std::size_t statement_cache = 100;
};

class Connection {
public:
    // Opens (creating when missing) for reading and writing, then sets the
    // write-ahead log and foreign-key enforcement. A file that SQLite can only
    // open for reading is refused rather than opened read-only.
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& path, const OpenOptions& options = {});
    // Opens a database that is not ours (another program's file) for reading only:
    // nothing is created or written, the schema's functions and views are not
    // trusted, views and triggers are off and extensions cannot be loaded.
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open_foreign(const std::filesystem::path& path,
                                                                          const OpenOptions& options = {});
    // The same distrust for our own private copy of such a file (in a folder only
    // we can reach), opened for writing as well so that SQLite can roll back a
    // journal the other program left mid-write. Nothing is created.
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open_foreign_copy(const std::filesystem::path& path,
                                                                               const OpenOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A statement from the connection's cache (at most `statement_cache` kept).
    // Only one user of the same SQL text at a time: a cached statement is reset
    // when its Statement handle goes.
    [[nodiscard]] Result<Statement> prepare(std::string_view sql);
    // A statement of its own, finalized when the handle goes.
    [[nodiscard]] Result<Statement> prepare_uncached(std::string_view sql);
    // Runs one or more statements that give no rows.
    [[nodiscard]] Result<void> exec(std::string_view sql);

    bool in_transaction() const;
    std::int64_t last_insert_rowid() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db, OpenOptions options) : db_(db), options_(options) {}
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open_distrusted(const std::filesystem::path& path, int flags,
                                                                             const OpenOptions& options);

    sqlite3* db_;
    OpenOptions options_;
    struct Cached {
        std::string sql;
        sqlite3_stmt* stmt;
        bool in_use;
    };
    // Least recently used at the front.
    std::list<Cached> cache_order_;
    std::unordered_map<std::string_view, std::list<Cached>::iterator> cache_;
};

// BEGIN IMMEDIATE: takes the write lock up front, so a transaction never fails
// half-way while upgrading from reader to writer. Rolled back when dropped
// without commit.
class Transaction {
public:
    [[nodiscard]] static Result<Transaction> begin(Connection& connection);
    // BEGIN DEFERRED, for reads that must see one committed state.
    [[nodiscard]] static Result<Transaction> begin_read(Connection& connection);
    Transaction(Transaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    [[nodiscard]] Result<void> commit();
    Connection& connection() const { return *connection_; }

private:
    explicit Transaction(Connection& c) : connection_(&c) {}
    Connection* connection_;
};

}  // namespace tarnix::store
