#include "staffing/staffing_preview.h"

#include "db/errors.h"
#include "db/transact.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"
#include "staffing/planned_shifts.h"
#include "staffing/requirements.h"
#include "staffing/schedule_revision.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace qv {

namespace {
constexpr size_t kMaxProposals = 1000;

// What a run needs of one active employee; none of it can change while the run lasts.
struct RosterEntry {
  std::string id;
  std::string name;
  int64_t target = 0;
  std::optional<int64_t> max_minutes;
  std::vector<std::string> roles;
  std::vector<std::string> locations;  // empty: every location
};

// The active employees, in the listing's order.
std::vector<RosterEntry> make_roster(std::vector<EmployeeRecord> employees) {
  std::vector<RosterEntry> roster;
  roster.reserve(employees.size());
  for (EmployeeRecord& employee : employees) {
    if (!employee.row.active) continue;
    roster.push_back(RosterEntry{std::move(employee.row.id), std::move(employee.row.name),
                                 employee.row.target_minutes.value_or(0), employee.row.max_minutes,
                                 std::move(employee.roles), std::move(employee.locations)});
  }
  return roster;
}

// Whether an employee holds a role: an empty role is held by everyone, one that is archived or not
// in the catalogue (or cannot be checked) by no one, any other by those who list it. One catalogue
// check per role text.
class RoleTest {
 public:
  explicit RoleTest(sqlite::Connection& db) : db_(db) {}

  bool held(const RosterEntry& employee, std::string_view role) {
    if (role.empty()) return true;
    auto known = active_.find(role);
    if (known == active_.end()) {
      bool active = check_catalog_reference(db_, Catalog::roles, role, ArchivedEntries::refused).has_value();
      known = active_.emplace(std::string(role), active).first;
    }
    return known->second && contains_ignoring_ascii_case(employee.roles, role);
  }

 private:
  sqlite::Connection& db_;
  std::map<std::string, bool, std::less<>> active_;
};

bool works_at(const RosterEntry& employee, std::string_view location) {
  return employee.locations.empty() || contains_ignoring_ascii_case(employee.locations, location);
}

// What is known of one employee for the requirement being worked. An employee's outcome can only
// change when the run writes a shift for that employee, so it is kept until then.
struct Verdict {
  enum class State { unknown, cannot_qualify, validated } state = State::unknown;
  Outcome<ShiftValidation> validation = fail("");
};

void add_reasons(std::set<std::string>& reasons, const Outcome<ShiftValidation>& validation) {
  if (!validation) {
    reasons.insert(validation.error());
    return;
  }
  reasons.insert(validation->warnings.begin(), validation->warnings.end());
}

class FillRun {
 public:
  FillRun(sqlite::Connection& db, const CompanySettings& settings, rules::Window week, std::vector<RosterEntry> roster,
          bool least_hours)
      : db_(db), week_(week), roster_(std::move(roster)), least_hours_(least_hours), roles_(db), facts_(db, settings),
        zone_(settings), planned_(db, settings, week) {}

  RoleTest& roles() { return roles_; }
  const std::vector<RosterEntry>& roster() const { return roster_; }

  Outcome<void> work(const RequirementRow& requirement) {
    auto interval = requirement_interval(requirement_times(requirement), zone_);
    if (!interval) return fail(interval.error());
    const int64_t headcount = requirement.headcount;
    auto filled = planned_.coverage(requirement);
    if (!filled) return fail(filled.error());

    std::string_view role = requirement.role;
    std::string_view location = requirement.location;
    const Place place{requirement, std::move(*interval)};
    const Period period{place.interval.start_utc, place.interval.end_utc, place.interval.break_minutes};

    std::set<std::string> reasons;
    std::vector<Verdict> verdicts(roster_.size());
    while (static_cast<int64_t>(*filled) < headcount) {
      int64_t missing = headcount - static_cast<int64_t>(*filled);
      if (proposals_.size() >= kMaxProposals) return fail("Preview exceeds 1000 shifts; plan one date at a time");
      std::vector<std::pair<FillCandidate, size_t>> candidates;
      for (size_t i = 0; i < roster_.size(); ++i) {
        const RosterEntry& employee = roster_[i];
        if (!works_at(employee, location)) {
          reasons.insert(kNoEligibleLocation);
          continue;
        }
        if (!roles_.held(employee, role)) {
          reasons.insert(kNoEligibleRole);
          continue;
        }
        Verdict& verdict = verdicts[i];
        if (verdict.state == Verdict::State::unknown) {
          if (cannot_qualify(employee, period)) {
            verdict.state = Verdict::State::cannot_qualify;
          } else {
            verdict.state = Verdict::State::validated;
            verdict.validation = validate_shift(db_, read_shift_request(proposed_shift(place, employee)), facts_);
          }
        }
        // Its reasons are only needed when the requirement stays unfilled; they are gathered then.
        if (verdict.state == Verdict::State::cannot_qualify) continue;
        if (!verdict.validation || !verdict.validation->warnings.empty()) {
          add_reasons(reasons, verdict.validation);
          continue;
        }
        int64_t weekly = planned_->week_minutes(employee.id);
        int64_t deficit = least_hours_ ? 0 : std::max<int64_t>(employee.target - weekly, 0);
        candidates.emplace_back(FillCandidate{employee.name, employee.id, verdict.validation->shift, deficit, weekly},
                                i);
      }
      std::ranges::stable_sort(candidates, [](const auto& left, const auto& right) {
        return fill_candidate_order(left.first, right.first);
      });
      if (candidates.empty()) {
        gather_skipped_reasons(place, verdicts, reasons);
        Json entry = requirement_json(requirement);
        entry["missing"] = missing;
        entry["reasons"] = Json(std::vector<std::string>(reasons.begin(), reasons.end()));
        unfilled_.push_back(std::move(entry));
        break;
      }
      auto& [chosen, index] = candidates.front();
      // Inside the trial: written to be seen, recorded as no change.
      if (auto written = write_shift_row(db_, chosen.shift); !written) return fail(written.error());
      planned_->add(chosen.shift);
      verdicts[index] = Verdict{};
      proposals_.push_back(proposal_json(place, chosen));
      filled = planned_.coverage(requirement);
      if (!filled) return fail(filled.error());
    }
    return {};
  }

  Json proposals() { return std::move(proposals_); }
  Json unfilled() { return std::move(unfilled_); }

 private:
  struct Period {
    rules::Instant start = 0;
    rules::Instant end = 0;
    int64_t break_minutes = 0;
  };

  // One requirement being worked, with its period.
  struct Place {
    const RequirementRow& requirement;
    RequirementInterval interval;
  };

  // The shift proposed to the employee for the place, as a request would send it; it gets a new id.
  static ShiftFields proposed_shift(const Place& place, const RosterEntry& employee) {
    const RequirementRow& requirement = place.requirement;
    const RequirementTimes times = requirement_times(requirement);
    return ShiftFields{employee.id,          std::nullopt,         place.interval.start_local,
                       place.interval.end_local, times.start_fold,  times.end_fold,
                       place.interval.break_minutes, requirement.role, std::string_view(),
                       requirement.location, requirement.shift_name};
  }

  // The answer's object of a chosen proposal: the interval, the shift's texts and whom it is for.
  static Json proposal_json(const Place& place, const FillCandidate& chosen) {
    const RequirementRow& requirement = place.requirement;
    auto fold = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
    Json proposal = requirement_interval_json(place.interval, fold(requirement.start_fold), fold(requirement.end_fold));
    auto& members = proposal.get_ref<Json::object_t&>();
    members.emplace("employeeId", chosen.id);
    members.emplace("employeeName", chosen.name);
    members.emplace("id", chosen.shift.id());
    members.emplace("location", requirement.location);
    members.emplace("notes", "");
    members.emplace("requirementId", requirement.id);
    members.emplace("role", requirement.role);
    members.emplace("shiftName", requirement.shift_name);
    return proposal;
  }

  // A quick test that only ever answers true for an employee whom validation would refuse: one
  // already working then (a hard error), or one whose week would pass the weekly maximum (at
  // least a warning, in the first week the shift touches, which is the run's week).
  bool cannot_qualify(const RosterEntry& employee, const Period& period) const {
    if (planned_->overlaps(employee.id, period.start, period.end)) return true;
    if (!employee.max_minutes) return false;
    int64_t mine = rules::shift_minutes_in_window(period.start, period.end, period.break_minutes, week_.from, week_.to);
    return planned_->week_minutes(employee.id) + mine > *employee.max_minutes;
  }

  // The full validation of the employees the quick test set aside. Nothing of theirs has been
  // written since, so it answers what it would have answered at every place of the requirement.
  void gather_skipped_reasons(const Place& place, const std::vector<Verdict>& verdicts,
                              std::set<std::string>& reasons) {
    for (size_t i = 0; i < roster_.size(); ++i) {
      if (verdicts[i].state != Verdict::State::cannot_qualify) continue;
      add_reasons(reasons, validate_shift(db_, read_shift_request(proposed_shift(place, roster_[i])), facts_));
    }
  }

  sqlite::Connection& db_;
  rules::Window week_;
  std::vector<RosterEntry> roster_;
  bool least_hours_;
  RoleTest roles_;
  ValidationCache facts_;
  CompanyZone zone_;
  PlannedWeek planned_;
  Json proposals_ = Json::array();
  Json unfilled_ = Json::array();
};
}  // namespace

bool fill_candidate_order(const FillCandidate& left, const FillCandidate& right) {
  if (left.deficit != right.deficit) return left.deficit > right.deficit;
  if (left.weekly_minutes != right.weekly_minutes) return left.weekly_minutes < right.weekly_minutes;
  if (left.name != right.name) return left.name < right.name;
  return left.id < right.id;
}

bool dated_entry_order(const DatedEntry& left, const DatedEntry& right) {
  if (left.first != right.first) return left.first < right.first;
  if (left.second.date != right.second.date) return left.second.date < right.second.date;
  return left.second.start < right.second.start;
}

Result staffing_preview(sqlite::Connection& db, const Json& payload) {
  auto week = read_text_arg(payload, "week", 10);
  if (!week) return fail(week.error());
  const auto settings = require_company_settings(db);
  auto window = company_week_window(settings, *week);
  if (!window) return fail(window.error());
  auto revision = schedule_revision(db);
  if (!revision) return fail(revision.error());
  auto requirements = requirement_rows_in_week(db, settings, *week);
  if (!requirements) return fail(requirements.error());
  // Dates and locations are compared byte for byte.
  if (auto date = text_key(payload, "date")) {
    if (auto parsed = rules::parse_date_arg(*date); !parsed) return fail(parsed.error());
    std::erase_if(*requirements, [&](const RequirementRow& row) { return row.date != *date; });
  }
  if (auto location = text_key(payload, "location")) {
    std::erase_if(*requirements, [&](const RequirementRow& row) { return row.location != *location; });
  }
  auto employees = read_employee_records(db);
  if (!employees) return fail(employees.error());

  // The week window has been found, so the settings are there.
  FillRun run(db, *settings, *window, make_roster(std::move(*employees)), text_key(payload, "priority") == "least_hours");
  std::vector<DatedEntry> order;
  order.reserve(requirements->size());
  for (RequirementRow& requirement : *requirements) {
    std::string_view role = requirement.role;
    auto eligible = std::ranges::count_if(run.roster(), [&](const RosterEntry& e) { return run.roles().held(e, role); });
    order.emplace_back(static_cast<uint64_t>(eligible), std::move(requirement));
  }
  std::ranges::stable_sort(order, dated_entry_order);

  // Proposals are written for real, so that every later check sees them; the operation is a trial,
  // which the router rolls back.
  for (const auto& [eligible, requirement] : order) {
    if (auto worked = run.work(requirement); !worked) return fail(worked.error());
  }
  return Json{{"proposals", run.proposals()},
              {"revision", std::move(*revision)},
              {"unfilled", run.unfilled()},
              {"week", std::string(*week)}};
}

}  // namespace qv
