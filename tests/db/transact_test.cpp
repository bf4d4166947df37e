// The one place a writing operation begins, records its change and commits.

#include "db/transact.h"
#include "platform/clock.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace qv {
namespace {

// Each test starts from the fixture's workspace with one schedule week marked Published, so the
// tests can see whether a commit changed its status.
class TransactTest : public test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_TRUE(db_.exec("INSERT INTO schedule_weeks VALUES('2025-03-03','Published')").has_value());
  }
  // Runs one role insert under transact as the event "role_save" and then returns the given
  // answer; if the insert fails the body answers "insert failed" instead, so the given answer
  // decides the outcome only when the insert worked.
  Result add_role(const char* name, Result answer) {
    return transact(db_, "role_save", [&]() -> Result {
      auto insert = db_.cached("INSERT INTO roles VALUES(?,1)");
      if (!insert || !insert->bind(1, name) || !insert->run()) return fail("insert failed");
      return answer;
    });
  }
  // "?" stands for a missing or unreadable row, which then fails any comparison with a real
  // status.
  std::string week_status() {
    return sqlite::query_text(db_, "SELECT status FROM schedule_weeks").value_or("?");
  }
};

TEST_F(TransactTest, SuccessRecordsTheChangeAtTheClocksTime) {
  // The clock reads 09:00:30.999 (30'999 ms is 30 s and 999 ms); the recorded time is 09:00:30, so
  // the audit time drops the milliseconds rather than rounding up.
  platform::FixedClock clock(std::chrono::sys_days(std::chrono::March / 4 / 2025) + std::chrono::hours(9) +
                             std::chrono::milliseconds(30'999));
  platform::ScopedClock use(clock);
  // A success commits the row, marks the week Changed and writes one audit row holding the event
  // name and the clock's time.
  EXPECT_EQ(add_role("Cook", Json{{"saved", 1}}).value(), (Json{{"saved", 1}}));
  EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 1);
  EXPECT_EQ(week_status(), "Changed");
  EXPECT_EQ(sqlite::query_text(db_, "SELECT event||' '||created_at FROM local_audit_events").value_or(""),
            "role_save 2025-03-04 09:00:30");
}

TEST_F(TransactTest, FailedBodyLeavesNothing) {
  // The body's error reaches the caller unchanged and everything is rolled back: no role, no audit
  // row, the week still Published and no transaction left open.
  EXPECT_EQ(add_role("Cook", fail("No")).error(), "No");
  EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 0);
  EXPECT_EQ(week_status(), "Published");
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(TransactTest, UnchangedBodyCommitsWithoutARecord) {
  // The false flag says the body changed nothing: transact still commits and answers the Json, but
  // writes no audit row and leaves the week's status alone.
  auto answer = transact(db_, "noop", [&]() -> Outcome<BodyAnswer> { return BodyAnswer{Json{{"n", 0}}, false}; });
  EXPECT_EQ(answer.value(), (Json{{"n", 0}}));
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 0);
  EXPECT_EQ(week_status(), "Published");
  EXPECT_FALSE(db_.in_transaction());
}

// A trial's writes are all gone afterwards, however the body ends, and it records no change; the
// change records of later writes are kept again.
TEST_F(TransactTest, TrialKeepsNothingAndRecordsNoChangeHoweverItEnds) {
  // One ending answers a value and the other an error; both must leave no role behind.
  const std::pair<const char*, Result> endings[] = {{"answered", Json{{"tried", true}}}, {"failed", fail("No")}};
  for (const auto& [ending, answer] : endings) {
    // Inside a trial the insert is visible to the body, but neither an audit row nor the week's
    // status change exists at that point.
    auto tried = transact(db_, Writes::tried, "role_save", [&]() -> Result {
      EXPECT_TRUE(db_.exec("INSERT INTO roles VALUES('Cook',1)").has_value());
      EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 0) << ending;
      EXPECT_EQ(week_status(), "Published") << ending;
      return answer;
    });
    EXPECT_EQ(tried, answer) << ending;
    EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 0) << ending;
    EXPECT_FALSE(db_.in_transaction()) << ending;
  }
  // An exception from a trial's body passes out to the caller; the plain write that follows still
  // commits and records, so the throw left no open transaction and no lasting suppression of
  // records.
  EXPECT_THROW(transact(db_, Writes::tried, "role_save", []() -> Result { throw std::runtime_error("escaped"); }),
               std::runtime_error);
  EXPECT_EQ(add_role("Cook", ok_result()).value(), ok_result());
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 1);
  EXPECT_EQ(week_status(), "Changed");
}

// A repeated request id answers the stored result without running the body again; an answer the
// body does not keep (warnings) is neither stored nor committed.
TEST_F(TransactTest, BulkAnswersTheStoredResultOfItsRequestId) {
  const Json request{{"requestId", "8c9f2e4a-0000-4000-8000-00000000abcd"}};
  int runs = 0;
  // Each call counts a run and inserts the same role; INSERT OR IGNORE keeps the role count at 1
  // however often a kept body runs.
  auto bulk = [&](Outcome<BodyAnswer> answer) {
    return transact_bulk(db_, request, [&]() -> Outcome<BodyAnswer> {
      ++runs;
      EXPECT_TRUE(db_.exec("INSERT OR IGNORE INTO roles VALUES('Cook',1)").has_value());
      return answer;
    });
  };
  // The warnings answer is not kept: the insert is rolled back and nothing is stored, so the
  // request id stays free for the next call.
  EXPECT_EQ(bulk(BodyAnswer{Json{{"warnings", {"w"}}}, false}).value(), (Json{{"warnings", {"w"}}}));
  EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 0);
  // This answer is kept: the role is committed and the answer stored under the request id.
  EXPECT_EQ(bulk(BodyAnswer{Json{{"count", 1}}}).value(), (Json{{"count", 1}}));
  // The repeat brings a different answer but gets the stored count 1, and its body does not run,
  // which leaves runs at 2.
  EXPECT_EQ(bulk(BodyAnswer{Json{{"count", 2}}}).value(), (Json{{"count", 1}}));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 1);
  // An id of a form that is not accepted is refused with this error.
  EXPECT_EQ(transact_bulk(db_, Json{{"requestId", "x"}}, [&]() -> Result { return ok_result(); }).error(),
            "Invalid request ID");
  EXPECT_FALSE(db_.in_transaction());
}

}  // namespace
}  // namespace qv
