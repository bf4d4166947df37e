#include "staffing/schedule_revision.h"

#include "support/sha256_reference.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

// One value of the stream: its length as 8 bytes, least significant first, then its text.
std::string value(const std::string& text) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
  return bytes + text;
}

class ScheduleRevisionTest : public test::WorkspaceTest {
 protected:
  std::string revision() {
    auto computed = schedule_revision(db_);
    EXPECT_TRUE(computed.has_value()) << computed.error();
    return computed.value_or("");
  }
};

TEST_F(ScheduleRevisionTest, EmptyWorkspaceHashesTheTableNamesOnly) {
  EXPECT_EQ(revision(), sha256_hex("company_settingsemployeesemployee_rolesemployee_locationsroleslocations"
                                   "employee_availabilityavailability_exceptionsshiftsstaffing_requirementsschedule_weeks"));
}

TEST_F(ScheduleRevisionTest, MatchesTheByteStreamComputedByHand) {
  exec("INSERT INTO company_settings VALUES(1,'Ab','UTC',0,'24h')");
  exec("INSERT INTO roles VALUES('Cook',1)");
  // A REAL and a BLOB, which this program never writes but a database may hold.
  exec("INSERT INTO employees VALUES('e1','N','',X'00FF','',2.5,NULL,1)");
  std::string stream = "company_settings" + value("Integer(1)") + value("Text([65, 98])") +
                       value("Text([85, 84, 67])") + value("Integer(0)") + value("Text([50, 52, 104])") +
                       "employees" + value("Text([101, 49])") + value("Text([78])") + value("Text([])") +
                       value("Blob([0, 255])") + value("Text([])") + value("Real(2.5)") + value("Null") +
                       value("Integer(1)") + "employee_rolesemployee_locationsroles" +
                       value("Text([67, 111, 111, 107])") + value("Integer(1)") +
                       "locationsemployee_availabilityavailability_exceptionsshiftsstaffing_requirementsschedule_weeks";
  // The example of the length prefix: "Integer(1)" is ten bytes.
  EXPECT_EQ(value("Integer(1)").substr(0, 8), std::string("\x0A\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(revision(), sha256_hex(stream));
}

TEST_F(ScheduleRevisionTest, FollowsRowOrderAndCoveredTablesOnly) {
  exec("INSERT INTO company_settings VALUES(1,'Ab','UTC',0,'24h')");
  exec("INSERT INTO roles VALUES('Cook',1); INSERT INTO roles VALUES('Waiter',1)");
  std::string before = revision();
  EXPECT_EQ(revision(), before);
  EXPECT_EQ(revision().size(), 64u);

  // Not covered: shift types, snapshots, the change log, stored bulk results.
  exec("INSERT INTO shift_templates VALUES('t1','Early','06:00','14:00',0,'','')");
  exec("INSERT INTO published_schedule_snapshots VALUES('s1','2025-06-02','now','{}')");
  exec("INSERT INTO local_audit_events VALUES('a1','x','now')");
  exec("INSERT INTO bulk_requests VALUES('b1','{}')");
  EXPECT_EQ(revision(), before);

  // The same rows in another rowid order are another revision.
  exec("DELETE FROM roles WHERE name='Cook'; INSERT INTO roles VALUES('Cook',1)");
  std::string reordered = revision();
  EXPECT_NE(reordered, before);

  // A week status is covered: publishing a whole week changes it.
  exec("INSERT INTO schedule_weeks VALUES('2025-06-02','Published')");
  EXPECT_NE(revision(), reordered);
}

TEST(RevisionFloatText, ShortestDigitsInPositionalOrExponentForm) {
  const std::pair<double, const char*> cases[] = {
      {2.0, "2.0"},
      {0.5, "0.5"},
      {123.25, "123.25"},
      {0.0001, "0.0001"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e-5, "1.5e-5"},
      {12345678901234567.0, "1.2345678901234568e16"},
      {-2.5, "-2.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(revision_float_text(number), text) << text;
}

}  // namespace
}  // namespace qv
