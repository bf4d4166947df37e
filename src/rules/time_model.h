#pragma once
// Local wall-clock texts of the workplace zone and the instants they stand for.

#include "base/outcome.h"

#include <absl/time/civil_time.h>

#include <chrono>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::rules {

// Whole seconds since 1970-01-01T00:00:00 UTC.
using Instant = int64_t;

struct Window {
  Instant from = 0;
  Instant to = 0;
};

// The longest a shift may last, 31 days. Every write refuses a longer shift, and so do a restore and
// the migration of an older file, so a search for the shifts that reach an instant (a new shift's
// overlap check) looks back no further than this.
inline constexpr Instant kLongestShiftSeconds = 2'678'400;

inline constexpr const char* kSkippedTimeError = "This local time does not exist during daylight saving transition";
inline constexpr const char* kRepeatedTimeError = "This local time occurs twice: explicitly select earliest or latest";

// Strict "%Y-%m-%d" with a four-digit year and a day the month has; nullopt for any other text.
std::optional<absl::CivilDay> parse_date(std::string_view text);
// Strict "%Y-%m-%dT%H:%M"; nullopt for any other text.
std::optional<absl::CivilMinute> parse_local_datetime(std::string_view text);
// Strict "%H:%M" as minutes from midnight 0..1439; nullopt for any other text.
std::optional<int> parse_clock(std::string_view text);

// `parse_date` for an argument: fails with "Invalid date".
Outcome<absl::CivilDay> parse_date_arg(std::string_view text);
// A time of day as minutes 0..1439: fails with "Invalid time".
Outcome<int> parse_time_minutes(std::string_view text);
// An end time as minutes 1..1440, "00:00" being the end of the day: fails with "Invalid time".
Outcome<int> parse_end_time_minutes(std::string_view text);

// "%Y-%m-%d" for years 0..9999; nullopt outside that range.
std::optional<std::string> format_date(absl::CivilDay day);
// "%Y-%m-%dT%H:%M"; the caller keeps the year within 0..9999.
std::string format_local_datetime(absl::CivilMinute minute);
// "%Y-%m-%d %H:%M:%S" in UTC, whole seconds (the form SQL's datetime() writes), for stored times.
std::string format_utc_datetime(std::chrono::system_clock::time_point time);
// The day `days` after `day`, or nullopt when it leaves years 0..9999.
std::optional<absl::CivilDay> add_days(absl::CivilDay day, int64_t days);
// 0 = Monday .. 6 = Sunday.
int weekday_index(absl::CivilDay day);
// The first day of the week holding `day`, weeks starting on `week_start` (0 = Monday); nullopt
// when that day lies before year 0.
std::optional<absl::CivilDay> first_day_of_week(absl::CivilDay day, int64_t week_start);

// "earliest" or "latest" exactly; anything else means no choice was made.
std::optional<std::string_view> fold_choice(std::optional<std::string_view> text);

// The instant of the wall-clock text `local` in `zone`. A repeated local time takes the instant
// `fold` chooses. Fails with "Use a valid date and time" for a malformed text, "Unknown workplace
// timezone" for a zone the list lacks, kSkippedTimeError for a time the zone skips, and
// kRepeatedTimeError for a repeated time without a valid fold.
Outcome<Instant> local_to_utc(std::string_view local, std::string_view zone, std::optional<std::string_view> fold);
// The instants of a dated period: `start` on `date`, and `end` on the same date ("00:00" meaning
// the next midnight). Fails like `local_to_utc` (no fold is taken), or with "Invalid time" /
// "Invalid date" for an end or a date that is not one.
Outcome<Window> local_period_to_utc(std::string_view date, std::string_view start, std::string_view end,
                                    std::string_view zone);

// Net minutes of a shift inside [from, to): overlap in whole minutes less the prorated break,
// with truncating division. Never fails: an empty or inverted shift, or one shorter than a minute,
// counts 0.
int64_t shift_minutes_in_window(Instant start, Instant end, int64_t break_minutes, Instant from, Instant to);

struct ShiftMinutesEntry {
  std::string employee_id;
  Instant start = 0;
  Instant end = 0;
  int64_t break_minutes = 0;
};
// `shift_minutes_in_window` summed per employee id; employees without a shift have no entry.
std::map<std::string, int64_t> weekly_minutes_by_employee(const std::vector<ShiftMinutesEntry>& shifts, Window window);

}  // namespace qv::rules
