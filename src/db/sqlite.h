#pragma once
// A thin RAII layer over SQLite: connections, prepared statements with typed column reads,
// and the transaction guard that rolls back when dropped unfinished.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace qv::sqlite {

// Called once at the start of every program that runs operations, before any thread is started
// and before any connection opens: SQLite then keeps no process-wide count of its allocations, which
// nothing here reads and which every allocation of every connection took one mutex for.
void count_no_allocations();

// The library's own failure. Callers normally replace it by "Local database operation failed".
struct DbError {
  int code = SQLITE_ERROR;
  std::string message;
};

template <class T>
using DbResult = std::expected<T, DbError>;

class Statement;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the database at `path` with SQLite's open `flags`, extended result codes on. Fails with
  // the library's error; nothing stays open then.
  static DbResult<Connection> open(const std::string& path, int flags);

  bool is_open() const { return db_ != nullptr; }
  sqlite3* raw() const { return db_; }
  void close();
  // Closes now or not at all: false, with the connection still open and usable, when SQLite
  // refuses (a statement outside the connection's cache is still alive).
  bool try_close();

  // Runs a batch of statements, stopping at the first failure, whose error it answers; the
  // statements before it keep their effect.
  DbResult<void> exec(const char* sql);
  // A statement of its own, finalized when the handle drops. Fails with the library's error.
  DbResult<Statement> prepare(std::string_view sql);
  // A statement kept by the connection for its lifetime; reset and unbound when the handle drops.
  // While an outer caller is still stepping through it, a nested caller gets a statement of its own.
  // Fails with the library's error.
  DbResult<Statement> cached(std::string_view sql);
  bool in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }
  int64_t changes() const { return sqlite3_changes64(db_); }
  DbError last_error() const;

  // "PRAGMA data_version": another value than last time means another connection has committed a
  // change to the file since.
  DbResult<int64_t> data_version();

  // A cache a layer above keeps for this connection alone, of what it read: one object of each
  // type, made on first use and dropped with the connection. Nothing but caches goes here; what an
  // operation must know is passed to it. The two: RangeReadMemory (records/shift_reads.cpp) and
  // SnapshotCache (location_schedule/week_status.cpp).
  template <class T>
  T& connection_cache() {
    auto& slot = caches_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  void finalize_cache();

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> caches_;
};

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  DbResult<void> bind(int index, std::string_view value);
  DbResult<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  DbResult<void> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  DbResult<void> bind(int index, int64_t value);
  DbResult<void> bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  DbResult<void> bind(int index, std::nullopt_t);
  DbResult<void> bind(int index, const std::optional<std::string>& value);
  // An absent text binds NULL.
  DbResult<void> bind(int index, const std::optional<std::string_view>& value);
  DbResult<void> bind(int index, const std::optional<int64_t>& value);

  // Binds each value to the next position, starting at 1; stops at the first failure, whose error it
  // answers.
  template <class... Values>
  DbResult<void> bind_all(const Values&... values) {
    int index = 0;
    DbResult<void> outcome;
    ((outcome ? (outcome = bind(++index, values)) : outcome), ...);
    return outcome;
  }

  // True when a row is ready, false when the statement is done; the library's error otherwise
  // (SQLITE_BUSY once the busy timeout has passed).
  DbResult<bool> step();
  // Steps until done, for statements without rows; fails like `step`.
  DbResult<void> run();

  int column_type(int column) const { return sqlite3_column_type(stmt_, column); }
  bool is_null(int column) const { return column_type(column) == SQLITE_NULL; }
  // A number column (integer or real) as a real.
  double real(int column) const { return sqlite3_column_double(stmt_, column); }
  // Typed reads: a value stored with another type is a failure, never a conversion.
  DbResult<std::string> text(int column) const;
  // The same text without a copy, valid until the statement steps again or is reset.
  DbResult<std::string_view> text_view(int column) const;
  DbResult<int64_t> integer(int column) const;
  DbResult<std::optional<std::string>> optional_text(int column) const;
  DbResult<std::optional<int64_t>> optional_integer(int column) const;

  // The row reader: the first sizeof...(Columns) columns of the current row, each read by its
  // type (std::string, int64_t, std::optional<std::string>, std::optional<int64_t>). The first
  // column stored with another type fails the whole read.
  template <class... Columns>
  DbResult<std::tuple<Columns...>> columns() const {
    return read_columns<Columns...>(std::index_sequence_for<Columns...>{});
  }

  void reset();

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db, bool owned) : stmt_(stmt), db_(db), owned_(owned) {}
  DbError error() const;
  DbResult<void> check_bind(int rc) const;

  template <class Column>
  DbResult<Column> column(int index) const {
    if constexpr (std::is_same_v<Column, std::string>) {
      return text(index);
    } else if constexpr (std::is_same_v<Column, int64_t>) {
      return integer(index);
    } else if constexpr (std::is_same_v<Column, std::optional<std::string>>) {
      return optional_text(index);
    } else {
      static_assert(std::is_same_v<Column, std::optional<int64_t>>, "no reader for this column type");
      return optional_integer(index);
    }
  }

  template <class... Columns, size_t... Index>
  DbResult<std::tuple<Columns...>> read_columns(std::index_sequence<Index...>) const {
    std::tuple<DbResult<Columns>...> read{column<Columns>(static_cast<int>(Index))...};
    std::optional<DbError> failure;
    auto check = [&failure](const auto& value) {
      if (!failure && !value) failure = value.error();
    };
    (check(std::get<Index>(read)), ...);
    if (failure) return std::unexpected(std::move(*failure));
    return std::tuple<Columns...>(std::move(*std::get<Index>(read))...);
  }

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  bool owned_ = true;
};

// A write transaction: "BEGIN IMMEDIATE" now, so the write lock is taken at once (waiting up to
// the connection's busy timeout for another connection's), "COMMIT" on commit(); dropped
// unfinished it runs "ROLLBACK" while the connection is still inside a transaction, so every early
// return leaves the database as it was. Fails with the library's error when the lock cannot be had.
class Transaction {
 public:
  static DbResult<Transaction> begin(Connection& connection);
  // A read snapshot instead: "BEGIN DEFERRED", taking no lock until the first read; for reads
  // that should see one state of the database without the cost of a lock per statement.
  static DbResult<Transaction> begin_read(Connection& connection);
  Transaction(Transaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // A failed COMMIT is followed by ROLLBACK.
  DbResult<void> commit();
  void rollback();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

// Reads that must see the file as of one moment, and that are many: a read transaction of their
// own while the connection is not inside one already (inside one they share its view), ended when
// dropped. It also spares each statement starting and ending a transaction of its own.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Connection& connection);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  Connection* began_ = nullptr;
};

// Single-value helpers for queries without parameters: the first column of the first row; no row
// at all is a failure.
DbResult<int64_t> query_integer(Connection& connection, std::string_view sql);
DbResult<std::string> query_text(Connection& connection, std::string_view sql);

// The one-row query: runs the connection's cached statement for `sql` with `values` bound from
// position 1 and reads its first row with the row reader; nullopt when there is no row. Fails
// with the library's error (preparing, binding, stepping) or the row reader's.
template <class... Columns, class... Values>
DbResult<std::optional<std::tuple<Columns...>>> query_row(Connection& connection, std::string_view sql,
                                                          const Values&... values) {
  auto stmt = connection.cached(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all(values...); !bound) return std::unexpected(bound.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::tuple<Columns...>>();
  auto read = stmt->template columns<Columns...>();
  if (!read) return std::unexpected(read.error());
  return std::optional<std::tuple<Columns...>>(std::move(*read));
}

}  // namespace qv::sqlite

namespace qv {

// The one open connection to the workspace database, lent to every handler under the state lock.
using WorkspaceDb = sqlite::Connection;

}  // namespace qv
