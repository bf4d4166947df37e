/*
 * Tests the conversions between workplace-local times and UTC instants, the minute counts of
 * shifts inside a window, strict parsing of clock and date texts, the list of timezone names, and
 * the company week window read from saved settings. Most checks compare an expected value or an
 * exact error text. Local times that occur twice are resolved by a fold choice, while local times
 * that never occur always fail. The fixture-based tests need settings saved into the workspace
 * database before a week window can be read.
 */
#include "records/company_settings.h"
#include "rules/time_model.h"
#include "rules/timezones.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::rules {
namespace {

constexpr const char* kBerlin = "Europe/Berlin";

// One row of the conversion table. Exactly one of `instant` and `error` is meaningful, and
// `instant` decides which branch checks the row.
struct LocalCase {
  const char* local;
  const char* zone;
  // Absent means no choice is made. The text is matched exactly, so "Earliest" is not a choice and
  // the repeated time still fails.
  std::optional<std::string_view> fold;
  std::optional<Instant> instant;
  // The exact error text expected. It is null whenever `instant` is set.
  const char* error;
};

TEST(LocalToUtc, ResolvesFoldsGapsAndMalformedTexts) {
  const LocalCase cases[] = {
      {"2024-10-27T02:30", kBerlin, std::nullopt, std::nullopt, kRepeatedTimeError},
      {"2024-10-27T02:30", kBerlin, "earliest", 1729989000, nullptr},
      {"2024-10-27T02:30", kBerlin, "latest", 1729992600, nullptr},
      {"2024-10-27T02:30", kBerlin, "Earliest", std::nullopt, kRepeatedTimeError},
      {"2024-03-31T02:30", kBerlin, std::nullopt, std::nullopt, kSkippedTimeError},
      {"2024-03-31T02:30", kBerlin, "earliest", std::nullopt, kSkippedTimeError},
      {"2024-03-31T02:30", kBerlin, "latest", std::nullopt, kSkippedTimeError},
      // A fold on a time that occurs once is ignored.
      {"2024-05-06T22:00", kBerlin, "latest", 1715025600, nullptr},
      {"2024-05-06T22:00", kBerlin, "nonsense", 1715025600, nullptr},
      // A bad text is reported before a bad zone.
      {"2024-10-27T02:30:00", "Nowhere/Else", std::nullopt, std::nullopt, "Use a valid date and time"},
      {"2024-10-27 02:30", kBerlin, std::nullopt, std::nullopt, "Use a valid date and time"},
      {"2024-02-30T10:00", kBerlin, std::nullopt, std::nullopt, "Use a valid date and time"},
      {"2024-10-27T24:00", kBerlin, std::nullopt, std::nullopt, "Use a valid date and time"},
      {"2024-10-27T02:30", "europe/berlin", std::nullopt, std::nullopt, "Unknown workplace timezone"},
      {"2024-10-27T02:30", "../../etc/passwd", std::nullopt, std::nullopt, "Unknown workplace timezone"},
  };
  for (const auto& c : cases) {
    auto result = local_to_utc(c.local, c.zone, c.fold);
    // An absent fold prints as "-", so a failing row can still be told apart from its neighbours.
    SCOPED_TRACE(std::string(c.local) + " " + c.zone + " " + std::string(c.fold.value_or("-")));
    if (c.instant) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, *c.instant);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

// 22:00 to 00:00 in Berlin in May spans 7200 seconds (1715032800 − 1715025600): the end lands on
// the next day's midnight rather than the same day's.
TEST(LocalPeriodToUtc, EndAtMidnightBelongsToTheNextDay) {
  auto evening = local_period_to_utc("2024-05-06", "22:00", "00:00", kBerlin);
  ASSERT_TRUE(evening.has_value());
  EXPECT_EQ(evening->from, 1715025600);
  EXPECT_EQ(evening->to, 1715032800);

  auto whole_day = local_period_to_utc("2024-05-06", "00:00", "00:00", kBerlin);
  ASSERT_TRUE(whole_day.has_value());
  EXPECT_EQ(whole_day->to - whole_day->from, 24 * 3600);

  // A start after the end is not reordered or rejected. The result simply has `to` before `from`.
  auto reversed = local_period_to_utc("2024-05-06", "18:00", "06:00", kBerlin);
  ASSERT_TRUE(reversed.has_value());
  EXPECT_LT(reversed->to, reversed->from);

  // The start is checked as a date-and-time text before the end. Here the end's single-digit hour
  // is the only fault, so the clock error is what comes back.
  EXPECT_EQ(local_period_to_utc("2024-05-06", "18:00", "6:00", kBerlin).error(), "Invalid time");
  EXPECT_EQ(local_period_to_utc("2024-5-06", "18:00", "20:00", kBerlin).error(), "Use a valid date and time");
  // The day after the last representable date cannot be written: an error, never an abnormal end.
  EXPECT_EQ(local_period_to_utc("9999-12-31", "18:00", "00:00", "UTC").error(), "Invalid date");
}

// The shift runs 540 minutes with a 30-minute break. Split at minute 240, the two parts give 227 +
// 283 = 510, the same as the whole window. The break is therefore shared between the parts and not
// charged to both.
TEST(ShiftMinutesInWindow, SplitsTheBreakSoAdjacentWindowsAddUp) {
  const Instant start = 1'700'000'000;
  const Instant end = start + 540 * 60;
  const Instant split = start + 240 * 60;
  EXPECT_EQ(shift_minutes_in_window(start, end, 30, start - 3600, end + 3600), 510);
  EXPECT_EQ(shift_minutes_in_window(start, end, 30, start - 3600, split), 227);
  EXPECT_EQ(shift_minutes_in_window(start, end, 30, split, end + 3600), 283);
  EXPECT_EQ(shift_minutes_in_window(start, end, 30, end, end + 3600), 0);            // touches the end
  EXPECT_EQ(shift_minutes_in_window(start, end, 30, end + 60, end + 3600), 0);       // misses it
  // A shift whose end is before its start counts 0, not a negative number.
  EXPECT_EQ(shift_minutes_in_window(end, start, 0, start, end), 0);                  // reversed shift
  EXPECT_EQ(shift_minutes_in_window(start, start + 30, 0, start, start + 30), 0);    // under a minute
  // Extreme stored values must not overflow into nonsense or crash.
  EXPECT_EQ(shift_minutes_in_window(0, INT64_MAX / 2, 0, 0, 60), 1);
}

// The window covers minutes 1000 to 2000. The first "b" shift gives 100 minutes, and the second
// gives 60 minus its 30-minute break. Employee "a" works only outside the window, yet still gets
// an entry of 0.
TEST(WeeklyMinutesByEmployee, EveryEmployeeMetHasATotal) {
  Window window{1000 * 60, 2000 * 60};
  auto totals = weekly_minutes_by_employee({{"b", 1000 * 60, 1100 * 60, 0},
                                            {"a", 3000 * 60, 3100 * 60, 0},
                                            {"b", 1500 * 60, 1560 * 60, 30}},
                                           window);
  ASSERT_EQ(totals.size(), 2u);
  // The totals are keyed in sorted order, so "a" comes first even though "b" appears first in the
  // input.
  EXPECT_EQ(totals.begin()->first, "a");
  EXPECT_EQ(totals["a"], 0);
  EXPECT_EQ(totals["b"], 100 + 30);
}

TEST(ClockParsing, StrictHoursAndMinutes) {
  EXPECT_EQ(parse_time_minutes("00:00").value(), 0);
  // "00:00" as an end means the close of the day, 1440, while as a start it is 0. "24:00" is
  // refused by both parsers.
  EXPECT_EQ(parse_end_time_minutes("00:00").value(), 1440);
  EXPECT_EQ(parse_end_time_minutes("23:59").value(), 1439);
  for (const char* bad : {"24:00", "7:00", "07:60", "07:00 ", "", "0700"}) {
    EXPECT_EQ(parse_time_minutes(bad).error(), "Invalid time") << bad;
    EXPECT_EQ(parse_end_time_minutes(bad).error(), "Invalid time") << bad;
  }
  EXPECT_EQ(parse_date_arg("2024-02-29").value(), absl::CivilDay(2024, 2, 29));
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-1-01", "24-01-01", "2024-01-01x"}) {
    EXPECT_EQ(parse_date_arg(bad).error(), "Invalid date") << bad;
  }
}

// The names sort by raw bytes, so capitals come before lower case. "US/Pacific" precedes "UTC"
// because 'S' < 'T', and "UTC" precedes "Universal" because 'T' < 'n'.
TEST(TimezoneNames, TheInstalledReleaseInByteOrder) {
  const auto& names = list_timezone_names();
  EXPECT_EQ(names.front(), "Africa/Abidjan");
  EXPECT_EQ(names.back(), "Zulu");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_TRUE(is_known_timezone("Etc/UTC"));
  // "Factory" is rejected as a workplace zone.
  EXPECT_FALSE(is_known_timezone("Factory"));
  auto position = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(position("US/Pacific"), position("UTC"));
  EXPECT_LT(position("UTC"), position("Universal"));
}

class WeekWindowTest : public test::WorkspaceTest {
 protected:
  // Reads the settings first, so a missing setup is reported before anything about the week text.
  Outcome<rules::Window> read_week_window(sqlite::Connection& db, std::string_view week) {
    return company_week_window(require_company_settings(db), week);
  }
};

TEST_F(WeekWindowTest, NeedsSettingsBeforeLookingAtTheWeek) {
  EXPECT_EQ(read_week_window(db_, "not a date").error(), "Complete company setup first");
}

TEST_F(WeekWindowTest, WindowsAcrossDaylightSavingAndItsErrors) {
  // 2024-03-25 is a Monday and is accepted with first-day setting 0. The spring week is 601200
  // seconds, which is 167 hours, because the clocks skip one hour. The autumn week has 169 hours.
  save_settings(kBerlin, 0);
  auto spring = read_week_window(db_, "2024-03-25");
  ASSERT_TRUE(spring.has_value());
  EXPECT_EQ(spring->to - spring->from, 601200);
  auto autumn = read_week_window(db_, "2024-10-21");
  ASSERT_TRUE(autumn.has_value());
  EXPECT_EQ(autumn->to - autumn->from, 169 * 3600);
  EXPECT_EQ(read_week_window(db_, "2024-03-26").error(), "Date must be the configured first day of the week");
  EXPECT_EQ(read_week_window(db_, "2024-3-25").error(), "Invalid week date");
  // The date itself is valid, but the week that starts on it would end after year 9999, so the
  // week is refused.
  EXPECT_EQ(read_week_window(db_, "9999-12-27").error(), "Invalid week date");  // its end lies past year 9999
}

TEST_F(WeekWindowTest, SkippedMidnightCannotStartAWeek) {
  // 2024-09-08 is a Sunday, and the first-day setting here is 6. The test expects that day's local
  // midnight not to exist in this zone, so the week start fails with the skipped-time error.
  save_settings("America/Santiago", 6);
  EXPECT_EQ(read_week_window(db_, "2024-09-08").error(), kSkippedTimeError);
}

}  // namespace
}  // namespace qv::rules
