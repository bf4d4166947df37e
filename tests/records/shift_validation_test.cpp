/*
 * Exercises shift validation. read_shift_request reads each request, and qv::validate_shift checks
 * it against settings, employees, catalogues, availability and stored shifts. The answer is JSON,
 * soft warnings and a Shift record. Hard errors must come in a fixed check order, warnings in
 * their own order, and weekly maximums are judged per local week. A minute-by-minute reference
 * checks availability across clock changes. A shared ValidationCache must answer like a fresh one,
 * even after shifts it passed are written. Fixture rows are inserted with plain SQL, bypassing
 * validation.
 */
#include "records/shift_json.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"
#include "rules/time_model.h"
#include "rules/timezones.h"
#include "support/workspace_fixture.h"

#include <absl/time/time.h>
#include <gtest/gtest.h>

#include <random>

namespace qv {
namespace {

// A validation of a request as it arrives, with the shift in the JSON form that answers carry and
// as the record that is written.
struct CheckedShift {
  Json shift;
  // Soft findings: the shift is still accepted, and tests compare them in the order the checks
  // produce them.
  std::vector<std::string> warnings;
  // Kept beside the JSON so accepted shifts can be written with upsert_shift, as the shared-cache
  // test does in its first round.
  Shift record;
};

// Takes the facts from the caller so several validations can share one ValidationCache; the
// one-argument overload builds a fresh cache per call.
Outcome<CheckedShift> validate_shift(sqlite::Connection& db, const Json& request, ValidationCache& facts) {
  auto checked = qv::validate_shift(db, read_shift_request(request), facts);
  if (!checked) return fail(checked.error());
  // A braced initializer evaluates left to right, so shift_to_json reads the shift before
  // std::move hands it to the record.
  return CheckedShift{shift_to_json(checked->shift), std::move(checked->warnings), std::move(checked->shift)};
}

// As the shift editor's save validates: one shift, on facts read for it alone.
Outcome<CheckedShift> validate_shift(sqlite::Connection& db, const Json& request) {
  ValidationCache facts(db, ValidationCache::Employees::one_shift);
  return validate_shift(db, request, facts);
}

constexpr const char* kAnn = "00000000-0000-4000-8000-000000000001";    // Cook at North, max 2400
constexpr const char* kBob = "00000000-0000-4000-8000-000000000002";    // archived
constexpr const char* kCarl = "00000000-0000-4000-8000-000000000003";   // anywhere, no roles
constexpr const char* kStored = "11111111-0000-4000-8000-000000000001";  // Ann, Mon 2024-05-06 08:00-12:00

class ShiftValidationTest : public test::WorkspaceTest {
 protected:
  void SetUp() override {
    test::WorkspaceTest::SetUp();
    save_settings("Europe/Berlin", 0);
    exec("INSERT INTO roles VALUES('Cook',1),('Waiter',1)");
    exec("INSERT INTO locations VALUES('North','',1),('South','',1),('Old','',0)");
    exec(std::string("INSERT INTO employees VALUES('") + kAnn + "','Ann','Cook','','',NULL,2400,1),('" + kBob +
         "','Bob','','','',NULL,NULL,0),('" + kCarl + "','Carl','','','',NULL,NULL,1)");
    exec(std::string("INSERT INTO employee_roles VALUES('") + kAnn + "','Cook')");
    exec(std::string("INSERT INTO employee_locations VALUES('") + kAnn + "','North')");
    // The overlap cases test against this Monday 08:00-12:00 shift: a start of 11:59 overlaps it,
    // while 12:00 only touches it.
    store_shift(kStored, kAnn, "2024-05-06T08:00", "2024-05-06T12:00", "North");
  }


  // Inserts the row directly, so shifts for archived employees or locations and 31-day spans can
  // be stored. Both ends use the "earliest" fold; UTC seconds and local text are stored side by
  // side.
  void store_shift(const std::string& id, const std::string& employee, const std::string& start,
                   const std::string& end, const std::string& location, int break_minutes = 0) {
    auto from = rules::local_to_utc(start, "Europe/Berlin", "earliest").value();
    auto to = rules::local_to_utc(end, "Europe/Berlin", "earliest").value();
    exec("INSERT INTO shifts VALUES('" + id + "','" + employee + "'," + std::to_string(from) + "," +
         std::to_string(to) + ",'Europe/Berlin','" + start + "','" + end + "'," + std::to_string(break_minutes) +
         ",'','','" + location + "','')");
  }

  void weekly(const std::string& employee, int weekday, const std::string& start, const std::string& end) {
    // A random hex id per row lets one weekday hold several periods; weekday 0 is Monday.
    exec("INSERT INTO employee_availability VALUES(lower(hex(randomblob(16))),'" + employee + "'," +
         std::to_string(weekday) + ",'" + start + "','" + end + "')");
  }

  // A valid new shift for Carl on Tuesday 2024-05-07; each case changes what it tests.
  static Json request(Json changes) {
    Json base{{"employeeId", kCarl}, {"startLocal", "2024-05-07T09:00"}, {"endLocal", "2024-05-07T17:00"},
              {"breakMinutes", 30},  {"role", ""},                        {"notes", ""}};
    return test::changed(std::move(base), changes);
  }
};

using test::kAbsent;

// Cases pair faults to pin the order: a missing employeeId outranks a missing startLocal. Bob is
// refused even when the id names Ann's stored shift. "Earliest" gets the same repeated-time error
// as no fold, so fold names are case-sensitive. 02:30 on 2024-03-31 does not exist in Berlin
// whatever fold is sent.
TEST_F(ShiftValidationTest, HardErrorsInCheckOrder) {
  // Bounds are shown from both sides: 31 days and a minute is refused here, exactly 31 days
  // accepted below. A 60-minute break on a 60-minute shift is refused, 59 accepted.
  const std::pair<Json, std::string> cases[] = {
      {request({{"employeeId", kAbsent}, {"startLocal", kAbsent}}), "Missing employeeId"},
      {request({{"employeeId", std::string(37, 'a')}}), "Invalid employeeId"},
      {request({{"employeeId", "00000000-0000-4000-8000-00000000dead"}}), "Local database operation failed"},
      {request({{"employeeId", kBob}}), "Archived employees cannot receive new shifts"},
      {request({{"employeeId", kBob}, {"id", kStored}}), "Archived employees cannot receive new shifts"},
      {request({{"startLocal", kAbsent}}), "Missing startLocal"},
      {request({{"endLocal", "2024-05-07T17:00:00"}}), "Invalid endLocal"},
      {request({{"startLocal", "2024-10-27T02:30"}, {"endLocal", "2024-10-27T09:00"}}),
       rules::kRepeatedTimeError},
      {request({{"startLocal", "2024-10-27T02:30"}, {"startFold", "Earliest"}, {"endLocal", "2024-10-27T09:00"}}),
       rules::kRepeatedTimeError},
      {request({{"startLocal", "2024-03-31T02:30"}, {"startFold", "latest"}, {"endLocal", "2024-03-31T09:00"}}),
       rules::kSkippedTimeError},
      {request({{"startLocal", "2024-05-07T17:00"}}), "Shift duration must be positive and at most 31 days"},
      {request({{"endLocal", "2024-05-07T08:00"}}), "Shift duration must be positive and at most 31 days"},
      {request({{"endLocal", "2024-06-07T09:01"}}), "Shift duration must be positive and at most 31 days"},
      {request({{"endLocal", "2024-05-07T10:00"}, {"breakMinutes", 60}}),
       "Break must be nonnegative and shorter than shift"},
      {request({{"breakMinutes", 30.0}}), "Break must be nonnegative and shorter than shift"},
      {request({{"breakMinutes", -1}}), "Break must be nonnegative and shorter than shift"},
      {request({{"breakMinutes", kAbsent}}), "Break must be nonnegative and shorter than shift"},
      {request({{"id", "not-a-uuid"}}), "Invalid shift ID"},
      {request({{"role", kAbsent}}), "Missing role"},
      {request({{"notes", std::string(2001, 'n')}}), "Invalid notes"},
      {request({{"location", "Old"}}), "Old is archived; choose an active locations entry"},
      {request({{"location", "Nowhere"}}), "Local database operation failed"},
      {request({{"employeeId", kAnn}, {"startLocal", "2024-05-06T11:59"}, {"endLocal", "2024-05-06T13:00"}}),
       "Shift overlaps another shift for this employee"},
      {request({{"shiftName", std::string(101, 's')}}), "Invalid name"},
  };
  // ASSERT_FALSE stops at a payload that validates, since there is then no error to compare.
  for (const auto& [payload, message] : cases) {
    auto result = validate_shift(db_, payload);
    ASSERT_FALSE(result.has_value()) << payload.dump();
    EXPECT_EQ(result.error(), message) << payload.dump();
  }
}

TEST_F(ShiftValidationTest, AcceptedShiftsAreNormalised) {
  // 31 days exactly, a break one minute short of the length, touching the stored shift, a braced id.
  const Json accepted[] = {
      request({{"endLocal", "2024-06-07T09:00"}}),
      request({{"endLocal", "2024-05-07T10:00"}, {"breakMinutes", 59}}),
      request({{"employeeId", kAnn}, {"startLocal", "2024-05-06T12:00"}, {"endLocal", "2024-05-06T13:00"},
               {"role", "cook"}, {"location", "north"}}),
      request({{"startLocal", "2024-10-27T02:30"}, {"startFold", "earliest"}, {"endLocal", "2024-10-27T09:00"}}),
  };
  // Ann's 12:00-13:00 with "cook" and "north" draws no warning, so role and location match her
  // entries regardless of case.
  for (const auto& payload : accepted) {
    auto result = validate_shift(db_, payload);
    ASSERT_TRUE(result.has_value()) << payload.dump() << result.error();
    EXPECT_TRUE(result->warnings.empty()) << payload.dump();
  }
  auto braced = validate_shift(db_, request({{"id", "{8C9F2E4A-0000-4000-8000-00000000ABCD}"}, {"location", "north"},
                                             {"shiftName", "Day"}}));
  ASSERT_TRUE(braced.has_value());
  // The id is kept as sent, braces and upper case included; the location takes the catalogue
  // spelling and the timezone comes from settings.
  EXPECT_EQ(braced->shift["id"], "{8C9F2E4A-0000-4000-8000-00000000ABCD}");
  EXPECT_EQ(braced->shift["location"], "North");
  EXPECT_EQ(braced->shift["timezone"], "Europe/Berlin");
  // The request's nine fields plus startUtc, endUtc and timezone.
  EXPECT_EQ(braced->shift.size(), 12u);
  // A numeric id is replaced by a generated 36-character id rather than refused like "not-a-uuid".
  auto numeric_id = validate_shift(db_, request({{"id", 123}}));
  ASSERT_TRUE(numeric_id.has_value());
  EXPECT_EQ(numeric_id->shift["id"].get<std::string>().size(), 36u);
}

// Bob may not get new shifts, yet editing his stored shift by its id is accepted, and its archived
// location stays allowed.
TEST_F(ShiftValidationTest, ArchivedEmployeesKeepTheirOwnShifts) {
  store_shift("22222222-0000-4000-8000-000000000002", kBob, "2024-05-08T08:00", "2024-05-08T12:00", "Old");
  // Editing it keeps the archived location too, in any letter case.
  auto edited = validate_shift(db_, request({{"employeeId", kBob}, {"id", "22222222-0000-4000-8000-000000000002"},
                                             {"location", "OLD"}}));
  ASSERT_TRUE(edited.has_value()) << edited.error();
  EXPECT_EQ(edited->shift["location"], "Old");
}

TEST_F(ShiftValidationTest, WarningsComeInCheckOrder) {
  // Ann is available Monday 09:00-17:00 only, and is unavailable 10-11 and 12-13 on 2024-05-13.
  // She also has a stored 2340-minute shift on 14-15 May. Sunday 22:00 to Monday 14:00 lies partly
  // outside availability and crosses the exceptions. Its 840 Monday minutes plus 2340 make 3180 in
  // week 2024-05-13, over 2400. Its 120 Sunday minutes plus the 240 stored on 6 May stay under.
  weekly(kAnn, 0, "09:00", "17:00");
  exec(std::string("INSERT INTO availability_exceptions VALUES('x1','") + kAnn +
       "','2024-05-13','10:00','11:00'),('x2','" + kAnn + "','2024-05-13','12:00','13:00')");
  store_shift("33333333-0000-4000-8000-000000000003", kAnn, "2024-05-14T08:00", "2024-05-15T23:00", "North");
  auto result = validate_shift(db_, request({{"employeeId", kAnn}, {"startLocal", "2024-05-12T22:00"},
                                             {"endLocal", "2024-05-13T14:00"}, {"role", "Waiter"},
                                             {"location", "South"}, {"breakMinutes", 0}}));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{"Employee cannot work at this location", "Employee is not qualified for role Waiter",
                                      "Shift is outside weekly availability", "Shift overlaps an unavailable period",
                                      "Configured weekly maximum exceeded for week 2024-05-13"}));
}

TEST_F(ShiftValidationTest, WeeklyMaximumAtTheBoundaryAndAcrossWeeks) {
  // Ann: max 2400; 240 minutes already stored on Monday 2024-05-06. Tuesday to Friday add 2110 more.
  for (int day = 7; day <= 10; ++day) {
    std::string date = "2024-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    store_shift("44444444-0000-4000-8000-0000000000" + std::to_string(day), kAnn, date + "T06:00",
                date + "T14:59", "North", day == 10 ? 20 : 0);
  }
  auto fifty = [&](int end_minute) {
    return request({{"employeeId", kAnn}, {"location", "North"}, {"breakMinutes", 0},
                    {"startLocal", "2024-05-11T09:00"},
                    {"endLocal", "2024-05-11T09:" + std::string(end_minute < 10 ? "0" : "") + std::to_string(end_minute)}});
  };
  // 240 + 3 * 539 + 519 = 2376 planned: 24 more minutes fit exactly, 25 do not.
  EXPECT_TRUE(validate_shift(db_, fifty(24)).value().warnings.empty());
  // 2376 + 24 = 2400 passes, 2376 + 25 = 2401 warns, so the maximum is inclusive. No validation
  // stores its shift, so each case starts from 2376.
  EXPECT_EQ(validate_shift(db_, fifty(25)).value().warnings,
            std::vector<std::string>{"Configured weekly maximum exceeded for week 2024-05-06"});
  // Sunday night into Monday: each week is checked with its own share.
  auto overnight = validate_shift(db_, request({{"employeeId", kAnn}, {"location", "North"}, {"breakMinutes", 0},
                                                {"startLocal", "2024-05-12T23:00"}, {"endLocal", "2024-05-13T06:00"}}));
  // Sunday's 60 minutes give 2436 in week 2024-05-06; the 360 Monday minutes stay under the next
  // week's maximum.
  EXPECT_EQ(overnight.value().warnings,
            std::vector<std::string>{"Configured weekly maximum exceeded for week 2024-05-06"});
  // With a maximum of 60, 23:00-01:01 puts 60 minutes into the already full earlier week and 61
  // into week 2024-05-13, so both warn, earlier week first.
  exec(std::string("UPDATE employees SET max_minutes=60 WHERE id='") + kAnn + "'");
  auto both = validate_shift(db_, request({{"employeeId", kAnn}, {"location", "North"}, {"breakMinutes", 0},
                                           {"startLocal", "2024-05-12T23:00"}, {"endLocal", "2024-05-13T01:01"}}));
  EXPECT_EQ(both.value().warnings, (std::vector<std::string>{"Configured weekly maximum exceeded for week 2024-05-06",
                                                             "Configured weekly maximum exceeded for week 2024-05-13"}));
}

TEST_F(ShiftValidationTest, WeeklyAvailabilityCoversToTheLastMinute) {
  weekly(kCarl, 0, "09:00", "17:00");  // Monday
  // An end of 00:00 stands for the end of the day, so Monday is covered to midnight.
  weekly(kCarl, 0, "22:00", "00:00");
  auto warned = [&](const char* start, const char* end) {
    auto result = validate_shift(db_, request({{"startLocal", start}, {"endLocal", end}, {"breakMinutes", 0}}));
    return !result.value().warnings.empty();
  };
  EXPECT_FALSE(warned("2024-05-06T09:00", "2024-05-06T17:00"));
  // The end minute is exclusive: 17:00 is covered, while 17:01 needs a minute Monday lacks.
  EXPECT_TRUE(warned("2024-05-06T09:00", "2024-05-06T17:01"));
  EXPECT_TRUE(warned("2024-05-07T09:00", "2024-05-07T10:00"));
  EXPECT_TRUE(warned("2024-05-06T22:00", "2024-05-07T06:00"));  // no Tuesday period yet
  weekly(kCarl, 1, "00:00", "06:00");
  // Monday 22:00-24:00 and Tuesday 00:00-06:00 join across midnight to cover the night exactly.
  EXPECT_FALSE(warned("2024-05-06T22:00", "2024-05-07T06:00"));
  EXPECT_TRUE(warned("2024-05-06T22:00", "2024-05-07T06:01"));
}

// The availability rule as written: one local conversion per minute of the shift.
bool naive_within(const std::vector<std::tuple<int, int, int>>& periods, int64_t start, int64_t end,
                  const absl::TimeZone& zone) {
  // Walks UTC time a minute at a time, so a local hour repeated by a clock change is checked twice
  // and a skipped one never. Each minute must fall in [from, to) of a period on its local weekday,
  // where to may be 1440.
  for (int64_t t = start; t < end; t += 60) {
    absl::CivilSecond local = absl::ToCivilSecond(absl::FromUnixSeconds(t), zone);
    int weekday = rules::weekday_index(absl::CivilDay(local));
    int minute = local.hour() * 60 + local.minute();
    bool covered = false;
    for (auto [day, from, to] : periods) covered |= day == weekday && from <= minute && minute < to;
    if (!covered) return false;
  }
  return true;
}

TEST_F(ShiftValidationTest, AvailabilityAgreesWithTheMinuteByMinuteRuleAcrossClockChanges) {
  // Lord Howe's clock moves by 30 minutes, so half-hour shifts are tested as well as Berlin's
  // hour.
  for (const char* zone_name : {"Europe/Berlin", "Australia/Lord_Howe"}) {
    save_settings(zone_name, 0);
    const absl::TimeZone& zone = *rules::find_timezone(zone_name);
    std::mt19937 random(7);
    // Weeks around each zone's clock changes.
    const char* days[] = {"2024-03-29", "2024-03-30", "2024-03-31", "2024-04-06", "2024-04-07",
                          "2024-10-05", "2024-10-06", "2024-10-26", "2024-10-27"};
    for (int round = 0; round < 60; ++round) {
      exec(std::string("DELETE FROM employee_availability WHERE employee_id='") + kCarl + "'");
      std::vector<std::tuple<int, int, int>> periods;
      for (int p = 0; p < 6; ++p) {
        // Periods start on a half hour and last 30 to 900 minutes, capped at 1440 so none crosses
        // midnight; clock writes 1440 as "00:00".
        int from = static_cast<int>(random() % 48) * 30;
        int to = from + 30 + static_cast<int>(random() % 30) * 30;
        to = std::min(to, 1440);
        int day = static_cast<int>(random() % 7);
        periods.emplace_back(day, from, to);
        auto clock = [](int minute) {
          char text[8];
          std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
          return std::string(text);
        };
        weekly(kCarl, day, clock(from), clock(to));
      }
      absl::CivilDay day = *rules::parse_date(days[random() % std::size(days)]);
      absl::CivilMinute start(day.year(), day.month(), day.day(), static_cast<int>(random() % 24),
                              static_cast<int>(random() % 4) * 15);
      // 30 to 2029 minutes, so a shift may reach into a second or third day.
      absl::CivilMinute end = start + static_cast<int>(30 + random() % 2000);
      Json payload = request({{"startLocal", rules::format_local_datetime(start)},
                              {"endLocal", rules::format_local_datetime(end)}, {"startFold", "earliest"},
                              {"endFold", "latest"}, {"breakMinutes", 0}});
      auto result = validate_shift(db_, payload);
      if (!result) continue;  // a local time skipped by the clock change
      bool warned = !result->warnings.empty();
      // The reference judges the UTC seconds the validation produced, so both sides look at the
      // same instants.
      bool naive = !naive_within(periods, result->shift["startUtc"].get<int64_t>(),
                                 result->shift["endUtc"].get<int64_t>(), zone);
      ASSERT_EQ(warned, naive) << zone_name << " " << payload.dump();
    }
    exec("DELETE FROM shifts WHERE employee_id<>'x'");  // free the zone for the next round of settings
  }
}

// Errors must match exactly; for accepted shifts the JSON and warnings must match, the record
// being covered by its JSON.
void expect_same(const Outcome<CheckedShift>& lone, const Outcome<CheckedShift>& shared, const Json& request) {
  ASSERT_EQ(lone.has_value(), shared.has_value()) << request.dump();
  if (!lone) {
    EXPECT_EQ(lone.error(), shared.error()) << request.dump();
    return;
  }
  EXPECT_EQ(lone->shift, shared->shift) << request.dump();
  EXPECT_EQ(lone->warnings, shared->warnings) << request.dump();
}

// Many validations sharing what they read answer exactly what each would answer alone: also after
// shifts they passed are written, for a stored shift as long as a shift may be, and for stored rows
// no validation would write (a weekday that is not an integer).
TEST_F(ShiftValidationTest, SharedReadsAnswerLikeALoneValidation) {
  constexpr const char* kDora = "00000000-0000-4000-8000-000000000004";  // with a weekly maximum
  constexpr const char* kEve = "00000000-0000-4000-8000-000000000005";   // an odd availability row
  exec(std::string("INSERT INTO employees VALUES('") + kDora + "','Dora','','','',NULL,600,1),('" + kEve +
       "','Eve','','','',NULL,NULL,1)");
  weekly(kAnn, 0, "06:00", "18:00");
  weekly(kAnn, 6, "20:00", "00:00");
  exec(std::string("INSERT INTO availability_exceptions VALUES('x1','") + kAnn + "','2024-05-09','10:00','11:00')");
  exec(std::string("INSERT INTO employee_availability VALUES('w1','") + kEve + "',3.5,'09:00','17:00')");
  // 31 days up to Carl's Wednesday morning.
  store_shift("55555555-0000-4000-8000-000000000001", kCarl, "2024-04-07T10:00", "2024-05-08T10:00", "");

  for (auto mode : {ValidationCache::Employees::each_once}) {
    // The lone and shared validations both run inside this transaction, so both see round 0's
    // writes; the rollback undoes them.
    auto transaction = sqlite::Transaction::begin(db_);
    ASSERT_TRUE(transaction.has_value());
    ValidationCache cache(db_, mode);
    int serial = 0;
    // Round 1 repeats round 0's times with new ids. Those requests meet the shifts round 0 wrote,
    // and the cache must answer them like a fresh read.
    for (int round = 0; round < 2; ++round) {
      for (const char* employee : {kAnn, kBob, kCarl, kDora, kEve}) {
        for (auto [start, end] : {std::pair{"2024-05-06T12:00", "2024-05-06T20:00"},
                                  {"2024-05-08T09:00", "2024-05-08T11:00"},
                                  {"2024-05-09T08:00", "2024-05-09T16:30"},
                                  {"2024-05-12T21:00", "2024-05-13T05:00"}}) {
          char id[40];
          std::snprintf(id, sizeof id, "66666666-0000-4000-8000-%012d", ++serial);
          Json payload = request({{"employeeId", employee}, {"id", id}, {"startLocal", start}, {"endLocal", end},
                                  {"location", "North"}, {"role", "Cook"}});
          auto lone = validate_shift(db_, payload);
          // The lone call reads current rows afresh; the shared one reuses what earlier calls read
          // and must also account for writes since.
          auto shared = validate_shift(db_, payload, cache);
          expect_same(lone, shared, payload);
          // In the first round every accepted shift is written, as a week copy writes its copies.
          if (round == 0 && shared) {
            ASSERT_TRUE(upsert_shift(db_, shared->record).has_value());
          }
        }
      }
    }
    transaction->rollback();
  }
}

class ShiftValidationWithoutSettings : public test::WorkspaceTest {};

TEST_F(ShiftValidationWithoutSettings, AsksForCompanySetupFirst) {
  ASSERT_TRUE(db_.exec("INSERT INTO employees VALUES('e1','Ann','','','',NULL,NULL,1)").has_value());
  // The request lacks startLocal, so the setup check is reached before that field.
  auto result = validate_shift(db_, Json{{"employeeId", "e1"}});
  EXPECT_EQ(result.error(), "Complete company setup first");
}

}  // namespace
}  // namespace qv
