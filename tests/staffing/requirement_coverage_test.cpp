/*
 * Checks three things against the RequirementTest workspace, whose company zone repeats
 * 02:00–03:00 on 2024-10-27 and skips it on 2024-03-31. First, which error a bad requirement
 * object gets and how good ones resolve to local texts, UTC instants and folds. Second, coverage
 * counts against hand-placed shifts, where every single-requirement count from the reference query
 * is also compared with the program's list count. Third, the week listing with fill counts, ending
 * with a seeded random fixture in which every listed count must equal the reference query's count.
 */
#include "staffing/requirements.h"

#include "records/company_settings.h"
#include "records/shift_reads.h"
#include "reference_coverage.h"
#include "requirement_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class RequirementIntervalTest : public test::RequirementTest {};

using test::with;
using test::kAbsent;

// Each payload breaks one check, and sometimes a later one too, so the expected message shows
// which check runs first. For example, date "x" with no start gives "Invalid date", so the date is
// checked before the start's presence. A numeric start counts as missing. A 60-minute break on the
// 08:00–09:00 hour is refused, while 59 is accepted in the next test.
TEST_F(RequirementIntervalTest, RefusesInTheOrderOfTheChecks) {
  const Json base = requirement("2024-05-06", "08:00", "09:00");
  const std::pair<Json, const char*> cases[] = {
      {with(base, "date", kAbsent), "Missing date"},
      {with(base, "date", "2024-05-061"), "Invalid date"},
      {with(base, "date", "2024-13-01"), "Invalid date"},
      {with(with(base, "date", "x"), "start", kAbsent), "Invalid date"},
      {with(base, "start", 800), "Missing start"},
      {with(base, "end", "09:000"), "Invalid end"},
      {with(base, "start", "24:00"), "Invalid time"},
      {with(base, "end", "9:00"), "Invalid time"},
      {with(base, "end", "08:00"), "Staffing interval must be shorter than 24 hours"},
      {with(base, "breakMinutes", 60), "Invalid staffing break"},
      {with(base, "breakMinutes", -1), "Invalid staffing break"},
      {with(base, "breakMinutes", 30.0), "Invalid staffing break"},
      {with(base, "breakMinutes", "30"), "Invalid staffing break"},
      {with(base, "breakMinutes", kAbsent), "Invalid staffing break"},
      {with(base, "breakMinutes", Json(uint64_t{1} << 63)), "Invalid staffing break"},
      {with(requirement("2024-10-27", "02:30", "05:00"), "startFold", nullptr), rules::kRepeatedTimeError},
      {with(requirement("2024-10-27", "02:30", "05:00"), "startFold", "Earliest"), rules::kRepeatedTimeError},
      {requirement("2024-03-31", "02:30", "05:00"), rules::kSkippedTimeError},
      // A repeated end before a later-folded start: no break fits, not even 0.
      {with(requirement("2024-10-27", "02:30", "02:45"), "startFold", "latest"), "Invalid staffing break"},
      // The day after the last writable date does not exist.
      {requirement("9999-12-31", "22:00", "06:00"), "Invalid date"},
  };
  // ASSERT stops at the first payload that unexpectedly resolves; the dump names it.
  for (const auto& [payload, message] : cases) {
    auto interval = requirement_interval(db_, payload);
    ASSERT_FALSE(interval.has_value()) << payload.dump();
    EXPECT_EQ(interval.error(), message) << payload.dump();
  }
}

// Worked spans: 22:00 to 00:00 ends on the next date after 120 minutes. On 2024-10-27, 02:30 to
// 05:00 lasts 150 minutes with the latest start but 210 with the earliest, because the repeated
// hour is counted once more. 2024-03-30 23:00 to 04:00 crosses the skipped hour: five local hours,
// but 240 minutes.
TEST_F(RequirementIntervalTest, ResolvesLocalTextsInstantsAndFolds) {
  struct Case {
    Json requirement;
    const char* end_local;
    int64_t minutes;
  };
  const Case cases[] = {
      {requirement("2024-05-06", "22:00", "06:00"), "2024-05-07T06:00", 480},
      {requirement("2024-05-06", "22:00", "00:00"), "2024-05-07T00:00", 120},
      {with(requirement("2024-05-06", "08:00", "09:00"), "breakMinutes", 59), "2024-05-06T09:00", 60},
      {with(requirement("2024-10-27", "02:30", "05:00"), "startFold", "latest"), "2024-10-27T05:00", 150},
      {requirement("2024-10-27", "02:30", "05:00"), "2024-10-27T05:00", 210},
      // A fold on a time that occurs once is ignored, but still copied.
      {with(requirement("2024-05-06", "08:00", "09:00"), "endFold", 7), "2024-05-06T09:00", 60},
      {requirement("2024-03-30", "23:00", "04:00"), "2024-03-31T04:00", 240},
  };
  for (const auto& [payload, end_local, minutes] : cases) {
    auto interval = requirement_interval(db_, payload);
    ASSERT_TRUE(interval.has_value()) << payload.dump() << interval.error();
    const Json& value = *interval;
    EXPECT_EQ(value["startLocal"], payload["date"].get<std::string>() + "T" + payload["start"].get<std::string>());
    EXPECT_EQ(value["endLocal"], end_local);
    // The span is checked in seconds and ignores the break; the break is only copied.
    EXPECT_EQ(value["endUtc"].get<int64_t>() - value["startUtc"].get<int64_t>(), minutes * 60) << payload.dump();
    // The start instant must agree with the fixture's own conversion of the local start under the
    // payload's start fold.
    EXPECT_EQ(value["startUtc"], utc(value["startLocal"].get<std::string>(), payload["startFold"].get<std::string>()));
    EXPECT_EQ(value["breakMinutes"], payload["breakMinutes"]);
    EXPECT_EQ(value["startFold"], payload["startFold"]);
    EXPECT_EQ(value["endFold"], payload["endFold"]);
    // Seven keys: the two local texts, the two UTC instants, the break and both folds.
    EXPECT_EQ(value.size(), 7u);
  }
  // Absent folds are copied as null.
  auto bare = requirement_interval(db_, with(with(requirement("2024-05-06", "08:00", "09:00"), "startFold", kAbsent),
                                              "endFold", kAbsent));
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->at("startFold").is_null());
  EXPECT_TRUE(bare->at("endFold").is_null());
}

// Runs outside the fixture on a newly opened workspace that has no company settings yet, so the
// zone cannot be read.
TEST(RequirementIntervalSetup, NeedsTheCompanyZone) {
  test::TempFolder folder;
  test::RecordingBackupWriter backups;
  auto db = open_workspace_database(folder.path() / "workspace.sqlite", "owner", backups.writer());
  ASSERT_TRUE(db.has_value());
  Json payload = test::RequirementTest::requirement("2024-05-06", "08:00", "09:00");
  EXPECT_EQ(requirement_interval(*db, payload).error(), "Complete company setup first");
  // The texts are checked before the settings are read.
  payload["end"] = "08:00";
  EXPECT_EQ(requirement_interval(*db, payload).error(), "Staffing interval must be shorter than 24 hours");
}

class CoverageTest : public test::RequirementTest {};

// Worked for 08:00–14:00, Cook, North, unnamed: only "spans" counts, once despite two shifts, and
// its role and location match without regard to case. "late" and "short" do not span. Named
// "Early" adds "early", but not "eve", which starts on the 5th, nor "after", which starts exactly
// at the end. The name match is case-sensitive, so "early" gives 1. An empty role also admits
// "waiter".
TEST_F(CoverageTest, SpanningShiftsOrTheNamedShiftOfTheDate) {
  add_shift("spans", "2024-05-06T07:00", "2024-05-06T15:00", "cook", "north");
  add_shift("spans", "2024-05-06T08:00", "2024-05-06T14:00", "Cook", "North");  // same employee again
  add_shift("late", "2024-05-06T09:00", "2024-05-06T15:00", "Cook", "North");
  add_shift("early", "2024-05-06T09:00", "2024-05-06T15:00", "Cook", "North", "Early");
  add_shift("waiter", "2024-05-06T07:00", "2024-05-06T15:00", "Waiter", "North");
  add_shift("south", "2024-05-06T07:00", "2024-05-06T15:00", "Cook", "South");
  add_shift("eve", "2024-05-05T23:00", "2024-05-06T09:00", "Cook", "North", "Early");    // starts the day before
  add_shift("after", "2024-05-06T14:00", "2024-05-06T16:00", "Cook", "North", "Early");  // only touches the end
  add_shift("short", "2024-05-06T08:00", "2024-05-06T13:59", "Cook", "North");

  struct Case {
    const char* shift_name;
    const char* role;
    const char* location;
    uint64_t covered;
    const char* end = "14:00";
  };
  const Case cases[] = {
      {"", "Cook", "North", 1},      {"", "COOK", "nORTH", 1}, {"Early", "Cook", "North", 2},
      {"early", "Cook", "North", 1}, {"", "", "North", 2},     {"Early", "", "North", 3},
      {"", "Cook", "South", 1},      {"", "Cook", "Nord", 0},  {"", "Cook", "North ", 0},
      // Ends when "after" has begun: only the two named shifts of the date overlap it without spanning.
      {"Early", "Cook", "North", 2, "16:00"},
  };
  // Every case is also collected into one list, so the program's list count is checked against the
  // same expectations.
  Json list = Json::array();
  for (const auto& [shift_name, role, location, covered, end] : cases) {
    Json req = requirement("2024-05-06", "08:00", end, role, location, shift_name);
    auto count = requirement_coverage(db_, req);
    ASSERT_TRUE(count.has_value()) << count.error();
    EXPECT_EQ(*count, covered) << req.dump();
    list.push_back(req);
  }
  auto counts = requirements_coverage(db_, list);
  ASSERT_TRUE(counts.has_value());
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ((*counts)[i], cases[i].covered) << i;
}

// Shifts run 09:00–15:00 and never span the 08:00–14:00 requirement, so only the name decides the
// count. Case one: Day at north beats the unlocated Morning, giving 1. Case two: with both
// unlocated the smaller name Alpha wins, giving 3. Case three: Day at South does not apply at
// North, so Beta wins with 4. With no usable type nothing counts.
TEST_F(CoverageTest, ShiftTypesNameAnUnnamedRequirement) {
  // How many employees work a shift of each name tells which name was chosen.
  const std::pair<const char*, int> named[] = {{"Day", 1}, {"Morning", 2}, {"Alpha", 3}, {"Beta", 4}};
  for (const auto& [name, employees] : named) {
    for (int i = 0; i < employees; ++i) {
      add_shift(std::string(name) + std::to_string(i), "2024-05-06T09:00", "2024-05-06T15:00", "Cook", "North", name);
    }
  }
  struct Case {
    std::vector<std::pair<const char*, const char*>> types;  // name, location
    uint64_t covered;
  };
  const Case cases[] = {
      {{{"Morning", ""}, {"Day", "north"}}, 1},
      {{{"Beta", ""}, {"Alpha", ""}}, 3},
      {{{"Day", "South"}, {"Beta", ""}}, 4},
      {{{"Day", "South"}}, 0},
      {{}, 0},
  };
  for (const auto& [types, covered] : cases) {
    // Types are cleared so each case sees only its own list.
    exec("DELETE FROM shift_templates");
    for (const auto& [name, location] : types) add_shift_type(name, "08:00", "14:00", location);
    Json req = requirement("2024-05-06", "08:00", "14:00");
    EXPECT_EQ(requirement_coverage(db_, req).value(), covered) << types.size();
    EXPECT_EQ(requirements_coverage(db_, Json::array({req})).value(), std::vector<uint64_t>{covered});
  }
  // A name of its own wins over the shift types.
  add_shift_type("Day", "08:00", "14:00", "North");
  // The requirement's own Beta wins even though Day is now a located type for North.
  EXPECT_EQ(requirement_coverage(db_, requirement("2024-05-06", "08:00", "14:00", "Cook", "North", "Beta")).value(), 4u);
}

// Worked in UTC: the latest 02:30 start is 01:30, and the 21:00–07:00 night, "first" at 00:30 and
// "second" at 01:30 all span it to 04:00, giving 3. The earliest 02:30 start is 00:30, which
// "second" misses, giving 2. "Late" starts at 02:45 latest and does not span, but by name it
// counts on the 27th.
TEST_F(CoverageTest, OvernightAndRepeatedHours) {
  // 2024-10-27 in Berlin: 02:00-03:00 occurs twice.
  add_shift("night", "2024-10-26T21:00", "2024-10-27T07:00", "Cook", "North");
  add_shift_at("first", utc("2024-10-27T02:30", "earliest"), utc("2024-10-27T05:00"), "2024-10-27T02:30", "Cook",
               "North");
  add_shift_at("second", utc("2024-10-27T02:30", "latest"), utc("2024-10-27T05:00"), "2024-10-27T02:30", "Cook",
               "North");
  add_shift_at("late", utc("2024-10-27T02:45", "latest"), utc("2024-10-27T05:00"), "2024-10-27T02:45", "Cook",
               "North", "Late");
  struct Case {
    Json requirement;
    uint64_t covered;
  };
  const Case cases[] = {
      {requirement("2024-10-26", "22:00", "06:00"), 1},
      {with(requirement("2024-10-27", "02:30", "05:00"), "startFold", "latest"), 3},
      {requirement("2024-10-27", "02:30", "05:00"), 2},
      {with(requirement("2024-10-27", "02:30", "05:00", "Cook", "North", "Late"), "startFold", "earliest"), 3},
      // The named shift starts on the 27th, not on the requirement's date.
      {requirement("2024-10-26", "22:00", "06:00", "Cook", "North", "Late"), 1},
  };
  Json list = Json::array();
  for (const auto& [req, covered] : cases) {
    auto count = requirement_coverage(db_, req);
    ASSERT_TRUE(count.has_value()) << count.error();
    EXPECT_EQ(*count, covered) << req.dump();
    list.push_back(req);
  }
  // The program's list count must match the same expected values, in the order given.
  EXPECT_EQ(requirements_coverage(db_, list).value(), (std::vector<uint64_t>{1, 3, 2, 3, 1}));
}

// The third requirement would fail on the skipped hour, but the second's length error comes first.
// An empty list succeeds with no counts.
TEST_F(CoverageTest, TheFirstIntervalErrorOfTheListIsTheAnswer) {
  Json list = Json::array({requirement("2024-05-06", "08:00", "14:00"), requirement("2024-05-06", "08:00", "08:00"),
                           requirement("2024-03-31", "02:30", "04:00")});
  EXPECT_EQ(requirements_coverage(db_, list).error(), "Staffing interval must be shorter than 24 hours");
  EXPECT_TRUE(requirements_coverage(db_, Json::array()).value().empty());
}

class WeekRequirementsTest : public test::RequirementTest {};

// Rows dated outside the week are left out; rows with the same date and start order by id, so "a"
// comes before "b". The South cook shift 07:00–13:00 spans "a", which accepts any role, so "a" is
// filled 1, while the North row "b" is 0.
TEST_F(WeekRequirementsTest, ListsTheWeekInDateStartIdOrder) {
  add_requirement_row(new_id(), "2024-05-06", "10:00", "12:00", "Cook", "North", std::nullopt, "latest");
  add_requirement_row("b", "2024-05-07", "08:00", "12:00", "Cook", "North");
  add_requirement_row("a", "2024-05-07", "08:00", "12:00", "", "South", "earliest", "earliest", "Early", 3, 15);
  add_requirement_row(new_id(), "2024-05-06", "09:00", "12:00", "Cook", "North");
  add_requirement_row(new_id(), "2024-05-13", "08:00", "12:00", "Cook", "North");  // the next week
  add_requirement_row(new_id(), "2024-05-05", "08:00", "12:00", "Cook", "North");  // the week before
  add_shift("cook", "2024-05-07T07:00", "2024-05-07T13:00", "Cook", "South", "");

  auto list = week_requirements_with_fill(db_, "2024-05-06");
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 4u);
  std::vector<std::string> order;
  for (const Json& item : *list) order.push_back(item["date"].get<std::string>() + " " + item["start"].get<std::string>() +
                                                 " " + item["id"].get<std::string>().substr(0, 1));
  EXPECT_EQ(order, (std::vector<std::string>{"2024-05-06 09:00 0", "2024-05-06 10:00 0", "2024-05-07 08:00 a",
                                             "2024-05-07 08:00 b"}));
  EXPECT_EQ((*list)[2], (Json{{"id", "a"}, {"date", "2024-05-07"}, {"start", "08:00"}, {"end", "12:00"},
                              {"breakMinutes", 15}, {"role", ""}, {"location", "South"}, {"headcount", 3},
                              {"startFold", "earliest"}, {"endFold", "earliest"}, {"shiftName", "Early"},
                              {"filled", 1}}));
  EXPECT_TRUE((*list)[1]["startFold"].is_null());
  EXPECT_EQ((*list)[1]["endFold"], "latest");
  EXPECT_EQ((*list)[3]["filled"], 0);
  // The plain week read gives the same four rows, and its JSON carries no fill count.
  auto rows = requirement_rows_in_week(db_, require_company_settings(db_), "2024-05-06");
  ASSERT_EQ(rows.value().size(), 4u);
  EXPECT_FALSE(requirement_json(rows->front()).contains("filled"));

  const std::pair<const char*, const char*> refused[] = {
      {"2024-05-07", "Date must be the configured first day of the week"},
      {"2024-5-06", "Invalid week date"},
  };
  // Both reads refuse a date that is not the week's first day, and a malformed date, with the same
  // message.
  for (const auto& [week, message] : refused) {
    EXPECT_EQ(requirement_rows_in_week(db_, require_company_settings(db_), week).error(), message);
    EXPECT_EQ(week_requirements_with_fill(db_, week).error(), message);
  }
}

// The plain read succeeds, but resolving the repeated 02:30 start with no fold fails the whole
// week. With a latest start fold the week resolves, since 05:00 occurs only once.
TEST_F(WeekRequirementsTest, OneUnreadableRowFailsTheWeek) {
  add_requirement_row(new_id(), "2024-10-21", "08:00", "12:00", "Cook", "North");
  add_requirement_row("folds", "2024-10-27", "02:30", "05:00", "Cook", "North", std::nullopt, std::nullopt);
  EXPECT_EQ(week_requirements_with_fill(db_, "2024-10-21").error(), rules::kRepeatedTimeError);
  EXPECT_TRUE(requirement_rows_in_week(db_, require_company_settings(db_), "2024-10-21").has_value());
  exec("UPDATE staffing_requirements SET start_fold='latest' WHERE id='folds'");
  EXPECT_TRUE(week_requirements_with_fill(db_, "2024-10-21").has_value());
  // A text where an integer belongs passes the table's check but not the read.
  exec("UPDATE staffing_requirements SET break_minutes='x' WHERE id='folds'");
  EXPECT_EQ(requirement_rows_in_week(db_, require_company_settings(db_), "2024-10-21").error(), "Local database operation failed");
}

// The week's counts come from one read of the shifts; they must equal the one-requirement query for
// every requirement of a fixture that mixes every rule.
TEST_F(WeekRequirementsTest, WeekCountsEqualTheSingleRequirementQuery) {
  // Dates run from the 20th to the 28th, so some rows fall outside the week and overnight periods
  // reach past it.
  const std::string week = "2024-10-21";  // holds the night the clocks go back
  add_catalog_entry("roles", "Bar", true);
  add_shift_type("Morning", "06:00", "14:00", "");
  add_shift_type("Day", "06:00", "14:00", "south");
  add_shift_type("Night", "22:00", "06:00", "");

  const char* const roles[] = {"Cook", "cook", "Waiter", "BAR", ""};
  const char* const locations[] = {"North", "north", "SOUTH", "South"};
  const char* const names[] = {"", "Day", "Morning", "Night", "day", "Late"};
  const std::pair<const char*, const char*> periods[] = {{"06:00", "14:00"}, {"22:00", "06:00"}, {"08:00", "12:00"},
                                                         {"02:30", "05:00"}, {"01:00", "03:00"}};
  // A fixed seed makes the linear congruential picks, and with them the whole fixture, the same on
  // every run.
  uint32_t seed = 12345;
  auto pick = [&seed](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) % n);
  };

  // Writes are batched in one transaction; the overlap query below runs on the same connection, so
  // it still sees the uncommitted shifts.
  exec("BEGIN");
  int rows = 0;
  for (int day = 20; day <= 28; ++day) {
    std::string date = "2024-10-" + std::to_string(day);
    for (const auto& [start, end] : periods) {
      size_t first_role = pick(5);  // each variant its own role: rows must differ in date, times, role or location
      for (int variant = 0; variant < 3; ++variant) {
        std::optional<std::string> start_fold = "earliest";
        std::optional<std::string> end_fold = variant == 2 ? "latest" : "earliest";
        if (variant == 1) start_fold = "latest";
        // A period of the repeated hour whose folds put its end first cannot be used.
        if (date == "2024-10-27" && std::string(start) == "02:30" && variant == 1) continue;
        add_requirement_row(new_id(), date, start, end, roles[(first_role + variant) % 5], locations[pick(4)], start_fold,
                            end_fold,
                            names[pick(6)]);
        ++rows;
      }
    }
  }
  // Shifts around every period, some starting on the day before, some in the repeated hour.
  for (int i = 0; i < 400; ++i) {
    // Starts fall on the days from the 19th to the 29th at quarter hours, and lengths range from
    // 30 to 615 minutes.
    int day = 19 + static_cast<int>(pick(11));
    int start_minute = static_cast<int>(pick(96)) * 15;
    int length = 30 + static_cast<int>(pick(40)) * 15;
    char local[48];
    std::snprintf(local, sizeof local, "2024-10-%02dT%02d:%02d", day, start_minute / 60, start_minute % 60);
    const char* fold = pick(2) == 0 ? "earliest" : "latest";
    auto start = rules::local_to_utc(local, kZone, fold);
    if (!start) continue;  // a skipped local time
    std::string stored_local = local;
    // Such a start text can never equal a requirement's date, so that shift can count only by
    // spanning.
    if (pick(10) == 0) stored_local = "2024-10-2\xC3\xA9" + stored_local.substr(10);  // a non-ASCII date text
    // Shifts of one employee never overlap: every write refuses it.
    const std::string employee = "e" + std::to_string(pick(25));
    const int64_t end = *start + length * 60;
    // A shift that would overlap one of the employee's own is skipped instead of written.
    if (count("SELECT count(*) FROM shifts WHERE employee_id='" + employee + "' AND start_utc<" + std::to_string(end) +
              " AND end_utc>" + std::to_string(*start)) > 0) {
      continue;
    }
    add_shift_at(employee, *start, end, stored_local, roles[pick(5)], locations[pick(4)], names[pick(6)]);
  }
  exec("COMMIT");

  // Each listed item goes back into the reference query as a requirement object. At least eleven
  // nonzero counts, and a total above their number, ensure the comparison covers real and
  // multi-employee coverage.
  auto compare = [&] {
    auto list = week_requirements_with_fill(db_, week);
    ASSERT_TRUE(list.has_value()) << list.error();
    uint64_t total = 0;
    int nonzero = 0;
    for (const Json& item : *list) {
      auto single = requirement_coverage(db_, item);
      ASSERT_TRUE(single.has_value()) << single.error();
      EXPECT_EQ(item["filled"].get<uint64_t>(), *single) << item.dump();
      total += *single;
      nonzero += *single > 0;
    }
    EXPECT_GT(nonzero, 10);
    EXPECT_GT(total, static_cast<uint64_t>(nonzero));
  };
  // Guards against the generated fixture being too small.
  ASSERT_GT(rows, 60);
  compare();
  // Shifts the caller already holds for a window count as read, whichever part of the requirements'
  // span the window leaves out: the week itself (its last night reaches beyond it), a part inside it,
  // one at either end and one beside it.
  auto at = [](const char* local) { return rules::local_to_utc(local, kZone, "earliest").value(); };
  const auto expected = week_requirements_with_fill(db_, week).value();
  // The windows are the week itself, a part inside it, one over each end and one wholly beside it;
  // the counts must not change with any of them.
  const rules::Window windows[] = {{at("2024-10-21T00:00"), at("2024-10-28T00:00")},
                                   {at("2024-10-23T09:00"), at("2024-10-25T17:00")},
                                   {at("2024-10-19T00:00"), at("2024-10-22T07:00")},
                                   {at("2024-10-26T10:00"), at("2024-10-30T00:00")},
                                   {at("2024-11-02T00:00"), at("2024-11-03T00:00")}};
  for (const rules::Window& window : windows) {
    SCOPED_TRACE(window.from);
    // The held shifts are those read for the window, passed as already known.
    auto held = shifts_in_range(db_, window.from, window.to);
    ASSERT_TRUE(held.has_value());
    const KnownShifts known{*held, window};
    EXPECT_EQ(week_requirements_with_fill(db_, week, &known).value(), expected);
  }
  // An instant no write stores fails the counts, as it fails the week's own read.
  add_shift("odd", "2024-10-22T05:00", "2024-10-22T20:00", "Cook", "North");
  // Adding half a second makes start_utc a real value; the next line confirms exactly one such row
  // exists.
  exec("UPDATE shifts SET start_utc=start_utc+0.5 WHERE employee_id='odd'");
  ASSERT_EQ(count("SELECT count(*) FROM shifts WHERE typeof(start_utc)='real'"), 1);
  EXPECT_EQ(week_requirements_with_fill(db_, week).error(), "Local database operation failed");
}

}  // namespace
}  // namespace qv
