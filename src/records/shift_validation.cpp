/*
 * Checks a proposed shift against the stored data through the caller's connection and writes
 * nothing. validate_shift turns the local start and end into UTC instants in the company zone,
 * then runs hard checks that fail the call (employee, duration, break, id, location, overlap) and
 * soft checks that only add warnings (location, role, availability, weekly maximum).
 * ValidationCache keeps the settings, week windows, role and location names and availability read
 * during one operation, failures included, so later validations reuse them. read_shift_request and
 * shift_fields turn a JSON request or a stored Shift into the checked fields validation takes.
 */
#include "records/shift_validation.h"

#include "db/errors.h"
#include "db/transact.h"
#include "platform/uuid.h"
#include "records/availability.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/shift_record.h"
#include "rules/time_model.h"
#include "rules/timezones.h"
#include "rules/week_window.h"

#include <absl/time/time.h>

#include <algorithm>
#include <limits>

namespace qv {

namespace {
using rules::Instant;

std::unexpected<std::string> db_failure() { return fail(kLocalDbError); }

// Rounds toward negative infinity, where C++ division truncates toward zero: floor_div(-1, 1440)
// has quotient 0 and a nonzero remainder with differing signs, so it gives -1 and the minute
// before the epoch falls in day -1. The divisor must be nonzero.
int64_t floor_div(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The remainder takes the divisor's sign, so floor_mod(-1, 7) = -1 - (-1 * 7) = 6 and weekdays
// stay in 0..6 for days before the epoch.
int64_t floor_mod(int64_t value, int64_t divisor) { return value - floor_div(value, divisor) * divisor; }

// Archived employees keep only the shifts they already have.
Outcome<void> check_employee_active(sqlite::Connection& db, std::string_view employee_id, const ShiftRequest& request) {
  // No row for the employee counts as a database failure, so an unknown id answers the generic
  // database error.
  auto active = sqlite::query_row<int64_t>(db, "SELECT active FROM employees WHERE id=?", employee_id);
  if (!active || !*active) return db_failure();
  if (std::get<0>(**active) != 0) return {};
  const char* archived = "Archived employees cannot receive new shifts";
  // A new shift has no id, so it is always refused for an archived employee.
  if (!request.id) return fail(archived);
  // An edit passes only when the stored shift with this id already belongs to this employee;
  // moving another employee's shift onto an archived one is refused.
  auto kept = sqlite::query_row<int64_t>(db, "SELECT EXISTS(SELECT 1 FROM shifts WHERE id=? AND employee_id=?)", *request.id,
                                         employee_id);
  if (!kept || !*kept || std::get<0>(**kept) == 0) return fail(archived);
  return {};
}


// The earliest start a shift of the employee can have and still end after `instant`: from there on,
// the employee/time index holds every shift that reaches it, instead of from the employee's first.
Instant scan_floor(Instant instant) {
  Instant floor = 0;
  // On overflow the floor saturates at the lowest instant, so the range filter still admits every
  // earlier shift instead of wrapping around.
  if (__builtin_sub_overflow(instant, rules::kLongestShiftSeconds, &floor)) return std::numeric_limits<Instant>::min();
  return floor;
}

Outcome<int64_t> count_overlapping_shifts(sqlite::Connection& db, std::string_view employee_id,
                                          std::string_view shift_id, Instant start, Instant end) {
  // Both comparisons are strict, so a shift ending exactly when this one starts is not an overlap.
  // id<>? leaves out the stored row of an edited shift; a new shift's fresh id matches no row. The
  // start_utc bound only narrows the index range.
  auto row = sqlite::query_row<int64_t>(db,
                                        "SELECT count(*) FROM shifts WHERE employee_id=? AND id<>? AND start_utc<? AND "
                                        "end_utc>? AND start_utc>=?",
                                        employee_id, shift_id, end, start, scan_floor(start));
  if (!row || !*row) return db_failure();
  return std::get<0>(**row);
}

// True when the weekday's periods cover every minute of the day from `first` to `last`.
bool day_covered(const std::vector<WeeklyPeriod>& periods, int weekday, int first, int last) {
  // Extends a covered run greedily: from the current minute it jumps to the furthest end of any
  // period containing it, and fails when none does. With periods 540-720 and 720-1020 and minutes
  // 600..900, 600 reaches 720, 720 reaches 1020, past 900, so true. Ends are exclusive, `last`
  // inclusive, and periods whose times did not parse are ignored.
  int minute = first;
  while (minute <= last) {
    int reach = minute;
    for (const auto& period : periods) {
      if (period.weekday == weekday && period.start_minute && period.end_minute && *period.start_minute <= minute &&
          minute < *period.end_minute) {
        reach = std::max(reach, *period.end_minute);
      }
    }
    if (reach == minute) return false;
    minute = reach;
  }
  return true;
}

// True when every local minute index in [first, last] lies inside a period of its weekday.
bool minutes_covered(const std::vector<WeeklyPeriod>& periods, int64_t first, int64_t last) {
  // Splits the run into local days and hands each day its minutes of the day. With first 1430 and
  // last 1450, day 0 checks 1430..1439 and day 1 checks 0..10.
  for (int64_t day = floor_div(first, 1440); day <= floor_div(last, 1440); ++day) {
    int64_t day_start = day * 1440;
    int from = static_cast<int>(std::max(first, day_start) - day_start);
    int to = static_cast<int>(std::min(last, day_start + 1439) - day_start);
    // This numbering makes Monday 0; day -1 gives floor_mod(2, 7) = 2, a Wednesday.
    int weekday = static_cast<int>(floor_mod(day + 3, 7));  // day 0, 1970-01-01, was a Thursday
    if (!day_covered(periods, weekday, from, to)) return false;
  }
  return true;
}

// The minute-by-minute availability rule, evaluated per span of constant UTC offset: within such a
// span the local minute advances by exactly one per step, so the steps form one run of minutes.
bool within_weekly_availability(const std::vector<WeeklyPeriod>& periods, Instant start, Instant end,
                                const absl::TimeZone& zone) {
  Instant t = start;
  while (t < end) {
    absl::Time at = absl::FromUnixSeconds(t);
    // The zone's offset in seconds east of UTC at `t`, added below to get the local minute.
    int64_t offset = zone.At(at).offset;
    Instant span_end = end;
    absl::TimeZone::CivilTransition transition;
    if (zone.NextTransition(at, &transition)) {
      // The span ends at the next offset change, turned from its civil time back to an instant, or
      // at the shift's end if that comes first.
      span_end = std::min(span_end, absl::ToUnixSeconds(zone.At(transition.to).trans));
    }
    // Whole minutes, rounded up: a span of 30600 seconds (09:00 to 17:30) gives 510 steps, so
    // local minutes first..first+509 must all be covered.
    int64_t steps = (span_end - t + 59) / 60;
    int64_t first = floor_div(t + offset, 60);
    if (!minutes_covered(periods, first, first + steps - 1)) return false;
    // `t` moves by whole minutes and may land past span_end; the next span then starts from `t`,
    // and the loop ends once `t` reaches `end`.
    t += steps * 60;
  }
  return true;
}

Outcome<bool> overlaps_unavailable_period(const std::vector<DatedPeriod>& exceptions, Instant start, Instant end,
                                          std::string_view zone) {
  for (const DatedPeriod& entry : exceptions) {
    // Each exception's local date and times are turned into UTC in the given zone; one that cannot
    // be converted fails the whole check.
    auto period = rules::local_period_to_utc(entry.date, entry.start, entry.end, zone);
    if (!period) return fail(period.error());
    // Overlap is strict at both ends: a shift that only touches an unavailable period does not
    // count.
    if (!(start >= period->to || end <= period->from)) return true;
  }
  return false;
}

Outcome<std::optional<int64_t>> read_employee_max_minutes(sqlite::Connection& db, std::string_view employee_id) {
  // A NULL max_minutes reads as nullopt, meaning no maximum; a missing employee row is a database
  // failure.
  auto row = sqlite::query_row<std::optional<int64_t>>(db, "SELECT max_minutes FROM employees WHERE id=?", employee_id);
  if (!row || !*row) return db_failure();
  return std::get<0>(**row);
}

// Net minutes of the employee's other shifts in [from, to). Reads only that employee's shifts
// (the employee/time index serves it) and leaves the shift being checked out by its id.
Outcome<int64_t> other_minutes_in_window(sqlite::Connection& db, std::string_view employee_id,
                                         std::string_view shift_id, rules::Window window) {
  auto stmt = db.cached(
      "SELECT id,start_utc,end_utc,break_minutes FROM shifts WHERE employee_id=? AND start_utc<? AND end_utc>? AND "
      "start_utc>=?");
  // Same window test as the overlap count, with the same scan floor; any bind or step failure, or
  // a NULL or mistyped column, fails the whole sum.
  if (!stmt || !stmt->bind_all(employee_id, window.to, window.from, scan_floor(window.from))) return db_failure();
  int64_t sum = 0;
  for (;;) {
    auto row = stmt->step();
    if (!row) return db_failure();
    if (!*row) break;
    auto id = stmt->text(0);
    auto start = stmt->integer(1);
    auto end = stmt->integer(2);
    auto break_minutes = stmt->integer(3);
    if (!id || !start || !end || !break_minutes) return db_failure();
    // The shift being checked is skipped here rather than in SQL, so an edit's stored old times
    // are not counted beside its new ones.
    if (*id == shift_id) continue;
    sum += rules::shift_minutes_in_window(*start, *end, *break_minutes, window.from, window.to);
  }
  return sum;
}

// One warning per week the shift touches whose total passes the employee's maximum.
Outcome<void> check_weekly_maximum(sqlite::Connection& db, ValidationCache& facts, const Shift& shift,
                                   int64_t week_start, const absl::TimeZone& zone,
                                   std::vector<std::string>& warnings) {
  auto max = read_employee_max_minutes(db, shift.employee_id());
  if (!max) return fail(max.error());
  // Without a configured maximum no week is checked.
  if (!*max) return {};
  const Instant start = shift.start_utc;
  const Instant end = shift.end_utc;
  // Weeks are counted from the local day of the shift's start, so a shift starting Sunday 22:00
  // and ending Monday 06:00, with weeks starting Monday, is checked in both weeks.
  absl::CivilDay day = absl::ToCivilDay(absl::FromUnixSeconds(start), zone);
  auto week = rules::first_day_of_week(day, week_start);
  for (;;) {
    auto week_text = week ? rules::format_date(*week) : std::nullopt;
    if (!week_text) return fail("Invalid week date");
    auto window = facts.week_window(*week_text);
    if (!window) return fail(window.error());
    auto other = other_minutes_in_window(db, shift.employee_id(), shift.id(), *window);
    if (!other) return fail(other.error());
    int64_t mine = rules::shift_minutes_in_window(start, end, shift.break_minutes, window->from, window->to);
    // The total must pass the maximum strictly; reaching it exactly gives no warning.
    if (*other + mine > **max) warnings.push_back("Configured weekly maximum exceeded for week " + *week_text);
    // The loop stops with the first week whose window reaches the shift's end; otherwise it moves
    // on by seven days, one warning possible per week.
    if (window->to >= end) return {};
    week = rules::add_days(*week, 7);
  }
}

Outcome<void> check_availability(ValidationCache& facts, const Shift& shift, const absl::TimeZone& zone,
                                 std::vector<std::string>& warnings) {
  // The pointer leads into the cache, or to a static empty Availability, and stays valid while the
  // cache lives.
  auto kept = facts.availability(std::string(shift.employee_id()));
  if (!kept) return fail(kept.error());
  const Availability* availability = *kept;
  const Instant start = shift.start_utc;
  const Instant end = shift.end_utc;
  // No weekly periods at all means always available.
  if (!availability->weekly.empty() && !within_weekly_availability(availability->weekly, start, end, zone)) {
    warnings.emplace_back("Shift is outside weekly availability");
  }
  // Unavailable periods are checked even when no weekly periods exist, in the shift's own zone
  // name.
  auto unavailable = overlaps_unavailable_period(availability->exceptions, start, end, shift.timezone());
  if (!unavailable) return fail(unavailable.error());
  if (*unavailable) warnings.emplace_back("Shift overlaps an unavailable period");
  return {};
}

// The location as the catalogue spells it; an archived entry only when the shift keeps it. Fails
// like `check_catalog_reference`.
Outcome<std::string> check_shift_location(sqlite::Connection& db, const ShiftRequest& request) {
  // Archived catalogue entries are refused unless an edit keeps the location it already has,
  // compared ignoring ASCII case; a failed or empty lookup of the stored row leaves them refused
  // instead of failing.
  auto archived = ArchivedEntries::refused;
  if (request.id) {
    auto stored = db.cached("SELECT location FROM shifts WHERE id=?");
    if (stored && stored->bind(1, *request.id)) {
      auto row = stored->step();
      if (row && *row) {
        auto kept = stored->text(0);
        if (kept && equal_ignoring_ascii_case(*kept, request.location)) archived = ArchivedEntries::accepted;
      }
    }
  }
  return check_catalog_reference(db, Catalog::locations, request.location, archived);
}

Outcome<bool> works_at(const Outcome<const std::vector<std::string>*>& locations, std::string_view location) {
  if (!locations) return fail(locations.error());
  // An employee with no location list may work at any location; a failed read passes its error on.
  return (*locations)->empty() || contains_ignoring_ascii_case(**locations, location);
}
}  // namespace

// Each text is checked against its limit here, but failures stay in their fields, so
// validate_shift reports them in its own order. The shift name check is a lambda called at once;
// an absent name becomes empty.
ShiftRequest read_shift_request(const ShiftFields& fields) {
  return ShiftRequest{check_text_arg(fields.employee_id, "employeeId", 36),
                      fields.id,
                      check_text_arg(fields.start_local, "startLocal", 16),
                      check_text_arg(fields.end_local, "endLocal", 16),
                      fields.start_fold,
                      fields.end_fold,
                      fields.break_minutes,
                      check_text_arg(fields.role, "role", 100),
                      check_text_arg(fields.notes, "notes", 2000),
                      fields.location.value_or(""),
                      [&]() -> Outcome<std::string_view> {
                        std::string_view name = fields.shift_name.value_or("");
                        if (!text_within(name, 100)) return fail("Invalid name");
                        return name;
                      }()};
}

ShiftRequest read_shift_request(const Json& request) { return read_shift_request(shift_fields(request)); }

ShiftFields shift_fields(const Json& request) {
  auto text = [&request](std::string_view key) { return text_key(request, key); };
  return ShiftFields{text("employeeId"), text("id"),   text("startLocal"), text("endLocal"),
                     text("startFold"),  text("endFold"), integer_key(request, "breakMinutes"),
                     text("role"),       text("notes"), text("location"), text("shiftName")};
}

// The copy carries no folds, so its local times are turned into UTC again without one.
ShiftFields shift_fields(const Shift& shift) {
  return ShiftFields{shift.employee_id(), shift.id(),    shift.start_local(), shift.end_local(),
                     std::nullopt,       std::nullopt,  shift.break_minutes, shift.role(),
                     shift.notes(),      shift.location(), shift.shift_name()};
}

Outcome<ShiftValidation> validate_shift(sqlite::Connection& db, const ShiftRequest& request, ValidationCache& facts) {
  const auto& employee_id = request.employee_id;
  if (!employee_id) return fail(employee_id.error());
  // The employee checks run before the settings are read, so an employee error comes first even
  // when the settings would fail.
  if (auto active = check_employee_active(db, *employee_id, request); !active) return fail(active.error());
  const Outcome<CompanySettings>& settings = facts.settings();
  if (!settings) return fail(settings.error());
  const std::string& zone_name = settings->timezone;
  if (!request.start_local) return fail(request.start_local.error());
  if (!request.end_local) return fail(request.end_local.error());
  auto start = rules::local_to_utc(*request.start_local, zone_name, request.start_fold);
  if (!start) return fail(start.error());
  auto end = rules::local_to_utc(*request.end_local, zone_name, request.end_fold);
  if (!end) return fail(end.error());
  if (!(*end - *start > 0 && *end - *start <= rules::kLongestShiftSeconds)) {
    return fail("Shift duration must be positive and at most 31 days");
  }
  const auto& break_minutes = request.break_minutes;
  // The break must be below the shift's whole minutes: an 8-hour shift (28800 seconds, 480
  // minutes) allows 479 and refuses 480, and a 90-second shift allows only 0. A missing break
  // fails too.
  if (!break_minutes || *break_minutes < 0 || *break_minutes >= (*end - *start) / 60) {
    return fail("Break must be nonnegative and shorter than shift");
  }
  // A request without an id gets a fresh one; a given id must be UUID text.
  std::string id = request.id ? std::string(*request.id) : new_record_id();
  if (!platform::is_uuid_text(id)) return fail("Invalid shift ID");
  if (!request.role) return fail(request.role.error());
  if (!request.notes) return fail(request.notes.error());
  auto location = check_shift_location(db, request);
  if (!location) return fail(location.error());
  auto overlapping = count_overlapping_shifts(db, *employee_id, id, *start, *end);
  if (!overlapping) return fail(overlapping.error());
  if (*overlapping > 0) return fail("Shift overlaps another shift for this employee");

  ShiftValidation result;
  std::string employee(*employee_id);
  // From here on findings are warnings, added in order: location, role, availability, weekly
  // maximum.
  auto works_here = works_at(facts.location_names(employee), *location);
  if (!works_here) return fail(works_here.error());
  if (!*works_here) result.warnings.emplace_back("Employee cannot work at this location");
  if (!request.shift_name) return fail(request.shift_name.error());
  std::string_view role = *request.role;
  // An empty role skips the qualification check; a role matches ignoring ASCII case.
  if (!role.empty()) {
    auto roles = facts.role_names(employee);
    if (!roles) return fail(roles.error());
    if (!contains_ignoring_ascii_case(**roles, role)) {
      result.warnings.push_back("Employee is not qualified for role " + std::string(role));
    }
  }
  // The shift is built before the availability and weekly checks because both read its instants,
  // id and zone from it.
  result.shift = Shift{std::move(id),
                       std::move(employee),
                       *start,
                       *end,
                       zone_name,
                       std::string(*request.start_local),
                       std::string(*request.end_local),
                       *break_minutes,
                       std::string(role),
                       std::string(*request.notes),
                       std::move(*location),
                       std::string(*request.shift_name)};
  const absl::TimeZone* zone = rules::find_timezone(zone_name);
  // The zone is looked up only after the local times were converted by name; an unknown name still
  // fails here.
  if (zone == nullptr) return fail("Unknown workplace timezone");
  if (auto checked = check_availability(facts, result.shift, *zone, result.warnings); !checked) {
    return fail(checked.error());
  }
  if (auto checked = check_weekly_maximum(db, facts, result.shift, settings->week_start, *zone, result.warnings); !checked) {
    return fail(checked.error());
  }
  return result;
}

const Outcome<CompanySettings>& ValidationCache::settings() {
  // The outcome is kept, failure included, so a failed settings read is not retried within the
  // operation.
  if (!settings_) settings_ = require_company_settings(db_);
  return *settings_;
}

Outcome<rules::Window> ValidationCache::week_window(const std::string& week) {
  auto known = weeks_.find(week);
  if (known == weeks_.end()) {
    // Each week's window is computed once, failure included; it may read the settings on first
    // use.
    known = weeks_.emplace(week, company_week_window(settings(), week)).first;
  }
  return known->second;
}

namespace {
Outcome<const std::vector<std::string>*> kept_names(
    std::unordered_map<std::string, Outcome<std::vector<std::string>>>& kept, const std::string& employee_id,
    Outcome<std::vector<std::string>> (*read)(sqlite::Connection&, std::string_view), sqlite::Connection& db) {
  auto found = kept.find(employee_id);
  // Each employee's names are read once and kept with any failure; the pointer stays valid because
  // unordered_map keeps its elements in place when it grows.
  if (found == kept.end()) found = kept.emplace(employee_id, read(db, employee_id)).first;
  if (!found->second) return fail(found->second.error());
  return &*found->second;
}
}  // namespace

Outcome<const std::vector<std::string>*> ValidationCache::role_names(const std::string& employee_id) {
  return kept_names(roles_, employee_id, employee_role_names, db_);
}

Outcome<const std::vector<std::string>*> ValidationCache::location_names(const std::string& employee_id) {
  return kept_names(locations_, employee_id, employee_location_names, db_);
}

Outcome<const Availability*> ValidationCache::availability(const std::string& employee_id) {
  // For one shift only this employee's availability is read, and kept like the name lists.
  if (employees_ == Employees::one_shift) {
    auto found = availability_.find(employee_id);
    if (found == availability_.end()) found = availability_.emplace(employee_id, read_availability(db_, employee_id)).first;
    if (!found->second) return fail(found->second.error());
    return &*found->second;
  }
  // Otherwise both tables are read once, at the first call; a failure of that read is kept and
  // answered for every employee.
  if (!availability_read_) availability_read_ = read_all_availability();
  if (!*availability_read_) return fail(availability_read_->error());
  static const Availability kNone;
  auto found = availability_.find(employee_id);
  // An employee with no rows in either table has no weekly periods and no exceptions, so is
  // treated as always available.
  if (found == availability_.end()) return &kNone;
  if (!found->second) return fail(found->second.error());
  return &*found->second;
}

// Each list in one pass, in table order as the per-employee reads give it. A row of the wrong
// types fails its employee alone, as it fails only that employee's own read; an id that is not a
// text matches no employee's read.
Outcome<void> ValidationCache::read_all_availability() {
  auto weekly = db_.cached("SELECT employee_id,weekday,start,end FROM employee_availability ORDER BY rowid");
  if (!weekly) return db_failure();
  for (;;) {
    auto row = weekly->step();
    if (!row) return db_failure();
    if (!*row) break;
    auto employee = weekly->text(0);
    if (!employee) continue;
    // The first row of an employee creates its entry; once an entry holds a failure, its later
    // rows are skipped.
    auto& entry = availability_.try_emplace(std::move(*employee), Availability{}).first->second;
    if (!entry) continue;
    auto weekday = weekly->integer(1);
    auto start = weekly->text(2);
    auto end = weekly->text(3);
    if (!weekday || !start || !end) {
      entry = db_failure();
      continue;
    }
    // Times that do not parse are kept with no minutes, so the weekly check ignores that period.
    auto start_minute = rules::parse_time_minutes(*start);
    auto end_minute = rules::parse_end_time_minutes(*end);
    entry->weekly.push_back(WeeklyPeriod{*weekday, std::move(*start), std::move(*end),
                                         start_minute ? std::optional<int>(*start_minute) : std::nullopt,
                                         end_minute ? std::optional<int>(*end_minute) : std::nullopt});
  }
  auto dated = db_.cached("SELECT employee_id,date,start,end FROM availability_exceptions ORDER BY rowid");
  if (!dated) return db_failure();
  for (;;) {
    auto row = dated->step();
    if (!row) return db_failure();
    if (!*row) break;
    auto employee = dated->text(0);
    if (!employee) continue;
    // An employee whose weekly rows already failed keeps that failure, and its exceptions are
    // skipped.
    auto& entry = availability_.try_emplace(std::move(*employee), Availability{}).first->second;
    if (!entry) continue;
    auto date = dated->text(1);
    auto start = dated->text(2);
    auto end = dated->text(3);
    if (!date || !start || !end) {
      entry = db_failure();
      continue;
    }
    entry->exceptions.push_back(DatedPeriod{std::move(*date), std::move(*start), std::move(*end)});
  }
  return {};
}

std::string join_warnings(const std::vector<std::string>& warnings) {
  std::string joined;
  for (const std::string& warning : warnings) {
    // The separator goes only between warnings, so an empty list gives an empty text.
    if (!joined.empty()) joined += "; ";
    joined += warning;
  }
  return joined;
}

}  // namespace qv
