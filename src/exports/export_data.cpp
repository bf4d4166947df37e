/*
 * Gathers one week of the schedule into ExportData for the export writers. read_export_data takes
 * the week window from the company settings, then reads the employees, the shifts in the window,
 * and the shift patterns built from shift types and staffing requirements. It then names each
 * unnamed shift after the first pattern with its local times. When a location is given,
 * keep_location narrows shifts, employees and patterns to it and swaps in that location's week
 * status. The minute helpers clip each shift to the same window.
 */
#include "exports/export_data.h"

#include "base/text.h"
#include "db/errors.h"
#include "location_schedule/week_status.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/shift_reads.h"
#include "records/shift_templates.h"
#include "staffing/requirements.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace qv::exports {

namespace {

// A key that text_key does not find gives the empty string; for a pattern's location that means
// any location.
std::string text_or_empty(const Json& object, std::string_view key) {
  return std::string(text_key(object, key).value_or(""));
}

// Hours and minutes of a local "%Y-%m-%dT%H:%M" text; nullopt for a text too short to hold them.
std::optional<std::string_view> time_part(std::string_view local) {
  // Positions 0 to 9 hold the date and 10 the 'T', so positions 11 to 15 are the hours and
  // minutes, in the "%H:%M" form the patterns use.
  if (local.size() < 16) return std::nullopt;
  return local.substr(11, 5);
}

Outcome<std::vector<ExportEmployee>> read_employees(sqlite::Connection& db, rules::Window window) {
  // Every active employee, and an archived one only for a shift in the week.
  auto stmt = db.prepare(
      "SELECT id,name,active FROM employees WHERE active=1 OR id IN (SELECT employee_id FROM shifts WHERE "
      "start_utc<?1 AND end_utc>?2) ORDER BY name COLLATE NOCASE,id");
  // ?1 is the window's end and ?2 its start, so a shift counts when it overlaps the window; a
  // shift that only touches a boundary does not.
  if (!stmt || !stmt->bind_all(window.to, window.from)) return fail(kLocalDbError);
  std::vector<ExportEmployee> employees;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) break;
    auto id = stmt->text(0);
    auto name = stmt->text(1);
    auto active = stmt->integer(2);
    // A null column fails the whole read rather than skipping the row.
    if (!id || !name || !active) return fail(kLocalDbError);
    employees.push_back(ExportEmployee{std::move(*id), std::move(*name), {}, *active != 0});
  }
  // Employees with no entry in the role map keep empty roles; the others get the names joined in
  // the order the map lists them.
  auto roles = all_employee_role_names(db);
  if (!roles) return fail(roles.error());
  for (auto& employee : employees) {
    auto found = roles->find(employee.id);
    if (found == roles->end()) continue;
    for (const auto& role : found->second) {
      if (!employee.roles.empty()) employee.roles += ", ";
      employee.roles += role;
    }
  }
  return employees;
}

ExportShift export_shift(const Shift& shift) {
  return ExportShift{std::string(shift.shift_name()), std::string(shift.employee_id()),
                     std::string(shift.start_local()), std::string(shift.end_local()),
                     std::string(shift.timezone()),    std::string(shift.role()),
                     std::string(shift.notes()),       std::string(shift.location()),
                     shift.start_utc,                  shift.end_utc,
                     shift.break_minutes};
}

// Shift types first (by name), then one pattern per staffing requirement of the week, each
// requirement without a name taking the name of an earlier pattern with its times.
Outcome<std::vector<ShiftPattern>> read_patterns(sqlite::Connection& db, const Outcome<CompanySettings>& settings,
                                                 std::string_view week, const std::vector<Shift>& shifts,
                                                 rules::Window window) {
  auto templates = list_shift_templates(db);
  if (!templates) return fail(templates.error());
  std::vector<ShiftPattern> patterns;
  for (const Json& shift_type : *templates) {
    patterns.push_back(ShiftPattern{text_or_empty(shift_type, "name"), text_or_empty(shift_type, "start"),
                                    text_or_empty(shift_type, "end"), text_or_empty(shift_type, "location")});
  }
  // The requirement reader gets the shifts and window already read here, so its fill counts come
  // from the same shifts this export lists.
  KnownShifts known{shifts, window};
  auto requirements = week_requirements_with_fill(db, settings, week, &known);
  if (!requirements) return fail(requirements.error());
  for (const Json& requirement : *requirements) {
    ShiftPattern pattern{text_or_empty(requirement, "shiftName"), text_or_empty(requirement, "start"),
                         text_or_empty(requirement, "end"), text_or_empty(requirement, "location")};
    // Because the list grows as requirements are added, an unnamed requirement can also take the
    // name of an earlier requirement. With no match it becomes "Custom shift".
    if (pattern.name.empty()) pattern.name = pattern_name_for(patterns, pattern.start, pattern.end, pattern.location);
    patterns.push_back(std::move(pattern));
  }
  return patterns;
}

Outcome<void> keep_location(sqlite::Connection& db, ExportData& data, const std::string& location,
                            const Outcome<CompanySettings>& settings) {
  // An archived location is still a place whose past weeks can be printed.
  if (auto checked = check_catalog_reference(db, Catalog::locations, location, ArchivedEntries::accepted); !checked) {
    return fail(checked.error());
  }
  // The comparison ignores ASCII case, and an empty location keeps only the shifts that have none.
  std::erase_if(data.shifts, [&](const ExportShift& shift) { return !equal_ignoring_ascii_case(shift.location, location); });
  std::unordered_set<std::string_view> working;
  for (const auto& shift : data.shifts) working.insert(shift.employee_id);
  // This must follow the shift filter: an employee with no remaining shift, active or not, drops
  // out of the document.
  std::erase_if(data.employees, [&](const ExportEmployee& employee) { return !working.contains(employee.id); });
  auto status = location_week_status(db, data.week_start, location, settings);
  if (!status) return fail(status.error());
  data.week_status = std::move(*status);
  data.location_label = location.empty() ? kUnspecifiedLocation : location;
  // Patterns without a location are kept, since they apply at any location.
  std::erase_if(data.patterns, [&](const ShiftPattern& pattern) {
    return !pattern.location.empty() && !equal_ignoring_ascii_case(pattern.location, location);
  });
  return {};
}
}  // namespace

int64_t shift_week_minutes(const ExportData& data, const ExportShift& shift) {
  // The break minutes and the window bounds go to the rules layer, which counts only the part of
  // the shift inside the week.
  return rules::shift_minutes_in_window(shift.start, shift.end, shift.break_minutes, data.window.from, data.window.to);
}

std::map<std::string, int64_t> weekly_minutes_by_employee(const ExportData& data) {
  std::vector<rules::ShiftMinutesEntry> entries;
  entries.reserve(data.shifts.size());
  for (const auto& shift : data.shifts) {
    entries.push_back(rules::ShiftMinutesEntry{shift.employee_id, shift.start, shift.end, shift.break_minutes});
  }
  return rules::weekly_minutes_by_employee(entries, data.window);
}

std::string pattern_name_for(const std::vector<ShiftPattern>& patterns, std::string_view start, std::string_view end,
                             std::string_view location) {
  for (const auto& pattern : patterns) {
    // Unlike keep_location, the location is compared byte for byte here, so a case difference
    // falls through to a later pattern or to "Custom shift".
    if (pattern.start == start && pattern.end == end && (pattern.location.empty() || pattern.location == location)) {
      return pattern.name;
    }
  }
  return kCustomShift;
}

Outcome<ExportData> read_export_data(sqlite::Connection& db, std::string_view week,
                                     const std::optional<std::string>& location) {
  ExportData data;
  auto settings = require_company_settings(db);
  auto window = company_week_window(settings, week);
  if (!window) return fail(window.error());
  data.window = *window;
  data.company_name = settings->name;
  data.timezone = settings->timezone;

  data.week_start = week;
  auto first = rules::parse_date(week);
  // The last day is the first plus 6. A week that does not parse fails here, even though the
  // window was already computed.
  auto last = first ? rules::add_days(*first, 6) : std::nullopt;
  auto last_text = last ? rules::format_date(*last) : std::nullopt;
  if (!last_text) return fail("Invalid week.");
  data.week_end = *last_text;

  auto employees = read_employees(db, data.window);
  if (!employees) return fail(employees.error());
  data.employees = std::move(*employees);

  auto shifts = shifts_in_range(db, data.window.from, data.window.to);
  if (!shifts) return fail(shifts.error());
  // The range reader orders by start instant, then id; a stable sort by employee keeps that within
  // each employee, which is the order every document lists shifts in. The sort moves positions,
  // not whole shifts.
  std::vector<size_t> order(shifts->size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Positions are compared by employee id text, not by name, so the shift order differs from the
  // employee order.
  std::ranges::stable_sort(order, {}, [&](size_t i) { return (*shifts)[i].employee_id(); });

  auto patterns = read_patterns(db, settings, week, *shifts, data.window);
  if (!patterns) return fail(patterns.error());
  data.patterns = std::move(*patterns);

  data.shifts.reserve(shifts->size());
  for (size_t i : order) {
    ExportShift named = export_shift((*shifts)[i]);
    // For example, a local start ending in "T09:00" and a local end ending in "T17:00" take the
    // first pattern from 09:00 to 17:00. A local text too short to hold the time gives "Custom
    // shift".
    if (named.shift_name.empty()) {
      auto start = time_part(named.local_start);
      auto end = time_part(named.local_end);
      named.shift_name =
          start && end ? pattern_name_for(data.patterns, *start, *end, named.location) : std::string(kCustomShift);
    }
    data.shifts.push_back(std::move(named));
  }

  // A failed status read does not fail the export; the default status is used instead.
  data.week_status = read_week_status(db, week).value_or(default_week_status());
  data.location_label = kAllLocations;
  if (location) {
    // Runs after the shifts are named, so the location filter drops patterns only after they have
    // served for naming.
    if (auto kept = keep_location(db, data, *location, settings); !kept) return fail(kept.error());
  }
  return data;
}

}  // namespace qv::exports
