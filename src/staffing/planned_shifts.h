#pragma once
// The shifts around one week, read once when a filling run starts and kept up to date as the run
// writes more. The run's checks (overlaps, weekly minutes, coverage) then see its own earlier
// proposals without reading the shifts table again for every place.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/company_settings.h"
#include "records/shift_record.h"
#include "staffing/requirements.h"
#include "rules/time_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

// How far past a week the shifts read for it must reach: requirements dated inside the week end
// at most a day and a local day after it.
inline constexpr rules::Instant kSpanBeyondWeek = 2 * 86400;

class PlannedShifts {
 public:
  // Every shift overlapping `span` (which must hold every period the run asks about); minutes are
  // summed per employee over `week`.
  static Outcome<PlannedShifts> read(sqlite::Connection& db, rules::Window span, rules::Window week);

  // A shift the run has just written.
  void add(Shift shift);

  // True when the employee has a shift overlapping [start, end).
  bool overlaps(std::string_view employee_id, rules::Instant start, rules::Instant end) const;
  // Net minutes of the employee's shifts inside the week.
  int64_t week_minutes(std::string_view employee_id) const;
  // `requirements_coverage` of the row, counted from these shifts.
  Outcome<uint64_t> coverage(sqlite::Connection& db, const RequirementRow& requirement, CompanyZone& zone) const;

 private:
  struct EmployeePlan {
    std::vector<std::pair<rules::Instant, rules::Instant>> periods;  // by start
    int64_t week_minutes = 0;
  };
  void index(const Shift& shift);

  rules::Window span_;
  rules::Window week_;
  std::vector<Shift> shifts_;
  std::unordered_map<std::string, EmployeePlan> by_employee_;
};

// The planned shifts of a run on one week, read when the run counts its first coverage (a run
// that fails before it counts anything reads no shifts): the week and kSpanBeyondWeek past it.
// Requirements are placed in the zone of the settings the run has read.
class PlannedWeek {
 public:
  PlannedWeek(sqlite::Connection& db, const CompanySettings& settings, rules::Window week)
      : db_(db), week_(week), zone_(settings) {}

  // `PlannedShifts::coverage`, the shifts read first when none are kept.
  Outcome<uint64_t> coverage(const RequirementRow& requirement);
  // The kept shifts; only once a coverage count has succeeded.
  PlannedShifts* operator->() { return &*planned_; }
  const PlannedShifts* operator->() const { return &*planned_; }

 private:
  sqlite::Connection& db_;
  rules::Window week_;
  CompanyZone zone_;
  std::optional<PlannedShifts> planned_;
};

}  // namespace qv
