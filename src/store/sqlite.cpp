/*
 * Wraps the SQLite C API so that failures come back as Result errors and destructors free the
 * handles. A Connection opens and configures a database and lends out Statements, which are either
 * cached by the connection or owned by the Statement itself. An in-use mark in the cache entry,
 * shared by both sides, tells the two apart and guards against lending one twice. A caller binds,
 * steps, reads columns under strict type checks and resets before binding again. A Transaction
 * rolls back on destruction unless its commit succeeded.
 */
#include "store/sqlite.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>

#include "util/try.hpp"

namespace tarnix::store {
namespace {

const char* type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
    }
}

}  // namespace

AppError db_error(sqlite3* db) {
    // Opening leaves a null handle when SQLite cannot allocate one, so there is no connection to
    // ask for a message.
    if (!db) return AppError::db("out of memory", SQLITE_NOMEM);
    return AppError::db(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

AppError db_error(sqlite3* db, int code) {
    // The connection's message belongs to its last call; fall back to the code's text.
    if (db && sqlite3_extended_errcode(db) == code) return db_error(db);
    return AppError::db(sqlite3_errstr(code), code);
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), names_(std::move(other.names_)), in_use_(other.in_use_) {
    // The source must let go of both pointers, or its destructor would finalize the statement or
    // mark the cache entry free while the new holder uses it.
    other.stmt_ = nullptr;
    other.in_use_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // What was held so far is given back first, which is why assigning an empty Statement
        // works as an early release.
        release();
        db_ = other.db_;
        stmt_ = other.stmt_;
        names_ = std::move(other.names_);
        in_use_ = other.in_use_;
        other.stmt_ = nullptr;
        other.in_use_ = nullptr;
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
    if (!stmt_) return;
    // With a mark the statement belongs to the connection's cache: it stays compiled and becomes
    // free for the next prepare. Without one it is owned here and finalized.
    if (in_use_) {
        // The reset also ends a query left half read, which would otherwise hold its read
        // transaction open while the statement sits in the cache.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *in_use_ = false;
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
    in_use_ = nullptr;
    names_.clear();
}

// Parameter indexes count from 1, as in SQLite, whereas the column readers below count from 0.
Result<void> Statement::bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db_, rc));
    return {};
}

Result<void> Statement::bind(int index, double value) {
    int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db_, rc));
    return {};
}

Result<void> Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the viewed text may go away
    // before the statement runs. The explicit length means the view needs no terminating NUL.
    int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db_, rc));
    return {};
}

Result<void> Statement::bind_blob(int index, std::string_view bytes) {
    int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db_, rc));
    return {};
}

Result<void> Statement::bind(int index, std::nullopt_t) {
    int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db_, rc));
    return {};
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error is taken before the reset, while the connection's message still belongs to the
    // failed step.
    auto error = db_error(db_, rc);
    sqlite3_reset(stmt_);
    return std::unexpected(error);
}

// Steps to the end and discards any rows, so it also suits statements that return some.
Result<void> Statement::run() {
    for (;;) {
        auto row = TRY(step());
        if (!row) return {};
    }
}

// SQLite refuses new bindings on a statement that has been stepped until it is reset, and a reset
// alone keeps the old values. Clearing them makes a parameter that is not bound again null instead
// of repeating the previous row's value.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Result<int> Statement::column_index(std::string_view name) const {
    // The names are read on the first lookup and kept until release. The search is linear and
    // exact, and with duplicate names the leftmost column wins.
    if (names_.empty()) {
        int n = sqlite3_column_count(stmt_);
        names_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) names_.emplace_back(sqlite3_column_name(stmt_, i));
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return static_cast<int>(i);
    }
    return std::unexpected(AppError::db(fmt::format("no column found for name: {}", name)));
}

// Checks the stored type before a value is read, because SQLite's column functions convert
// silently: the text "abc" read as an integer would come out as 0. Here it gives an error naming
// the column, TEXT and INTEGER. The returned type lets the optional readers tell NULL from a
// value.
Result<int> Statement::typed(int index, int want, bool allow_null) const {
    if (index < 0 || index >= sqlite3_column_count(stmt_))
        return std::unexpected(AppError::db(fmt::format("column index out of bounds: {}", index)));
    int type = sqlite3_column_type(stmt_, index);
    if (type == SQLITE_NULL && allow_null) return type;
    if (type != want) {
        return std::unexpected(AppError::db(fmt::format("column `{}` holds {}, expected {}",
                                                        sqlite3_column_name(stmt_, index), type_name(type),
                                                        type_name(want))));
    }
    return type;
}

Result<std::optional<std::string>> Statement::optional_text_at(int index) const {
    auto type = TRY(typed(index, SQLITE_TEXT, true));
    if (type == SQLITE_NULL) return std::optional<std::string>{};
    // The text is fetched before its byte count, since fetching may convert the encoding and so
    // change the count. Using the count keeps embedded NUL characters.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return std::optional<std::string>(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
}

Result<std::string> Statement::text_at(int index) const {
    TRY(typed(index, SQLITE_TEXT, false));
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

Result<std::optional<std::int64_t>> Statement::optional_integer_at(int index) const {
    auto type = TRY(typed(index, SQLITE_INTEGER, true));
    if (type == SQLITE_NULL) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::int64_t> Statement::integer_at(int index) const {
    TRY(typed(index, SQLITE_INTEGER, false));
    return sqlite3_column_int64(stmt_, index);
}

Result<std::optional<std::string>> Statement::optional_blob_at(int index) const {
    auto type = TRY(typed(index, SQLITE_BLOB, true));
    if (type == SQLITE_NULL) return std::optional<std::string>{};
    auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
    // SQLite returns a null pointer for a zero-length blob; that becomes an empty string, distinct
    // from the empty optional of a NULL column.
    return std::optional<std::string>(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
}

// Each reader by name finds the index and hands over to its reader by index, so both forms apply
// the same type and NULL rules.
#define TARNIX_BY_NAME(ret, name, at)                          \
    ret Statement::name(std::string_view column) const {       \
        auto index = column_index(column);                     \
        if (!index) return std::unexpected(index.error());     \
        return at(*index);                                     \
    }
TARNIX_BY_NAME(Result<std::string>, text, text_at)
TARNIX_BY_NAME(Result<std::optional<std::string>>, optional_text, optional_text_at)
TARNIX_BY_NAME(Result<std::int64_t>, integer, integer_at)
TARNIX_BY_NAME(Result<std::optional<std::int64_t>>, optional_integer, optional_integer_at)
TARNIX_BY_NAME(Result<std::optional<std::string>>, optional_blob, optional_blob_at)
#undef TARNIX_BY_NAME

Result<bool> Statement::flag(std::string_view column) const {
    // Any non-zero integer counts as true, so 2 does too; NULL is an error, not false.
    auto v = TRY(integer(column));
    return v != 0;
}

Result<bool> Statement::flag_at(int index) const {
    auto v = TRY(integer_at(index));
    return v != 0;
}

// ---- Connection ----

Result<std::vector<std::string>> database_tables(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands out a handle even when opening fails, so it is owned before the check,
    // and it stays open while the error is read from it.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owned(db, sqlite3_close_v2);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db, rc));
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db, rc));
    // Declared after the connection's owner, so it is finalized before the connection closes.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(stmt, sqlite3_finalize);
    std::vector<std::string> names;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* name = sqlite3_column_text(stmt, 0);
        names.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
    }
    // The loop ends on anything but a row; without this check, a read that broke off would pass
    // for a complete list.
    if (rc != SQLITE_DONE) return std::unexpected(db_error(db, rc));
    return names;
}

namespace {

// The handle with extended result codes and the busy time-out set; closed again on failure.
[[nodiscard]] Result<sqlite3*> open_handle(const std::filesystem::path& path, int flags, const OpenOptions& options) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message lives in the handle, so it has to be read before the close.
        auto error = db_error(db, rc);
        sqlite3_close_v2(db);
        return std::unexpected(error);
    }
    // From here on, return codes carry the extended detail, which db_error compares with the
    // connection's extended code to pick the message.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busy_timeout_ms);
    return db;
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& path, const OpenOptions& options) {
    // SQLite creates a database with the umask's modes, and its WAL and shared-memory
    // files with the database's: a new one starts as the user's alone.
    if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    auto db = TRY(open_handle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, options));
    // The connection owns the handle from here, so the early returns below close it.
    std::unique_ptr<Connection> connection(new Connection(db, options));
    // SQLite falls back to reading only when the file cannot be written; no save would ever land.
    if (sqlite3_db_readonly(db, "main") == 1)
        return std::unexpected(AppError::db(fmt::format("the database {} can be read but not written", path.string()),
                                            SQLITE_READONLY));
    // Reading the journal mode is the first read of the file: a file that is no
    // database fails here, before anything is written to it.
    auto wal = connection->prepare_uncached("PRAGMA journal_mode = WAL");
    if (!wal) return std::unexpected(wal.error());
    auto row = TRY(wal->step());
    if (row) {
        auto mode = TRY(wal->text_at(0));
        if (mode != "wal") return std::unexpected(AppError::db(fmt::format("journal mode is {}, not wal", mode)));
    }
    // Only the first row was stepped; finalizing the statement ends it before the next settings
    // are made.
    wal = Statement{};
    // Foreign key enforcement belongs to the connection and is not stored in the file, so it has
    // to be set on every open.
    TRY(connection->exec("PRAGMA foreign_keys = ON"));
    // In WAL mode a commit needs no sync of its own to survive the process: only a
    // system crash can lose the last commits, never the database. A sync per commit
    // would bound page events and saves by the disk's flush rate.
    TRY(connection->exec("PRAGMA synchronous = NORMAL"));
    return connection;
}

// Common part of the two openers below, which differ in their flags. The settings are made before
// the caller can prepare anything, and one that is refused fails the open instead of being left as
// it was. Neither caller passes the create flag, so a missing file is an error and not a new empty
// database.
Result<std::unique_ptr<Connection>> Connection::open_distrusted(const std::filesystem::path& path, int flags,
                                                             const OpenOptions& options) {
    auto db = TRY(open_handle(path, flags, options));
    std::unique_ptr<Connection> connection(new Connection(db, options));
    for (int setting : {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION,
                        SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW}) {
        if (sqlite3_db_config(db, setting, 0, nullptr) != SQLITE_OK) return std::unexpected(db_error(db));
    }
    // Defensive mode makes SQLite refuse statements that would write directly to the schema table
    // or to shadow tables.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
        return std::unexpected(db_error(db));
    return connection;
}

Result<std::unique_ptr<Connection>> Connection::open_foreign(const std::filesystem::path& path,
                                                         const OpenOptions& options) {
    return open_distrusted(path, SQLITE_OPEN_READONLY, options);
}

Result<std::unique_ptr<Connection>> Connection::open_foreign_copy(const std::filesystem::path& path,
                                                              const OpenOptions& options) {
    return open_distrusted(path, SQLITE_OPEN_READWRITE, options);
}

Connection::~Connection() {
    // Cached statements are finalized even when marked in use, so a Statement that came from the
    // cache must be gone before its connection is.
    for (auto& entry : cache_order_) sqlite3_finalize(entry.stmt);
    sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare(std::string_view sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) {
        auto node = it->second;
        if (!node->in_use) {
            // The back of the list is the most recently used end. Splicing relinks the node
            // without moving it, so the map's iterator and the pointer to its mark stay valid.
            cache_order_.splice(cache_order_.end(), cache_order_, node);
            node->in_use = true;
            return Statement(db_, node->stmt, &node->in_use);
        }
        // The same SQL is already held elsewhere. A separate statement keeps the two holders from
        // overwriting each other's bindings and position.
        return prepare_uncached(sql);
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                nullptr);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db_, rc));
    // A capacity of 0 turns the cache off, and the returned Statement finalizes its own handle.
    if (options_.statement_cache == 0) return Statement(db_, stmt, nullptr);
    // Make room: drop the least recently used statement that nobody holds.
    if (cache_order_.size() >= options_.statement_cache) {
        for (auto it = cache_order_.begin(); it != cache_order_.end(); ++it) {
            if (it->in_use) continue;
            // The map entry goes first, while the list node holding its SQL text still exists.
            cache_.erase(it->sql);
            sqlite3_finalize(it->stmt);
            cache_order_.erase(it);
            break;
        }
    }
    // The entry starts out marked as in use, because it is lent to the caller at once. List nodes
    // keep their address, which lets the Statement point at the mark.
    cache_order_.push_back(Cached{std::string(sql), stmt, true});
    auto node = std::prev(cache_order_.end());
    cache_.emplace(node->sql, node);
    return Statement(db_, stmt, &node->in_use);
}

Result<Statement> Connection::prepare_uncached(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(db_error(db_, rc));
    return Statement(db_, stmt, nullptr);
}

Result<void> Connection::exec(std::string_view sql) {
    // sqlite3_exec takes no length and needs a terminating NUL, which a view does not promise.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string m = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return std::unexpected(AppError::db(std::move(m), sqlite3_extended_errcode(db_)));
    }
    return {};
}

// SQLite switches autocommit off at BEGIN and on again when the transaction ends, so 0 means one
// is open.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& connection) {
    // Takes the write lock at once, so a competing writer is met here, after the busy time-out,
    // and not halfway through the writes.
    TRY(connection.exec("BEGIN IMMEDIATE"));
    return Transaction(connection);
}

Result<Transaction> Transaction::begin_read(Connection& connection) {
    // Takes no lock yet; the first read fixes the state of the database that later reads in this
    // transaction see.
    TRY(connection.exec("BEGIN DEFERRED"));
    return Transaction(connection);
}

Transaction::~Transaction() {
    // SQLite can roll back by itself after some errors, such as a full disk, and a ROLLBACK with
    // no transaction open would fail, so the state is asked first.
    if (connection_ && connection_->in_transaction()) (void)connection_->exec("ROLLBACK");
}

Result<void> Transaction::commit() {
    if (!connection_) return std::unexpected(AppError::db("the transaction has already ended"));
    auto r = connection_->exec("COMMIT");
    if (!r) return r;  // the destructor rolls back what is left
    // Marks the end: the destructor then does nothing, and a second commit gets the error above.
    connection_ = nullptr;
    return {};
}

}  // namespace tarnix::store
