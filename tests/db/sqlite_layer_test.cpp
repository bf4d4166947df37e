#include "db/sqlite.h"
#include "db/workspace.h"

#include <gtest/gtest.h>

namespace qv::sqlite {
namespace {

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
  EXPECT_FALSE(stmt->step().value());
}

TEST(SqliteLayer, EmptyTextIsBoundAsTextNotNull) {
  auto db = memory_db();
  auto insert = db.prepare("INSERT INTO t VALUES(9,?)");
  ASSERT_TRUE(insert->bind(1, std::string_view()).has_value());
  ASSERT_TRUE(insert->run().has_value());
  EXPECT_EQ(query_text(db, "SELECT b FROM t WHERE a=9").value(), "");
}

TEST(SqliteLayer, NestedUseOfACachedStatementGetsItsOwn) {
  auto db = memory_db();
  const char* sql = "SELECT a FROM t WHERE a<? ORDER BY rowid";
  auto outer = db.cached(sql);
  ASSERT_TRUE(outer->bind(1, 10).has_value());
  ASSERT_TRUE(outer->step().value());
  {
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
    auto transaction = Transaction::begin(db);
    ASSERT_TRUE(db.exec("DELETE FROM t").has_value());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(query_integer(db, "SELECT count(*) FROM t").value(), 3);
}

}  // namespace
}  // namespace qv::sqlite
