/*
 * Tests saving company settings through settings_save, the helper that reads weekly minute limits,
 * and new record ids. settings builds a payload from four values and leaves out any value that is
 * discarded, so test::kAbsent omits a key. Refusals must leave no settings row, no audit event and
 * no open transaction. Accepted saves store a trimmed name and record an audit event. They also
 * keep the zone and week start fixed once staffing requirements exist.
 */
#include "db/transact.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

Json settings(Json name = "Acme", Json zone = "Europe/Berlin", Json week_start = 0, Json format = "24h") {
  Json payload = Json::object();
  for (auto [key, value] : {std::pair{"name", name}, {"timezone", zone}, {"weekStart", week_start},
                            {"timeFormat", format}}) {
    if (!value.is_discarded()) payload[key] = value;
  }
  return payload;
}
using test::kAbsent;

class CompanySettingsTest : public test::WorkspaceTest {
 protected:
  int64_t count(const char* sql) { return sqlite::query_integer(db_, sql).value(); }
};

TEST_F(CompanySettingsTest, RefusesInTheOrderOfTheChecks) {
  // Each case is valid up to its own key and leaves later keys out, so the messages show the
  // checks running in this order: name, timezone, week start, time format. The name must be at
  // most 200 characters, contain no NUL and not be blank after trimming, and the ideographic space
  // counts as blank. Zone names are matched with their case. Week start must be an integer from 0
  // to 6, so 0.0, 1.5, "1" and true are refused. The format text must match exactly, so a trailing
  // space fails.
  const std::pair<Json, const char*> cases[] = {
      {settings(kAbsent, kAbsent, kAbsent, kAbsent), "Missing name"},
      {settings(std::string(201, 'a'), kAbsent), "Invalid name"},
      {settings(std::string("a\0b", 3), kAbsent), "Invalid name"},
      {settings(" \t\u3000 ", kAbsent), "Company name is required"},
      {settings("Acme", kAbsent), "Missing timezone"},
      {settings("Acme", 5), "Missing timezone"},
      {settings("Acme", "europe/berlin", kAbsent), "Unknown timezone"},
      {settings("Acme", "Europe/Berlin", 7), "Invalid week start"},
      {settings("Acme", "Europe/Berlin", -1), "Invalid week start"},
      {settings("Acme", "Europe/Berlin", 1.5), "Invalid week start"},
      {settings("Acme", "Europe/Berlin", 0.0), "Invalid week start"},
      {settings("Acme", "Europe/Berlin", "1"), "Invalid week start"},
      {settings("Acme", "Europe/Berlin", true), "Invalid week start"},
      {settings("Acme", "Europe/Berlin", kAbsent), "Invalid week start"},
      {settings("Acme", "Europe/Berlin", 6, kAbsent), "Missing timeFormat"},
      {settings("Acme", "Europe/Berlin", 6, "24"), "Invalid time format"},
      {settings("Acme", "Europe/Berlin", 6, "24h "), "Invalid timeFormat"},
  };
  for (const auto& [payload, message] : cases) {
    auto saved = call("settings_save", payload);
    ASSERT_FALSE(saved.has_value()) << payload.dump();
    EXPECT_EQ(saved.error(), message) << payload.dump();
  }
  EXPECT_EQ(count("SELECT count(*) FROM company_settings"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM local_audit_events"), 0);
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(CompanySettingsTest, StoresTrimmedNameAndRecordsTheChange) {
  ASSERT_TRUE(call("settings_save", settings("  Acme Café \u00a0", "Europe/Berlin", 6, "12h")).has_value());
  // The leading spaces and the trailing no-break space are trimmed, while the inner space and the
  // accented letter stay.
  EXPECT_EQ(company_settings_json(read_company_settings(db_).value()),
            (Json{{"name", "Acme Café"}, {"timezone", "Europe/Berlin"}, {"weekStart", 6}, {"timeFormat", "12h"}}));
  EXPECT_EQ(count("SELECT count(*) FROM local_audit_events WHERE event='company_settings'"), 1);
}

TEST_F(CompanySettingsTest, ZoneAndWeekStartFreezeOnceShiftsOrRequirementsExist) {
  const char* frozen =
      "Timezone and week start cannot change once shifts exist; create a backup before starting a new workspace";
  // The first save never looks at stored rows.
  exec("INSERT INTO staffing_requirements(id,date,start,end,break_minutes,role,location,headcount)"
       " VALUES('r1','2024-05-06','09:00','17:00',0,'','',1)");
  // The first save succeeds although a requirement row already exists. After it, changing the week
  // start or the zone is refused.
  ASSERT_TRUE(call("settings_save", settings("Acme", "Europe/Berlin", 0)).has_value());
  EXPECT_EQ(call("settings_save", settings("Acme", "Europe/Berlin", 1)).error(), frozen);
  EXPECT_EQ(call("settings_save", settings("Acme", "Europe/Paris", 0)).error(), frozen);

  exec("INSERT INTO schedule_weeks VALUES('2024-05-06','Published'),('2024-05-13','Draft'),('2024-05-20','Changed')");
  ASSERT_TRUE(call("settings_save", settings("New name", "Europe/Berlin", 0, "12h")).has_value());
  // A change of name and format alone is allowed and turns the Published week into Changed,
  // leaving Draft as it was: two Changed, one Draft.
  EXPECT_EQ(count("SELECT count(*) FROM schedule_weeks WHERE status='Changed'"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM schedule_weeks WHERE status='Draft'"), 1);

  exec("DELETE FROM staffing_requirements");
  // With the requirements gone, the zone and week start can change again even though schedule
  // weeks remain, so weeks alone do not freeze them.
  EXPECT_TRUE(call("settings_save", settings("Acme", "Asia/Tokyo", 3)).has_value());
}

TEST(WeeklyMinutesArg, NullIntegerOrMessage) {
  const char* message = "Weekly hours must be between 0 and 168";
  // Absent and null both give an empty optional. 10080 minutes, 168 hours times 60, is the largest
  // value accepted.
  EXPECT_EQ(read_weekly_minutes_arg(Json::object(), "maxMinutes").value(), std::nullopt);
  EXPECT_EQ(read_weekly_minutes_arg(Json{{"maxMinutes", nullptr}}, "maxMinutes").value(), std::nullopt);
  EXPECT_EQ(read_weekly_minutes_arg(Json{{"maxMinutes", 10080}}, "maxMinutes").value(), 10080);
  // 10081 is one minute over the limit. A fraction, a numeric string and a boolean all fail with
  // the same message.
  for (const Json& bad : {Json(10081), Json(-1), Json(60.5), Json("60"), Json(true)}) {
    EXPECT_EQ(read_weekly_minutes_arg(Json{{"maxMinutes", bad}}, "maxMinutes").error(), message) << bad.dump();
  }
}

TEST(RecordIds, LowerCaseVersionFour) {
  std::string id = new_record_id();
  ASSERT_EQ(id.size(), 36u);
  // In the hyphenated 8-4-4-4-12 layout, index 14 holds the version digit and index 19 the variant
  // digit, one of 8, 9, a or b.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_NE(id, new_record_id());
}

}  // namespace
}  // namespace qv
