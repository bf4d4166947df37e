#include "staffing/assignment_candidates.h"

#include "db/errors.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "records/shift_validation.h"
#include "records/week_read.h"
#include "rules/timezones.h"

#include <absl/time/time.h>

#include <algorithm>
#include <unordered_map>

namespace qv {

namespace {
// A fold that is not a text leaves the choice to "earliest" here, unlike in shift validation.
Outcome<rules::Instant> candidate_instant(const Json& payload, std::string_view local_key, std::string_view fold_key,
                                          std::string_view zone) {
  auto local = read_text_arg(payload, local_key, 16);
  if (!local) return fail(local.error());
  auto fold = text_key(payload, fold_key);
  return rules::local_to_utc(*local, zone, fold ? fold : std::optional<std::string_view>("earliest"));
}

// The first day, as text, of the company week holding the instant's local date.
Outcome<std::string> week_of(rules::Instant instant, std::string_view zone_name, int64_t week_start) {
  const absl::TimeZone* zone = rules::find_timezone(zone_name);
  if (zone == nullptr) return fail("Unknown workplace timezone");
  absl::CivilDay day = absl::ToCivilDay(absl::FromUnixSeconds(instant), *zone);
  auto first = rules::first_day_of_week(day, week_start);
  auto text = first ? rules::format_date(*first) : std::nullopt;
  if (!text) return fail("Invalid week date");
  return std::move(*text);
}

// `employee_has_overlap` answered from the employee's shifts of the week, for a period inside the
// week: every shift reaching into such a period overlaps the week, so it is among them.
bool overlaps_any(const std::vector<Shift>& shifts, std::string_view edited_id, rules::Instant start,
                  rules::Instant end) {
  return std::ranges::any_of(shifts, [&](const Shift& shift) {
    return shift.id() != edited_id && shift.start_utc < end && shift.end_utc > start;
  });
}
}  // namespace

Json candidate_to_json(const AssignmentCandidate& candidate) {
  return Json{{"available", candidate.available},
              {"deficit", candidate.deficit},
              {"employeeId", candidate.employee_id},
              {"name", candidate.name},
              {"reason", candidate.reason},
              {"weeklyMinutes", candidate.weekly_minutes}};
}

bool candidate_order(const AssignmentCandidate& left, const AssignmentCandidate& right) {
  if (left.available != right.available) return left.available;
  if (left.deficit != right.deficit) return left.deficit > right.deficit;
  if (left.weekly_minutes != right.weekly_minutes) return left.weekly_minutes < right.weekly_minutes;
  // Byte order: std::string compares its chars as unsigned.
  return left.name < right.name;
}

Outcome<bool> employee_has_overlap(sqlite::Connection& db, std::string_view employee_id, std::string_view shift_id,
                                   rules::Instant end, rules::Instant start) {
  auto stmt = db.cached("SELECT EXISTS(SELECT 1 FROM shifts WHERE employee_id=? AND id<>? AND start_utc<? AND end_utc>?)");
  if (!stmt || !stmt->bind_all(employee_id, shift_id, end, start)) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row || !*row) return fail(kLocalDbError);
  auto found = stmt->integer(0);
  if (!found) return fail(kLocalDbError);
  return *found != 0;
}

int64_t sum_candidate_week_minutes(const std::vector<Shift>& shifts, std::string_view employee_id,
                                   std::optional<std::string_view> edited_id, rules::Instant from, rules::Instant to) {
  int64_t sum = 0;
  for (const Shift& shift : shifts) {
    if (shift.employee_id() != employee_id || (edited_id && shift.id() == *edited_id)) continue;
    sum += rules::shift_minutes_in_window(shift.start_utc, shift.end_utc, shift.break_minutes, from, to);
  }
  return sum;
}

Result assignment_candidates(sqlite::Connection& db, const Json& payload) {
  // Nothing is written. The reads share one snapshot, because a statement outside a transaction
  // takes and releases the database's read lock on its own, which costs more than the read itself
  // when every employee is checked; dropping the guard ends it without a trace.
  auto snapshot = sqlite::Transaction::begin_read(db);
  if (!snapshot) return fail(kLocalDbError);
  auto settings = require_company_settings(db);
  if (!settings) return fail(settings.error());
  const std::string& zone = settings->timezone;
  auto start = candidate_instant(payload, "startLocal", "startFold", zone);
  if (!start) return fail(start.error());
  auto end = candidate_instant(payload, "endLocal", "endFold", zone);
  if (!end) return fail(end.error());
  if (*end <= *start) return fail("End time must follow start time");
  auto week = week_of(*start, zone, settings->week_start);
  if (!week) return fail(week.error());
  auto read = read_week(db, *settings, *week);
  if (!read) return fail(read.error());
  auto& [window, shifts, employees] = *read;

  const Json* own_employee = find_key(payload, "employeeId");
  const std::optional<std::string_view> edited_id = text_key(payload, "id");  // not a text: none left out
  // The shift as each employee would hold it: the editor's fields, read once, with a fold that is
  // absent or null taken as "earliest"; one of another type stays unread, as in shift validation.
  ShiftFields candidate_shift = shift_fields(payload);
  auto fold_or_earliest = [&payload](std::string_view key, std::optional<std::string_view>& fold) {
    const Json* given = find_key(payload, key);
    if (given == nullptr || given->is_null()) fold = "earliest";
  };
  fold_or_earliest("startFold", candidate_shift.start_fold);
  fold_or_earliest("endFold", candidate_shift.end_fold);

  // Each employee's share of the week's shifts, so that each sum reads only that employee's.
  std::unordered_map<std::string, std::vector<Shift>> week_shifts;
  for (Shift& shift : shifts) {
    std::string employee_id(shift.employee_id());
    week_shifts[std::move(employee_id)].push_back(std::move(shift));
  }
  const std::vector<Shift> no_shifts;
  const bool inside_week = *start >= window.from && *end <= window.to;
  ValidationCache facts(db, *settings, ValidationCache::Employees::each_once);
  std::vector<AssignmentCandidate> candidates;
  for (const EmployeeRecord& employee : employees) {
    const std::string& employee_id = employee.row.id;
    bool own = own_employee != nullptr && own_employee->is_string() &&
               own_employee->get_ref<const std::string&>() == employee_id;
    if (!(employee.row.active || own)) continue;
    auto own_shifts = week_shifts.find(employee_id);
    const std::vector<Shift>& week_of_employee = own_shifts != week_shifts.end() ? own_shifts->second : no_shifts;
    auto busy = inside_week ? Outcome<bool>(overlaps_any(week_of_employee, edited_id.value_or(""), *start, *end))
                            : employee_has_overlap(db, employee_id, edited_id.value_or(""), *end, *start);
    if (!busy) return fail(kLocalDbError);
    if (*busy) continue;

    candidate_shift.employee_id = employee_id;
    AssignmentCandidate candidate;
    candidate.employee_id = employee_id;
    candidate.name = employee.row.name;
    auto validation = validate_shift(db, read_shift_request(candidate_shift), facts);
    candidate.reason = validation ? join_warnings(validation->warnings) : validation.error();
    candidate.available = candidate.reason.empty();
    candidate.weekly_minutes = sum_candidate_week_minutes(week_of_employee, employee_id, edited_id, window.from, window.to);
    candidate.deficit = std::max<int64_t>(employee.row.target_minutes.value_or(0) - candidate.weekly_minutes, 0);
    candidates.push_back(std::move(candidate));
  }
  std::ranges::stable_sort(candidates, candidate_order);
  Json answer = Json::array();
  for (const AssignmentCandidate& candidate : candidates) answer.push_back(candidate_to_json(candidate));
  return answer;
}

}  // namespace qv
