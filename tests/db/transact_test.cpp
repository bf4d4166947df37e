// The one place a writing operation begins, records its change and commits.

#include "db/data_helpers.h"
#include "platform/clock.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class TransactTest : public test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_TRUE(db_.exec("INSERT INTO schedule_weeks VALUES('2025-03-03','Published')").has_value());
  }
  Result add_role(const char* name, Result answer) {
    return transact(db_, "role_save", [&]() -> Result {
      auto insert = db_.cached("INSERT INTO roles VALUES(?,1)");
      if (!insert || !insert->bind(1, name) || !insert->run()) return fail("insert failed");
      return answer;
    });
  }
  std::string week_status() {
    return sqlite::query_text(db_, "SELECT status FROM schedule_weeks").value_or("?");
  }
};

TEST_F(TransactTest, SuccessRecordsTheChangeAtTheClocksTime) {
  platform::FixedClock clock(std::chrono::sys_days(std::chrono::March / 4 / 2025) + std::chrono::hours(9) +
                             std::chrono::milliseconds(30'999));
  platform::ScopedClock use(clock);
  EXPECT_EQ(add_role("Cook", Json{{"saved", 1}}).value(), (Json{{"saved", 1}}));
  EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 1);
  EXPECT_EQ(week_status(), "Changed");
  EXPECT_EQ(sqlite::query_text(db_, "SELECT event||' '||created_at FROM local_audit_events").value_or(""),
            "role_save 2025-03-04 09:00:30");
}

TEST_F(TransactTest, FailedBodyLeavesNothing) {
  EXPECT_EQ(add_role("Cook", fail("No")).error(), "No");
  EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 0);
  EXPECT_EQ(week_status(), "Published");
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(TransactTest, UnchangedBodyCommitsWithoutARecord) {
  auto answer = transact(db_, "noop", [&]() -> Outcome<BodyAnswer> { return BodyAnswer{Json{{"n", 0}}, false}; });
  EXPECT_EQ(answer.value(), (Json{{"n", 0}}));
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 0);
  EXPECT_EQ(week_status(), "Published");
  EXPECT_FALSE(db_.in_transaction());
}

}  // namespace
}  // namespace qv
