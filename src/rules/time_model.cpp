/*
 * Parses and formats fixed-width local date, clock and date-time texts, converts local wall times
 * in a named zone to UTC instants, and apportions shift minutes to windows. Parsing is strict:
 * exact lengths, digit-only fields and calendar-valid days. local_period_to_utc builds both ends
 * of a period through local_to_utc and reads a "00:00" end as the next midnight. Repeated wall
 * times need an explicit earliest or latest choice, and skipped ones fail. Minute counting clamps
 * a shift to a window and spreads its break so split pieces add up.
 */
#include "rules/time_model.h"

#include "rules/timezones.h"

#include <absl/time/time.h>

#include <cstdio>

namespace qv::rules {

namespace {
constexpr int64_t kMaxYear = 9999;

// Reads exactly `count` decimal digits from `pos`; a short text or any non-digit fails and leaves
// `out` untouched.
bool read_digits(std::string_view text, size_t pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

bool in_year_range(int64_t year) { return year >= 0 && year <= kMaxYear; }

// Fields are range-checked first; month 2, day 30 passes this check and is refused by the next
// one.
std::optional<absl::CivilDay> day_from_fields(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  absl::CivilDay civil(year, month, day);
  // CivilDay normalises out-of-range days (Feb 30 -> Mar 2): refuse those.
  if (civil.month() != month || civil.day() != day) return std::nullopt;
  return civil;
}

// Minutes since midnight for "HH:MM" at `pos`, e.g. "07:45" gives 465; the size check guards the
// colon read.
std::optional<int> clock_at(std::string_view text, size_t pos) {
  int hour = 0, minute = 0;
  if (!read_digits(text, pos, 2, hour) || text.size() <= pos + 2 || text[pos + 2] != ':' ||
      !read_digits(text, pos + 3, 2, minute)) {
    return std::nullopt;
  }
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

// Reads "YYYY-MM-DD" from the first ten characters and ignores what follows, so
// parse_local_datetime can reuse it.
std::optional<absl::CivilDay> date_at(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (text.size() < 10 || !read_digits(text, 0, 4, year) || text[4] != '-' || !read_digits(text, 5, 2, month) ||
      text[7] != '-' || !read_digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  return day_from_fields(year, month, day);
}
}  // namespace

std::optional<absl::CivilDay> parse_date(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  return date_at(text);
}

std::optional<absl::CivilMinute> parse_local_datetime(std::string_view text) {
  if (text.size() != 16 || text[10] != 'T') return std::nullopt;
  auto day = date_at(text);
  auto clock = clock_at(text, 11);
  if (!day || !clock) return std::nullopt;
  return absl::CivilMinute(day->year(), day->month(), day->day(), *clock / 60, *clock % 60);
}

std::optional<int> parse_clock(std::string_view text) {
  if (text.size() != 5) return std::nullopt;
  return clock_at(text, 0);
}

Outcome<absl::CivilDay> parse_date_arg(std::string_view text) {
  auto day = parse_date(text);
  if (!day) return std::unexpected(std::string("Invalid date"));
  return *day;
}

Outcome<int> parse_time_minutes(std::string_view text) {
  auto minutes = parse_clock(text);
  if (!minutes) return std::unexpected(std::string("Invalid time"));
  return *minutes;
}

Outcome<int> parse_end_time_minutes(std::string_view text) {
  auto minutes = parse_time_minutes(text);
  // An end of "00:00" means the closing midnight, 1440, so "22:00" to "00:00" spans 120 minutes.
  if (minutes && *minutes == 0) return 1440;
  return minutes;
}

std::optional<std::string> format_date(absl::CivilDay day) {
  // Years outside 0–9999 are refused so the year field stays four digits and the text parses back
  // with parse_date.
  if (!in_year_range(day.year())) return std::nullopt;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(day.year()), day.month(), day.day());
  return std::string(buffer);
}

std::string format_local_datetime(absl::CivilMinute minute) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d", static_cast<int>(minute.year()), minute.month(),
                minute.day(), minute.hour(), minute.minute());
  return std::string(buffer);
}

std::string format_utc_datetime(std::chrono::system_clock::time_point time) {
  const absl::CivilSecond second = absl::ToCivilSecond(absl::FromChrono(time), absl::UTCTimeZone());
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(second.year()),
                second.month(), second.day(), second.hour(), second.minute(), second.second());
  return std::string(buffer);
}

std::optional<absl::CivilDay> add_days(absl::CivilDay day, int64_t days) {
  // Refuses a move beyond four million days before adding, then any result outside years 0–9999.
  if (days > 4'000'000 || days < -4'000'000) return std::nullopt;
  absl::CivilDay moved = day + days;
  if (!in_year_range(moved.year())) return std::nullopt;
  return moved;
}

int weekday_index(absl::CivilDay day) {
  switch (absl::GetWeekday(day)) {
    case absl::Weekday::monday: return 0;
    case absl::Weekday::tuesday: return 1;
    case absl::Weekday::wednesday: return 2;
    case absl::Weekday::thursday: return 3;
    case absl::Weekday::friday: return 4;
    case absl::Weekday::saturday: return 5;
    case absl::Weekday::sunday: return 6;
  }
  return 0;
}

std::optional<absl::CivilDay> first_day_of_week(absl::CivilDay day, int64_t week_start) {
  // Days back to the week's first day, kept in 0–6 because % can be negative: Wednesday (2) with
  // week_start 6 gives ((2 − 6) % 7 + 7) % 7 = 3.
  int64_t back = ((weekday_index(day) - week_start) % 7 + 7) % 7;
  return add_days(day, -back);
}

std::optional<std::string_view> fold_choice(std::optional<std::string_view> text) {
  if (text && (*text == "earliest" || *text == "latest")) return text;
  return std::nullopt;
}

Outcome<Instant> local_to_utc(std::string_view local, std::string_view zone_name,
                              std::optional<std::string_view> fold) {
  auto minute = parse_local_datetime(local);
  if (!minute) return std::unexpected(std::string("Use a valid date and time"));
  const absl::TimeZone* zone = find_timezone(zone_name);
  if (zone == nullptr) return std::unexpected(std::string("Unknown workplace timezone"));
  // At classifies the wall time as having one instant, falling in a forward gap, or occurring
  // twice in an overlap.
  absl::TimeZone::TimeInfo info = zone->At(absl::CivilSecond(*minute));
  switch (info.kind) {
    case absl::TimeZone::TimeInfo::UNIQUE:
      return absl::ToUnixSeconds(info.pre);
    case absl::TimeZone::TimeInfo::SKIPPED:
      return std::unexpected(std::string(kSkippedTimeError));
    case absl::TimeZone::TimeInfo::REPEATED: {
      auto choice = fold_choice(fold);
      if (!choice) return std::unexpected(std::string(kRepeatedTimeError));
      // `pre` uses the offset before the transition, so it is the earlier of the two instants.
      return absl::ToUnixSeconds(*choice == "earliest" ? info.pre : info.post);
    }
  }
  return std::unexpected(std::string(kSkippedTimeError));
}

Outcome<Window> local_period_to_utc(std::string_view date, std::string_view start, std::string_view end,
                                    std::string_view zone) {
  std::string start_text = std::string(date) + "T" + std::string(start);
  // No fold is passed, so a start on a repeated wall time always fails.
  auto from = local_to_utc(start_text, zone, std::nullopt);
  if (!from) return std::unexpected(from.error());
  auto end_clock = parse_clock(end);
  if (!end_clock) return std::unexpected(std::string("Invalid time"));
  std::string end_date(date);
  // A "00:00" end moves to the next day's date; format_date cannot be empty here because add_days
  // already kept the year in range.
  if (*end_clock == 0) {
    auto day = parse_date(date);
    if (!day) return std::unexpected(std::string("Invalid date"));
    auto next = add_days(*day, 1);
    if (!next) return std::unexpected(std::string("Invalid date"));
    end_date = *format_date(*next);
  }
  auto to = local_to_utc(end_date + "T" + std::string(end), zone, std::nullopt);
  if (!to) return std::unexpected(to.error());
  return Window{*from, *to};
}

int64_t shift_minutes_in_window(Instant start, Instant end, int64_t break_minutes, Instant from, Instant to) {
  // An empty or reversed shift counts nothing; a and c clamp the window to the shift, and c ≤ a
  // means no overlap.
  if (end <= start) return 0;
  Instant a = std::min(std::max(from, start), end);
  Instant c = std::max(std::min(to, end), start);
  if (c <= a) return 0;
  // A shift shorter than one minute has no length to spread a break over.
  __int128 length = (static_cast<__int128>(end) - start) / 60;
  if (length == 0) return 0;
  // Offsets from the start are truncated to whole minutes; 128-bit arithmetic keeps break_minutes
  // times a minute count from overflowing.
  __int128 before = (static_cast<__int128>(a) - start) / 60;
  __int128 until = (static_cast<__int128>(c) - start) / 60;
  // The break is spread by cumulative floor division, so adjacent pieces add up exactly: 480
  // minutes with a 30-minute break split at minute 240 gives 240 − 15 = 225 and 240 − (30 − 15) =
  // 225.
  __int128 net = (until - before) - (break_minutes * until / length - break_minutes * before / length);
  return static_cast<int64_t>(net);
}

std::map<std::string, int64_t> weekly_minutes_by_employee(const std::vector<ShiftMinutesEntry>& shifts,
                                                          Window window) {
  // operator[] adds every listed employee, so one whose shifts miss the window still appears with
  // 0.
  std::map<std::string, int64_t> totals;
  for (const auto& shift : shifts) {
    totals[shift.employee_id] +=
        shift_minutes_in_window(shift.start, shift.end, shift.break_minutes, window.from, window.to);
  }
  return totals;
}

}  // namespace qv::rules
