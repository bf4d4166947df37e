/*
 * Exercises the thin SQLite layer: typed column readers that refuse values not stored in the asked
 * type, text binding, a statement cache that copes with nested use, a Transaction that rolls back
 * when dropped, the one-row query_row helper, and a write transaction that takes its lock when it
 * begins. Each test but the last builds its own three-row in-memory table through memory_db, so no
 * test sees another's writes. The lock test uses two connections to one file in the temp folder
 * and removes that file and its WAL side files at the end.
 */
#include "db/sqlite.h"
#include "db/workspace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

namespace qv::sqlite {
namespace {

// Three rows in rowid order: integer 1 with 'x', integer 2 with NULL, and the real 3.5 with 'z'.
// The type checks below rely on exactly these stored types.
Connection memory_db() {
  auto db = Connection::open(":memory:", kWorkspaceOpenFlags);
  EXPECT_TRUE(db->exec("CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES(1,'x'),(2,NULL),(3.5,'z')")
                  .has_value());
  return std::move(*db);
}

TEST(SqliteLayer, ColumnsAreReadWithTheirStoredTypeOnly) {
  auto db = memory_db();
  auto stmt = db.prepare("SELECT a,b FROM t ORDER BY rowid");
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(stmt->integer(0).value(), 1);
  EXPECT_FALSE(stmt->integer(1).has_value());  // text is not an integer
  ASSERT_TRUE(stmt->step().value());
  EXPECT_FALSE(stmt->text(1).has_value());     // NULL is not text
  EXPECT_EQ(stmt->optional_text(1).value(), std::nullopt);
  ASSERT_TRUE(stmt->step().value());
  EXPECT_FALSE(stmt->integer(0).has_value());  // 3.5 is not an integer
  // After the third row, step answers false for the end of the results, not an error.
  EXPECT_FALSE(stmt->step().value());
}

TEST(SqliteLayer, EmptyTextIsBoundAsTextNotNull) {
  auto db = memory_db();
  auto insert = db.prepare("INSERT INTO t VALUES(9,?)");
  // A default string_view has a null data pointer; it must still bind an empty text, which the
  // query reads back as "" rather than NULL.
  ASSERT_TRUE(insert->bind(1, std::string_view()).has_value());
  ASSERT_TRUE(insert->run().has_value());
  EXPECT_EQ(query_text(db, "SELECT b FROM t WHERE a=9").value(), "");
}

TEST(SqliteLayer, NestedUseOfACachedStatementGetsItsOwn) {
  auto db = memory_db();
  const char* sql = "SELECT a FROM t WHERE a<? ORDER BY rowid";
  // The outer statement is stepped once, to the row a=1, and left in the middle of its results.
  auto outer = db.cached(sql);
  ASSERT_TRUE(outer->bind(1, 10).has_value());
  ASSERT_TRUE(outer->step().value());
  {
    // The same SQL is asked for while the outer statement is still iterating, so the cache must
    // hand out a separate statement; binding and stepping the outer one here would reset it, and
    // its next step would give 1 again instead of 2.
    auto inner = db.cached(sql);
    ASSERT_TRUE(inner->bind(1, 2).has_value());
    ASSERT_TRUE(inner->step().value());
    EXPECT_EQ(inner->integer(0).value(), 1);
    EXPECT_FALSE(inner->step().value());
  }
  ASSERT_TRUE(outer->step().value());  // the outer iteration goes on where it was
  EXPECT_EQ(outer->integer(0).value(), 2);
}

TEST(SqliteLayer, DroppedTransactionRollsBack) {
  auto db = memory_db();
  {
    // The transaction is never committed, so leaving the block drops it and the DELETE of all
    // three rows is undone.
    auto transaction = Transaction::begin(db);
    ASSERT_TRUE(db.exec("DELETE FROM t").has_value());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(query_integer(db, "SELECT count(*) FROM t").value(), 3);
}

TEST(SqliteLayer, OneRowQueryBindsOptionalTextAndReadsTypedColumns) {
  auto db = memory_db();
  const char* by_text = "SELECT a,b FROM t WHERE b IS ? ORDER BY rowid";
  // The answer has two layers: the outer Outcome fails on an error and the inner optional is empty
  // when no row matches, so ** reaches the tuple.
  auto found = query_row<int64_t, std::optional<std::string>>(db, by_text, std::optional<std::string_view>("x"));
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ(**found, std::make_tuple(int64_t{1}, std::optional<std::string>("x")));
  // An absent text binds NULL, which IS matches.
  auto null_row = query_row<int64_t, std::optional<std::string>>(db, by_text, std::optional<std::string_view>());
  ASSERT_TRUE(null_row.has_value() && null_row->has_value());
  EXPECT_EQ(**null_row, std::make_tuple(int64_t{2}, std::optional<std::string>()));
  // a>100 matches no row: a success holding an empty optional, not an error.
  auto none = query_row<int64_t>(db, "SELECT a FROM t WHERE a>?", 100);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // One mistyped column fails the whole read.
  EXPECT_FALSE((query_row<int64_t, std::string>(db, "SELECT a,b FROM t WHERE a=?", 2).has_value()));
  EXPECT_FALSE((query_row<int64_t>(db, "SELECT a FROM t WHERE b=?", "z").has_value()));  // 3.5
}

TEST(SqliteLayer, WriteTransactionTakesTheLockWhenItBegins) {
  // The process id keeps test processes running at once apart; the remove clears a file left by an
  // earlier run.
  const auto path = std::filesystem::temp_directory_path() / ("qv-lock-" + std::to_string(::getpid()) + ".sqlite");
  std::filesystem::remove(path);
  auto first = Connection::open(path.string(), kWorkspaceOpenFlags);
  auto second = Connection::open(path.string(), kWorkspaceOpenFlags);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(a)").has_value());
  // BEGIN IMMEDIATE makes the second connection hold the write lock until its COMMIT.
  ASSERT_TRUE(second->exec("BEGIN IMMEDIATE").has_value());
  sqlite3_busy_timeout(first->raw(), 50);
  // The body attempts no write, so this failure shows the lock is taken at begin and not deferred
  // to the first write.
  EXPECT_FALSE(Transaction::begin(*first).has_value());  // waits its busy timeout, then gives up
  ASSERT_TRUE(second->exec("COMMIT").has_value());
  auto transaction = Transaction::begin(*first);
  ASSERT_TRUE(transaction.has_value());
  EXPECT_TRUE(transaction->commit().has_value());
  first->close();
  second->close();
  // WAL mode keeps -wal and -shm files beside the database; each of them is removed along with it.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

}  // namespace
}  // namespace qv::sqlite
