// Saving, duplicating and deleting shifts as the page does it, through the router.

#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// SetUp saves company settings, a Cook role and one employee qualified for it. It keeps that
// employee's id for the payloads that shift builds.
class ShiftOperationsTest : public test::DispatchTest {
 protected:
  void SetUp() override {
    ok("settings_save", {{"name", "Acme"}, {"timezone", "Europe/Berlin"}, {"weekStart", 0}, {"timeFormat", "24h"}});
    ok("role_save", {{"name", "Cook"}, {"active", true}});
    employee_ = ok("employee_save", {{"name", "Ann"}, {"roles", {"Cook"}}, {"active", true}})["id"];
  }

  // update overwrites the defaults with the keys in extra, so one call can change the role, add an
  // id or set override.
  Json shift(const char* start, const char* end, Json extra = Json::object()) {
    Json payload{{"employeeId", employee_}, {"startLocal", start}, {"endLocal", end}, {"breakMinutes", 0},
                 {"role", "Cook"},          {"notes", ""}};
    payload.update(extra);
    return payload;
  }
  Json week(const char* date) { return ok("load", {{"week", date}}); }

  Json employee_;
};

TEST_F(ShiftOperationsTest, WarningsHoldTheSaveUntilOverridden) {
  ok("publish", {{"week", "2024-05-06"}});
  Json waiter = shift("2024-05-07T09:00", "2024-05-07T17:00", {{"role", "Waiter"}});
  // Only a boolean true overrides. A missing flag, the text true, 1 and false all get the warning
  // back as the answer, and nothing is saved.
  const Json not_overridden[] = {Json(nullptr), Json("true"), Json(1), Json(false)};
  for (const auto& flag : not_overridden) {
    Json payload = waiter;
    if (!flag.is_null()) payload["override"] = flag;
    EXPECT_EQ(ok("shift_save", payload), Json::parse(R"({"warnings":["Employee is not qualified for role Waiter"]})"));
  }
  // The held save writes no shift and leaves the week Published.
  EXPECT_TRUE(week("2024-05-06")["shifts"].empty());
  EXPECT_EQ(week("2024-05-06")["week"]["status"], "Published");

  waiter["override"] = true;
  Json saved = ok("shift_save", waiter);
  EXPECT_EQ(saved["role"], "Waiter");
  EXPECT_EQ(week("2024-05-06")["shifts"].size(), 1u);
  // Saving into the published week turns its status to Changed.
  EXPECT_EQ(week("2024-05-06")["week"]["status"], "Changed");

  // Overlap is never overridable.
  EXPECT_EQ(error("shift_save", shift("2024-05-07T16:59", "2024-05-07T18:00", {{"override", true}})),
            "Shift overlaps another shift for this employee");
  // Saving under the stored id updates that row; a new well-formed id inserts under it.
  Json moved = shift("2024-05-07T10:00", "2024-05-07T18:00", {{"id", saved["id"]}});
  // Reusing the stored id for a 10:00 to 18:00 span is accepted, so the shift is not counted as
  // overlapping itself. The 16:59 start above overlapped its 17:00 end by one minute.
  EXPECT_EQ(ok("shift_save", moved)["id"], saved["id"]);
  ok("shift_save", shift("2024-05-08T10:00", "2024-05-08T18:00", {{"id", "0badc0de-0000-4000-8000-000000000000"}}));
  auto shifts = week("2024-05-06")["shifts"];
  ASSERT_EQ(shifts.size(), 2u);
  EXPECT_EQ(shifts[0]["startLocal"], "2024-05-07T10:00");
  EXPECT_EQ(shifts[1]["id"], "0badc0de-0000-4000-8000-000000000000");
}

TEST_F(ShiftOperationsTest, DuplicateKeepsTheSourceAndChecksTheCopy) {
  // The source carries a shift name and notes so the copy can be checked to take them over.
  Json source = ok("shift_save", shift("2024-05-07T09:00", "2024-05-07T17:00", {{"shiftName", "Day"},
                                                                                  {"notes", "bring keys"}}));
  Json copy = ok("shift_duplicate", {{"id", source["id"]}, {"startLocal", "2024-05-08T09:00"},
                                     {"endLocal", "2024-05-08T17:00"}});
  EXPECT_NE(copy["id"], source["id"]);
  EXPECT_EQ(copy["shiftName"], "Day");
  EXPECT_EQ(copy["notes"], "bring keys");
  // Among these keys the copy must match the source; only the times were given anew.
  for (const char* kept : {"employeeId", "breakMinutes", "role", "location", "timezone"}) {
    EXPECT_EQ(copy[kept], source[kept]) << kept;
  }
  // The week listing adds a weekMinutes key that the save answer lacks. Without it, the stored
  // source equals its saved answer, so duplicating left the source as it was.
  Json unchanged = week("2024-05-06")["shifts"][0];
  unchanged.erase("weekMinutes");
  EXPECT_EQ(unchanged, source);
  // A missing or non-string startLocal gets the same message. An unknown source id answers the
  // local database error.
  EXPECT_EQ(error("shift_duplicate", {{"id", source["id"]}, {"endLocal", "2024-05-09T17:00"}}), "Missing startLocal");
  EXPECT_EQ(error("shift_duplicate", {{"id", source["id"]}, {"startLocal", 930}, {"endLocal", "2024-05-09T17:00"}}),
            "Missing startLocal");
  EXPECT_EQ(error("shift_duplicate", {{"id", "00000000-0000-4000-8000-000000000000"},
                                      {"startLocal", "2024-05-09T09:00"}, {"endLocal", "2024-05-09T17:00"}}),
            "Local database operation failed");
  // The copy is checked like a new shift. Placed on the source's day from 12:00, it overlaps the
  // source's 09:00 to 17:00.
  EXPECT_EQ(error("shift_duplicate", {{"id", source["id"]}, {"startLocal", "2024-05-07T12:00"},
                                      {"endLocal", "2024-05-07T20:00"}}),
            "Shift overlaps another shift for this employee");
  // After the employee is archived, that employee's shifts can no longer be copied.
  ok("employee_save", {{"id", employee_}, {"name", "Ann"}, {"roles", {"Cook"}}, {"active", false}});
  EXPECT_EQ(error("shift_duplicate", {{"id", source["id"]}, {"startLocal", "2024-05-10T09:00"},
                                      {"endLocal", "2024-05-10T17:00"}}),
            "Archived employees cannot receive new shifts");
}

TEST_F(ShiftOperationsTest, DeleteOnceThenNoLongerExists) {
  // A second delete of the same id and a null payload are both refused, each with its own message.
  Json saved = ok("shift_save", shift("2024-05-07T09:00", "2024-05-07T17:00"));
  EXPECT_EQ(ok("shift_delete", {{"id", saved["id"]}}), ok_result());
  EXPECT_EQ(error("shift_delete", {{"id", saved["id"]}}), "Shift no longer exists");
  EXPECT_EQ(error("shift_delete", Json(nullptr)), "Missing id");
  // A braced id is stored as sent and is then too long to name.
  ok("shift_save", shift("2024-05-09T09:00", "2024-05-09T17:00", {{"id", "{0BADC0DE-0000-4000-8000-000000000000}"}}));
  EXPECT_EQ(error("shift_delete", {{"id", "{0BADC0DE-0000-4000-8000-000000000000}"}}), "Invalid id");
}

}  // namespace
}  // namespace qv
