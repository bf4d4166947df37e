/*
 * Tests requirement_save and requirement_delete on single rows. Refused saves answer in the order
 * of the checks and leave no row, no event and no open transaction. Saved rows hold the
 * catalogue's spelling of role and location, and a date holds at most 100 rows. A delete marks the
 * published week as changed and records an event even when its id matches no row.
 */
#include "staffing/requirement_rows.h"

#include "requirement_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

using test::kDbError;
using test::with;

class RequirementRowsTest : public test::RequirementTest {
 protected:
  int64_t rows() { return count("SELECT count(*) FROM staffing_requirements"); }
  std::string column(const std::string& sql) { return sqlite::query_text(db_, sql).value(); }
};

Json without(Json object, const char* key) {
  object.erase(key);
  return object;
}

TEST_F(RequirementRowsTest, RefusesInTheOrderOfTheChecksAndStoresNothing) {
  add_catalog_entry("roles", "Retired", false);
  const Json base = requirement("2024-05-06", "08:00", "14:00");
  // An unknown location is reported ahead of a bad headcount. The headcount must be a JSON integer
  // from 1 to 100, so 5.0, "3" and a missing key are all refused. Ids must parse as UUIDs, and a
  // shift name fails at 101 characters or with an embedded NUL.
  const std::pair<Json, std::string> cases[] = {
      // The interval comes first, even when the headcount is wrong as well.
      {with(with(base, "start", "8:00"), "headcount", 0), "Invalid time"},
      {with(base, "role", "Baker"), kDbError},
      {with(base, "role", "Retired"), "Retired is archived; choose an active roles entry"},
      {with(base, "location", "East"), kDbError},
      {with(with(base, "location", "East"), "headcount", 0), kDbError},
      {with(base, "headcount", 0), "Required employees must be between 1 and 100"},
      {with(base, "headcount", 101), "Required employees must be between 1 and 100"},
      {with(base, "headcount", 2.5), "Required employees must be between 1 and 100"},
      {with(base, "headcount", 5.0), "Required employees must be between 1 and 100"},
      {with(base, "headcount", "3"), "Required employees must be between 1 and 100"},
      {without(base, "headcount"), "Required employees must be between 1 and 100"},
      {with(base, "id", ""), "Invalid staffing ID"},
      {with(base, "id", "not-a-uuid"), "Invalid staffing ID"},
      {with(base, "id", "{6f9619ff-8b86-d011-b42d-00c04fc964ff"), "Invalid staffing ID"},
      {with(base, "shiftName", std::string(101, 'n')), "Invalid name"},
      {with(base, "shiftName", std::string("a\0b", 3)), "Invalid name"},
      // The table refuses a fold it does not know, even where the time occurs once.
      {with(base, "startFold", "EARLIEST"), kDbError},
  };
  for (const auto& [payload, message] : cases) {
    auto saved = call("requirement_save", payload);
    ASSERT_FALSE(saved.has_value()) << payload.dump();
    EXPECT_EQ(saved.error(), message) << payload.dump();
  }
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM local_audit_events WHERE event LIKE 'staffing%'"), 0);
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(RequirementRowsTest, CreatesThenUpdatesByIdStoringCatalogueSpellings) {
  // The 100-character name and headcount 100 are upper bounds and are accepted.
  Json payload = with(with(requirement("2024-05-06", "08:00", "14:00", "cOOK", "NORTH", std::string(100, 'n')),
                           "headcount", 100),
                      "breakMinutes", 30);
  payload.erase("startFold");
  // A missing start fold and a non-string end fold are both stored as NULL, as the next check
  // shows.
  payload["endFold"] = 5;
  auto created = call("requirement_save", payload);
  ASSERT_TRUE(created.has_value()) << created.error();
  std::string id = created->at("id");
  EXPECT_EQ(id.size(), 36u);
  // The generated id is 36 characters with no capital letters.
  EXPECT_TRUE(std::ranges::none_of(id, [](char c) { return c >= 'A' && c <= 'Z'; }));
  EXPECT_EQ(column("SELECT role||'|'||location||'|'||coalesce(start_fold,'NULL')||'|'||coalesce(end_fold,'NULL')||'|'||"
                   "headcount||'|'||break_minutes FROM staffing_requirements"),
            "Cook|North|NULL|NULL|100|30");

  payload["id"] = id;
  // An empty role and the missing location and shift name are stored as empty strings. The update
  // keeps one row, and create plus update make two events.
  payload["role"] = "";
  payload.erase("location");
  payload["headcount"] = 1;
  payload.erase("shiftName");
  auto updated = call("requirement_save", payload);
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_EQ(*updated, (Json{{"id", id}}));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(column("SELECT role||'|'||location||'|'||headcount||'|'||shift_name FROM staffing_requirements"), "||1|");
  EXPECT_EQ(events("staffing_requirement"), 2);
}

TEST_F(RequirementRowsTest, KeepsEveryUuidFormAsSent) {
  // Each form is accepted and its text is stored exactly as sent.
  for (const char* id : {"6F9619FF8B86D011B42D00C04FC964FF", "{6f9619ff-8b86-d011-b42d-00c04fc964fe}",
                         "urn:uuid:6f9619ff-8b86-d011-b42d-00c04fc964fd"}) {
    exec("DELETE FROM staffing_requirements");
    auto saved = call("requirement_save", with(requirement("2024-05-06", "08:00", "14:00"), "id", id));
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(column("SELECT id FROM staffing_requirements"), id);
  }
}

TEST_F(RequirementRowsTest, AtMostOneHundredRowsPerDateAndNoTwinRows) {
  fill_date("2024-05-06", 100, "South");
  std::string kept = column("SELECT id FROM staffing_requirements ORDER BY start LIMIT 1");
  // 100 rows already hold the date, so a new one is refused.
  EXPECT_EQ(call("requirement_save", requirement("2024-05-06", "10:00", "12:00")).error(),
            "At most 100 staffing intervals per date");
  // Replacing one of the hundred does not count the row itself.
  auto resaved = call("requirement_save", with(requirement("2024-05-06", "10:00", "12:00"), "id", kept));
  // Saving under an existing id replaces that row, so the date stays at 100.
  ASSERT_TRUE(resaved.has_value()) << resaved.error();
  EXPECT_EQ(rows(), 100);

  ASSERT_TRUE(call("requirement_save", requirement("2024-05-07", "10:00", "12:00")).has_value());
  // A row differing only in the case of its role counts as the same row and is refused by the
  // table.
  EXPECT_EQ(call("requirement_save", requirement("2024-05-07", "10:00", "12:00", "cook")).error(), kDbError);
  EXPECT_EQ(count("SELECT count(*) FROM staffing_requirements WHERE date='2024-05-07'"), 1);
}

TEST_F(RequirementRowsTest, DeleteRecordsTheChangeEvenForAnUnknownId) {
  exec("INSERT INTO schedule_weeks VALUES('2024-05-06','Published')");
  auto saved = call("requirement_save", requirement("2024-05-06", "08:00", "14:00"));
  ASSERT_TRUE(saved.has_value());
  // Reset to Published so the checks below see only what the deletes do.
  exec("UPDATE schedule_weeks SET status='Published'");
  const std::pair<Json, const char*> refused[] = {
      {Json::object(), "Missing id"},
      {Json{{"id", 5}}, "Missing id"},
      {Json{{"id", std::string(37, 'a')}}, "Invalid id"},
  };
  // Malformed ids are refused before the week's status is touched.
  for (const auto& [payload, message] : refused) EXPECT_EQ(call("requirement_delete", payload).error(), message);
  EXPECT_EQ(column("SELECT status FROM schedule_weeks"), "Published");

  // An id matching no row still succeeds: it marks the week Changed and records an event, and the
  // stored row stays.
  EXPECT_EQ(call("requirement_delete", Json{{"id", "no-such-row"}}).value(), ok_result());
  EXPECT_EQ(column("SELECT status FROM schedule_weeks"), "Changed");
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(call("requirement_delete", Json{{"id", saved->at("id")}}).value(), ok_result());
  EXPECT_EQ(rows(), 0);
  // One event for the unknown id and one for the real delete.
  EXPECT_EQ(events("staffing_requirement_delete"), 2);
}

}  // namespace
}  // namespace qv
