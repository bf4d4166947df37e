// `load`: the shapes of a workspace without settings, the week a date belongs to, the minutes of
// shifts that cross the week's edges, the totals, and which failure is answered first.

#include "lib/load.h"
#include "location_schedule/week_fixture.h"
#include "platform/files.h"
#include "records/shift_json.h"
#include "rules/time_model.h"
#include "rules/timezones.h"
#include "support/reference_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace qv {
namespace {

// Fixture over WeekFixture that adds a helper expecting `load` to fail, and helpers that plant
// rows straight into tables with exec, going round the save operations and their checks.
class LoadTest : public test::WeekFixture {
 public:
  // Calls `load` and returns its error text; if it answered instead, the expectation fails with
  // the answer printed, and an empty string is returned.
  std::string load_error(const Json& payload) {
    auto answer = call("load", payload);
    EXPECT_FALSE(answer.has_value()) << payload << " answered " << answer.value_or(Json());
    return answer ? std::string() : answer.error();
  }

  // Rows the operations never write, each making one reader fail.
  void plant_unresolvable_requirement() {  // a repeated local time without a fold
    // The planted requirement falls on 2025-10-26, inside the week of 2025-10-22 used below, so
    // loading that week once settings exist meets it and fails with rules::kRepeatedTimeError.
    exec("INSERT INTO staffing_requirements VALUES('r-fold','2025-10-26','02:30','05:00',0,'Cook','North',1,NULL,"
         "NULL,'')");
  }
  void plant_bad_shift_type() {
    // The break minutes are the text 'x', not a number, so reading the shift types fails; in
    // FirstFailureInOrder this shows as the generic database failure.
    exec("INSERT INTO shift_templates(id,name,start,end,break_minutes,role,location) "
         "VALUES('t-bad','Bad','06:00','14:00','x','','')");
  }
};

// Without settings, the week is neither checked nor computed: every payload below, even a number
// or 5000 characters, gets the same shapes, and the planted requirement does not fail the load
// because requirements are not read.
TEST_F(LoadTest, WorkspaceWithoutSettingsAnswersEmptyWeekShapes) {
  ok("role_save", Json{{"name", "Cook"}, {"active", true}});
  ok("location_save", Json{{"name", "North"}, {"active", true}, {"address", ""}});
  add_employee("Ann", {"North"});
  exec("INSERT INTO shift_templates(id,name,start,end,break_minutes,role,location) "
       "VALUES('t-1','Early','06:00','14:00',0,'','')");
  plant_unresolvable_requirement();  // requirements are not read without settings

  const Json payloads[] = {nullptr,
                           Json::object(),
                           {{"week", 5}},
                           {{"week", "garbage"}},
                           {{"week", "2025-03-06"}},
                           {{"week", std::string(5000, 'x')}}};
  for (const Json& payload : payloads) {
    Json answer = ok("load", payload);
    std::set<std::string> keys;
    // Collecting the key names checks the whole set exactly, so a key added to or dropped from the
    // answer fails here.
    for (const auto& [key, unused] : answer.items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"backups", "dataLocation", "employees", "locationStatuses", "locations",
                                           "requirements", "roles", "settings", "shifts", "templates", "timezones",
                                           "totals", "version", "week"}));
    EXPECT_EQ(answer["settings"], nullptr) << payload;
    EXPECT_EQ(answer["shifts"], Json::array());
    EXPECT_EQ(answer["requirements"], Json::array());
    EXPECT_EQ(answer["totals"], Json::object());
    EXPECT_EQ(answer["locationStatuses"], Json::object());
    EXPECT_EQ(answer["week"], Json::parse(R"({"status":"Draft"})"));
    EXPECT_EQ(answer["employees"].size(), 1u);
    EXPECT_EQ(answer["templates"].size(), 1u);
    EXPECT_EQ(answer["roles"], Json::parse(R"([{"active":true,"address":"","name":"Cook"}])"));
    EXPECT_EQ(answer["locations"].size(), 1u);
    EXPECT_EQ(answer["timezones"].size(), rules::list_timezone_names().size());
    EXPECT_EQ(answer["dataLocation"], platform::path_text(database_path()));
    EXPECT_EQ(answer["backups"], Json::array());
    EXPECT_EQ(answer["version"], "2.0.0");
  }
}

// Byte order puts every capital letter before every small one, so "US/Pacific" < "UTC" ('S' before
// 'T') and "UTC" < "Universal" ('T' 0x54 before 'n' 0x6E).
TEST_F(LoadTest, TimezonesInByteOrderWithLinks) {
  Json names = ok("load", nullptr)["timezones"];
  std::vector<std::string> list = names.get<std::vector<std::string>>();
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(std::ranges::is_sorted(list));
  EXPECT_EQ(list.front(), "Africa/Abidjan");
  EXPECT_EQ(list.back(), "Zulu");
  // Gives the index of a name, or list.size() when it is absent; the last three checks therefore
  // require the link names to be present and "Factory" to be left out.
  auto at = [&list](const char* name) { return std::ranges::find(list, name) - list.begin(); };
  EXPECT_LT(at("US/Pacific"), at("UTC"));
  EXPECT_LT(at("UTC"), at("Universal"));
  EXPECT_LT(at("Universal"), static_cast<long>(list.size()));
  EXPECT_LT(at("Etc/UTC"), static_cast<long>(list.size()));
  EXPECT_EQ(at("Factory"), static_cast<long>(list.size()));
}

// Once a company is set up, the week must be a strict YYYY-MM-DD calendar date; an impossible day,
// a time part, a leading space or missing zero padding all answer "Invalid date".
TEST_F(LoadTest, WeekMustBeADateOnceSetUp) {
  set_up_company();
  const Json payloads[] = {nullptr,
                           Json::object(),
                           {{"week", 20250306}},
                           {{"week", nullptr}},
                           {{"week", ""}},
                           {{"week", "2025-3-6"}},
                           {{"week", "2025-02-30"}},
                           {{"week", "2025-03-06T00:00"}},
                           {{"week", " 2025-03-06"}},
                           {{"week", "0000-01-01"}}};  // its week would begin before year 0
  for (const Json& payload : payloads) EXPECT_EQ(load_error(payload), "Invalid date") << payload;
  // A valid date whose week would run past year 9999 gets its own message, unlike 0000-01-01
  // above, which is refused as "Invalid date".
  EXPECT_EQ(load_error(Json{{"week", "9999-12-31"}}), "Invalid week date");  // its week would end after 9999
}

// Which week a date loads shows in which of the daily shifts come back.
TEST_F(LoadTest, DateMovesBackToTheFirstDayOfItsWeek) {
  set_up_company();
  auto day_text = [](absl::CivilDay day, int offset) { return *rules::format_date(*rules::add_days(day, offset)); };
  const absl::CivilDay first_shift_day(2025, 2, 24);
  // Sixteen noon shifts, one a day from 2025-02-24 to 2025-03-11, cover every expected week below
  // with days to spare, so a week placed wrongly brings back the wrong days instead of too few.
  for (int offset = 0; offset < 16; ++offset) {
    std::string date = day_text(first_shift_day, offset);
    save_shift(cid_, date + "T12:00", date + "T13:00", "");
  }
  const struct {
    int week_start;
    const char* date;
    absl::CivilDay first_day;
  } cases[] = {
      {0, "2025-03-06", absl::CivilDay(2025, 3, 3)},  {6, "2025-03-06", absl::CivilDay(2025, 3, 2)},
      {4, "2025-03-06", absl::CivilDay(2025, 2, 28)}, {0, "2025-03-03", absl::CivilDay(2025, 3, 3)},
      {0, "2025-03-09", absl::CivilDay(2025, 3, 3)},  {3, "2025-03-05", absl::CivilDay(2025, 2, 27)},
  };
  // From the cases, 0 makes weeks begin on Monday; for example 2025-03-06 is a Thursday, and with
  // first weekday 4 (Friday) it moves back six days to 2025-02-28.
  for (const auto& c : cases) {
    // Saving settings refuses a new first weekday once shifts exist; the stored week start is what counts here.
    exec("UPDATE company_settings SET week_start=" + std::to_string(c.week_start));
    Json answer = load(c.date);
    Json loaded_days = Json::array();
    for (const Json& shift : answer["shifts"]) {
      // The first ten characters of startLocal are the shift's local date.
      loaded_days.push_back(shift["startLocal"].get<std::string>().substr(0, 10));
    }
    Json week_days = Json::array();
    for (int offset = 0; offset < 7; ++offset) week_days.push_back(day_text(c.first_day, offset));
    EXPECT_EQ(loaded_days, week_days) << c.date << " with first weekday " << c.week_start;
  }
}

// Minutes are counted only inside the week, with the break cut in proportion: Ann's overnight
// shift keeps 240 of 480 minutes, less half its 60-minute break, giving 210; Bob keeps 120 of 480,
// less a quarter of 45, which is 108.75, answered as 109.
TEST_F(LoadTest, ShiftsAcrossTheWeekEdgesAndTotals) {
  set_up_company();
  std::string dan = add_employee("Dan", {"North"}, false);
  save_shift(ann_, "2025-03-02T20:00", "2025-03-03T04:00", "North", 60);  // 240 of 480 minutes inside
  save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North", 30);
  save_shift(bob_, "2025-03-09T22:00", "2025-03-10T06:00", "South", 45);  // 120 of 480 minutes inside
  save_shift(cid_, "2025-03-02T10:00", "2025-03-02T12:00", "");
  save_shift(cid_, "2025-03-02T22:00", "2025-03-03T00:00", "");  // ends as the week begins
  save_shift(cid_, "2025-03-10T00:00", "2025-03-10T02:00", "");  // begins as the week ends
  // Total changes on the connection are taken before the load and compared after it, which shows
  // the load wrote no row.
  int64_t changes = sqlite3_total_changes64(db_.raw());

  Json answer = load("2025-03-05");
  Json listed = Json::array();
  for (const Json& shift : answer["shifts"]) {
    EXPECT_EQ(shift.size(), 13u);
    listed.push_back({shift["startLocal"], shift["weekMinutes"]});
  }
  // Shifts that only touch the week's start or end are left out, so Cid's listed shifts are none
  // and his total is 0, as is Dan's, who has no shift.
  EXPECT_EQ(listed, Json::parse(R"([["2025-03-02T20:00",210],["2025-03-04T09:00",450],["2025-03-09T22:00",109]])"));
  EXPECT_EQ(answer["totals"], (Json{{ann_, 660}, {bob_, 109}, {cid_, 0}, {dan, 0}}));
  EXPECT_EQ(employee_week_minutes(answer["shifts"], ann_), 660);
  EXPECT_EQ(sqlite3_total_changes64(db_.raw()), changes);  // load writes nothing
}

// Sums weekMinutes only over entries whose employeeId is a string equal byte for byte to the id:
// "A" is not "a", the number 5 never matches, and an entry without an id does not count for "".
TEST(EmployeeWeekMinutes, SumsByteEqualIds) {
  Json shifts = Json::parse(R"([{"employeeId":"a","weekMinutes":10},{"employeeId":"A","weekMinutes":5},
    {"employeeId":"a","weekMinutes":7},{"employeeId":5,"weekMinutes":100},{"weekMinutes":1}])");
  const std::pair<const char*, int64_t> cases[] = {{"a", 17}, {"A", 5}, {"b", 0}, {"", 0}};
  for (const auto& [id, minutes] : cases) EXPECT_EQ(employee_week_minutes(shifts, id), minutes) << id;
  EXPECT_EQ(employee_week_minutes(Json::array(), "a"), 0);
}

// The week status comes from the schedule_weeks row of the week the date falls in, so 2025-03-12
// reads the row for 2025-03-10; each location's status is reported separately and shows Draft
// there.
TEST_F(LoadTest, StatusesBelongToTheWeekOfTheDate) {
  set_up_company();
  save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North");
  publish();
  exec("INSERT INTO schedule_weeks VALUES('2025-03-10','Changed')");
  const std::pair<const char*, const char*> cases[] = {
      {"2025-03-07", R"({"locationStatuses":{"North":"Published","South":"Published"},"week":{"status":"Published"}})"},
      {"2025-03-12", R"({"locationStatuses":{"North":"Draft","South":"Draft"},"week":{"status":"Changed"}})"},
      {"2025-02-25", R"({"locationStatuses":{"North":"Draft","South":"Draft"},"week":{"status":"Draft"}})"},
  };
  for (const auto& [date, expected] : cases) {
    Json answer = load(date);
    EXPECT_EQ((Json{{"locationStatuses", answer["locationStatuses"]}, {"week", answer["week"]}}), Json::parse(expected))
        << date;
  }
}

// With several faults at once, the one met first in the answer's order is reported: employees,
// shift types and catalogues are read before the requirements, the per-location statuses last.
TEST_F(LoadTest, FirstFailureInOrder) {
  set_up_company();
  const std::function<void(LoadTest&)> requirement = &LoadTest::plant_unresolvable_requirement;
  const std::function<void(LoadTest&)> shift_type = &LoadTest::plant_bad_shift_type;
  const std::function<void(LoadTest&)> employee = [](LoadTest& t) {
    t.exec("INSERT INTO employees VALUES('e-bad','Bad','',X'00','',NULL,NULL,1)");
  };
  // The role and location names are stored as blobs rather than text, which makes reading those
  // catalogues fail.
  const std::function<void(LoadTest&)> role = [](LoadTest& t) { t.exec("INSERT INTO roles VALUES(X'426164',1)"); };
  const std::function<void(LoadTest&)> location = [](LoadTest& t) {
    t.exec("INSERT INTO locations VALUES(X'426164','',1)");
  };
  const std::function<void(LoadTest&)> snapshot = [](LoadTest& t) {
    t.exec("INSERT INTO published_schedule_snapshots VALUES('s-bad','2025-10-20',datetime('now'),'not json')");
  };
  const char* db_failure = "Local database operation failed";
  const struct {
    std::vector<std::function<void(LoadTest&)>> faults;
    const char* error;
  } cases[] = {
      {{requirement}, rules::kRepeatedTimeError},
      {{snapshot}, "Invalid published snapshot"},
      {{requirement, snapshot}, rules::kRepeatedTimeError},
      {{requirement, employee}, db_failure},
      {{requirement, shift_type}, db_failure},
      {{requirement, role}, db_failure},
      {{requirement, location}, db_failure},
      {{shift_type, snapshot}, db_failure},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case's faults are planted inside a savepoint and rolled back afterward, so no case sees
    // another's rows; the final load shows nothing was left behind.
    exec("SAVEPOINT faults");
    for (const auto& fault : cases[i].faults) fault(*this);
    EXPECT_EQ(load_error(Json{{"week", "2025-10-22"}}), cases[i].error) << "case " << i;
    exec("ROLLBACK TO faults; RELEASE faults");
  }
  EXPECT_EQ(ok("load", Json{{"week", "2025-10-22"}})["week"]["status"], "Draft");
}

TEST_F(LoadTest, WeekWindowFailureIsAnswered) {
  // Midnight of 2024-09-08 does not exist in Santiago: the clocks jump from 00:00 to 01:00.
  ok("settings_save",
     Json{{"name", "Acme"}, {"timezone", "America/Santiago"}, {"weekStart", 6}, {"timeFormat", "24h"}});
  // The bad shift type is planted too, yet the window failure is answered, so the week's start is
  // worked out before shift types are read.
  plant_bad_shift_type();
  EXPECT_EQ(load_error(Json{{"week", "2024-09-11"}}), rules::kSkippedTimeError);
}

// The text the bridge and the driver send, written straight from the rows, is the text of the
// answer as a value, byte for byte: without settings, in a draft and a published week, with texts
// that must be escaped or are not UTF-8 at all, and on failure.
TEST_F(LoadTest, AnswerWrittenAsTextIsTheAnswerValueWritten) {
  // Requires the text form and the value form of one call to agree: both succeed with the text
  // equal to dump_json of the value, or both fail with the same error.
  auto same = [this](const char* stage, const Json& payload) {
    auto value = call("load", payload);
    auto text = call_as_text("load", payload);
    ASSERT_EQ(value.has_value(), text.has_value()) << stage;
    if (value) {
      EXPECT_EQ(*text, dump_json(*value)) << stage;
    } else {
      EXPECT_EQ(text.error(), value.error()) << stage;
    }
  };
  same("without settings", Json{{"week", "2025-03-06"}});
  set_up_company();
  same("no shifts", Json{{"week", "2025-03-06"}});
  save_shift(ann_, "2025-03-02T22:00", "2025-03-03T06:00", "North", 30, "quote \" backslash \\ tab \t line \n");
  save_shift(bob_, "2025-03-04T09:00", "2025-03-04T17:00", "South", 0, "caf\u00e9 \U0001F600 \u0001 \u007f /");
  save_shift(cid_, "2025-03-09T20:00", "2025-03-10T04:00", "", 15, "");
  // Notes are set from raw bytes cast to TEXT, which SQLite stores without checking that they form
  // valid text.
  exec("UPDATE shifts SET notes=CAST(X'41FF42C3' AS TEXT), shift_name='Late' WHERE employee_id='" + cid_ + "'");
  same("draft", Json{{"week", "2025-03-06"}});
  publish();
  same("published", Json{{"week", "2025-03-03"}});
  same("another week", Json{{"week", "2025-03-10"}});
  // A failing call is compared too: both forms must give the same error text.
  same("a bad date", Json{{"week", "2025-02-30"}});
}

}  // namespace
}  // namespace qv
