/*
 * Wraps SQLite handles so that each is released by its owner: a Connection owns the database
 * handle, a cache of persistent statements keyed by SQL text, and per-type caches, while each
 * Statement handle either finalizes a statement of its own or only resets one the connection
 * keeps. Failures become DbError values carrying the result code and, where a handle exists, the
 * connection's message. Transaction and ReadSnapshot send BEGIN, COMMIT and ROLLBACK through
 * Connection::exec and check in_transaction before ending anything. Cached statements are
 * finalized before the handle closes.
 */
#include "db/sqlite.h"

#include <utility>

namespace qv::sqlite {

namespace {
// Prefers the connection's message, which can name the failing table or column. With no handle, as
// after an open that returned none, or a null message, it falls back to SQLite's generic text for
// the code.
DbError error_of(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return DbError{rc, message != nullptr ? message : sqlite3_errstr(rc)};
}
DbError type_error(int column) {
  return DbError{SQLITE_MISMATCH, "Invalid column type at index " + std::to_string(column)};
}
}  // namespace

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      caches_(std::move(other.caches_)) {
  // A moved-from map is only valid but unspecified; clearing it leaves the source with no
  // statement pointers, so its destructor's close finalizes nothing now owned here.
  other.cache_.clear();
  other.caches_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Releases this connection's own handle and statements first, since assigning over them would
    // leak both.
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
    caches_ = std::move(other.caches_);
    other.caches_.clear();
  }
  return *this;
}

// Passing 0 turns the statistics off; sqlite3_config is accepted only before the library
// initializes, and its result is ignored here.
void count_no_allocations() { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

DbResult<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even on failure; its message is read before closing,
    // because closing frees it.
    DbError error = error_of(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(error);
  }
  // With extended codes the upper bits carry detail (SQLITE_BUSY_SNAPSHOT is SQLITE_BUSY | 2<<8),
  // which is why callers compare code & 0xFF against a primary code.
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

void Connection::finalize_cache() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
}

// caches_ is cleared even with no handle, because connection_cache can fill it on a default-made
// connection. Statements are finalized before sqlite3_close_v2, which would otherwise keep the
// handle alive until they were.
void Connection::close() {
  caches_.clear();
  if (db_ == nullptr) return;
  finalize_cache();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Connection::try_close() {
  if (db_ == nullptr) return true;
  // The cached statements are finalized even when the close then fails; cache_ is empty
  // afterwards, so each is prepared again on its next use.
  finalize_cache();
  if (sqlite3_close(db_) != SQLITE_OK) return false;
  db_ = nullptr;
  return true;
}

DbResult<int64_t> Connection::data_version() {
  // The handle's destructor resets the cached statement on return, so the next call steps it from
  // the start again.
  auto stmt = cached("PRAGMA data_version");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(DbError{SQLITE_DONE, "Query returned no rows"});
  return stmt->integer(0);
}

DbError Connection::last_error() const { return error_of(db_, sqlite3_errcode(db_)); }

DbResult<void> Connection::exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is allocated by SQLite; it is copied into the DbError before sqlite3_free
    // releases it.
    DbError error{rc, message != nullptr ? message : sqlite3_errstr(rc)};
    sqlite3_free(message);
    return std::unexpected(error);
  }
  return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The size is passed, so the view need not be null-terminated; anything after the first
  // statement is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  // Text holding only whitespace or comments prepares with SQLITE_OK but a null statement,
  // reported as SQLITE_MISUSE.
  if (rc != SQLITE_OK || stmt == nullptr) {
    sqlite3_finalize(stmt);
    return std::unexpected(rc != SQLITE_OK ? error_of(db_, rc) : DbError{SQLITE_MISUSE, "empty statement"});
  }
  return Statement(stmt, db_, true);
}

DbResult<Statement> Connection::cached(std::string_view sql) {
  auto found = cache_.find(std::string(sql));
  if (found != cache_.end()) {
    // Still stepping through rows for an outer caller: a nested use gets a statement of its own.
    if (sqlite3_stmt_busy(found->second) != 0) return prepare(sql);
    // Not owned: dropping this handle resets and unbinds the statement, which stays in cache_
    // until the connection finalizes it.
    return Statement(found->second, db_, false);
  }
  sqlite3_stmt* stmt = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement is kept and reused, so it is allocated
  // outside lookaside memory.
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &stmt, nullptr);
  if (rc != SQLITE_OK || stmt == nullptr) {
    sqlite3_finalize(stmt);
    return std::unexpected(rc != SQLITE_OK ? error_of(db_, rc) : DbError{SQLITE_MISUSE, "empty statement"});
  }
  // Stored only after a successful prepare, so a failure leaves no entry behind.
  cache_.emplace(std::string(sql), stmt);
  return Statement(stmt, db_, false);
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    // A cached statement is reset and unbound rather than finalized, so the connection can hand it
    // out again with no leftover parameters.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

// The source keeps db_ and owned_ but loses its statement, so its destructor does nothing.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_), owned_(other.owned_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Runs this handle's own release, finalize or reset, before taking over the other's statement.
    this->~Statement();
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
    owned_ = other.owned_;
  }
  return *this;
}

DbError Statement::error() const { return error_of(db_, sqlite3_errcode(db_)); }

DbResult<void> Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

DbResult<void> Statement::bind(int index, std::string_view value) {
  // An empty view may carry a null pointer, which SQLite would store as NULL instead of ''.
  const char* bytes = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after binding.
  return check_bind(sqlite3_bind_text64(stmt_, index, bytes, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
DbResult<void> Statement::bind(int index, int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}
DbResult<void> Statement::bind(int index, std::nullopt_t) { return check_bind(sqlite3_bind_null(stmt_, index)); }
DbResult<void> Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}
DbResult<void> Statement::bind(int index, const std::optional<std::string_view>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}
DbResult<void> Statement::bind(int index, const std::optional<int64_t>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

// Any other code, such as a constraint failure or SQLITE_BUSY, becomes an error with the
// connection's message.
DbResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_of(db_, rc));
}

DbResult<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

DbResult<std::string> Statement::text(int column) const {
  auto view = text_view(column);
  if (!view) return std::unexpected(view.error());
  return std::string(*view);
}

DbResult<std::string_view> Statement::text_view(int column) const {
  // One look-up of the column's value, not one for each of its type, text and size.
  sqlite3_value* value = sqlite3_column_value(stmt_, column);
  // The type is checked first: reading a non-text value as text would convert it, and a typed read
  // refuses that.
  if (sqlite3_value_type(value) != SQLITE_TEXT) return std::unexpected(type_error(column));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  int size = sqlite3_value_bytes(value);
  return bytes != nullptr ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
}

DbResult<int64_t> Statement::integer(int column) const {
  // No conversion: a REAL 2.0 or a TEXT '2' fails with SQLITE_MISMATCH.
  if (column_type(column) != SQLITE_INTEGER) return std::unexpected(type_error(column));
  return sqlite3_column_int64(stmt_, column);
}

DbResult<std::optional<std::string>> Statement::optional_text(int column) const {
  // NULL is checked first because text would refuse a NULL column as a type mismatch.
  if (is_null(column)) return std::optional<std::string>();
  auto value = text(column);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

DbResult<std::optional<int64_t>> Statement::optional_integer(int column) const {
  if (is_null(column)) return std::optional<int64_t>();
  auto value = integer(column);
  if (!value) return std::unexpected(value.error());
  return std::optional<int64_t>(*value);
}

// Unlike a cached handle's destructor this keeps the statement in use; the bindings are cleared
// too, so each parameter must be bound again.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

DbResult<Transaction> Transaction::begin_read(Connection& connection) {
  if (auto begun = connection.exec("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  return Transaction(connection);
}

DbResult<Transaction> Transaction::begin(Connection& connection) {
  if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  return Transaction(connection);
}

Transaction::~Transaction() { rollback(); }

// SQLite can end a transaction by itself after some errors, so ROLLBACK is sent only while one is
// still open; clearing connection_ makes the destructor's later call do nothing.
void Transaction::rollback() {
  if (connection_ != nullptr && connection_->in_transaction()) {
    (void)connection_->exec("ROLLBACK");
  }
  connection_ = nullptr;
}

DbResult<void> Transaction::commit() {
  auto committed = connection_->exec("COMMIT");
  if (!committed) {
    rollback();
    return committed;
  }
  // Cleared so that the destructor sends no ROLLBACK after a successful commit.
  connection_ = nullptr;
  return {};
}

// began_ is set only when this object's own BEGIN succeeded, so a snapshot made inside an outer
// transaction begins and ends nothing.
ReadSnapshot::ReadSnapshot(Connection& connection) {
  // Without it the reads still run, each in a transaction of its own.
  if (!connection.in_transaction() && connection.exec("BEGIN")) began_ = &connection;
}

ReadSnapshot::~ReadSnapshot() {
  // COMMIT ends the read transaction; the in_transaction check skips one that has already ended.
  if (began_ != nullptr && began_->in_transaction()) (void)began_->exec("COMMIT");
}

DbResult<int64_t> query_integer(Connection& connection, std::string_view sql) {
  // A statement of its own, finalized on return, so nothing is added to the connection's cache;
  // only the first row is read.
  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(DbError{SQLITE_DONE, "Query returned no rows"});
  return stmt->integer(0);
}

DbResult<std::string> query_text(Connection& connection, std::string_view sql) {
  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(DbError{SQLITE_DONE, "Query returned no rows"});
  return stmt->text(0);
}

}  // namespace qv::sqlite
