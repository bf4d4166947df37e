/*
 * Keeps a filling run's shifts in memory with an index per employee. read loads the shifts
 * overlapping a span and hands each to index. index files the shift's period in start order and
 * adds its minutes inside the week. add indexes the shifts the run writes later. PlannedWeek puts
 * off the read until its first coverage call.
 */
#include "staffing/planned_shifts.h"

#include "records/shift_reads.h"
#include "staffing/requirements.h"

#include <algorithm>

namespace qv {

Outcome<PlannedShifts> PlannedShifts::read(sqlite::Connection& db, rules::Window span, rules::Window week) {
  auto shifts = shifts_in_range(db, span.from, span.to);
  if (!shifts) return fail(shifts.error());
  PlannedShifts planned;
  planned.span_ = span;
  planned.week_ = week;
  planned.shifts_ = std::move(*shifts);
  for (const Shift& shift : planned.shifts_) planned.index(shift);
  return planned;
}

void PlannedShifts::index(const Shift& shift) {
  EmployeePlan& plan = by_employee_[std::string(shift.employee_id())];
  auto period = std::make_pair(shift.start_utc, shift.end_utc);
  // upper_bound keeps the periods sorted by (start, end) and places an equal period after the ones
  // already there; overlaps relies on that order to stop early.
  plan.periods.insert(std::ranges::upper_bound(plan.periods, period), period);
  plan.week_minutes +=
      rules::shift_minutes_in_window(shift.start_utc, shift.end_utc, shift.break_minutes, week_.from, week_.to);
}

void PlannedShifts::add(Shift shift) {
  shifts_.push_back(std::move(shift));
  index(shifts_.back());
}

bool PlannedShifts::overlaps(std::string_view employee_id, rules::Instant start, rules::Instant end) const {
  auto found = by_employee_.find(std::string(employee_id));
  if (found == by_employee_.end()) return false;
  for (const auto& [from, to] : found->second.periods) {
    // Periods are sorted by start, so nothing later can begin before end. For [10,20) with periods
    // [5,8) and [12,15): the first ends at 8, which is not past 10, so it is passed over; the
    // second ends at 15 > 10, so the answer is true.
    if (from >= end) break;
    if (to > start) return true;
  }
  return false;
}

int64_t PlannedShifts::week_minutes(std::string_view employee_id) const {
  auto found = by_employee_.find(std::string(employee_id));
  return found == by_employee_.end() ? 0 : found->second.week_minutes;
}

Outcome<uint64_t> PlannedShifts::coverage(sqlite::Connection& db, const RequirementRow& requirement,
                                          CompanyZone& zone) const {
  // Counting from the kept shifts rather than from the table means shifts the run has added are
  // counted too. The single requirement goes in as a one-element span, and its only count is
  // taken.
  KnownShifts known{shifts_, span_};
  auto counts = requirements_coverage(db, std::span(&requirement, 1), zone, &known);
  if (!counts) return fail(counts.error());
  return counts->front();
}

Outcome<uint64_t> PlannedWeek::coverage(const RequirementRow& requirement) {
  if (!planned_) {
    // The read reaches kSpanBeyondWeek past the week's end, but weekly minutes are still summed
    // over the week alone.
    auto planned = PlannedShifts::read(db_, rules::Window{week_.from, week_.to + kSpanBeyondWeek}, week_);
    if (!planned) return fail(planned.error());
    planned_.emplace(std::move(*planned));
  }
  return planned_->coverage(db_, requirement, zone_);
}

}  // namespace qv
