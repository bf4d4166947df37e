/*
 * Checks and stores the proposals of a `staffing_apply` request inside `transact_bulk`.
 * `apply_proposals` first compares the request's revision with `schedule_revision`, before
 * anything is written, then reads the week's requirement rows and hands each proposal in list
 * order to one `ProposalChecks`. The checker compares the proposal with its requirement, counts
 * coverage, checks the id, runs shift validation, then writes the shift and adds it to its
 * `PlannedWeek`. Later proposals therefore see the earlier ones. The first failing proposal
 * becomes the answer.
 */
#include "staffing/staffing_apply.h"

#include "db/errors.h"
#include "db/transact.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"
#include "staffing/planned_shifts.h"
#include "staffing/requirements.h"
#include "staffing/schedule_revision.h"

#include <algorithm>
#include <optional>
#include <set>

namespace qv {

namespace {
constexpr const char* kStaleRevision = "Schedule or staffing settings changed. Generate a new recommendation.";
constexpr const char* kShiftExists = "Proposed shift already exists";

// Every check a proposal must pass before it is written, in their order.
class ProposalChecks {
 public:
  // `requirements_` is a reference, so the row vector must outlive the checker.
  ProposalChecks(sqlite::Connection& db, const CompanySettings& settings,
                 const std::vector<RequirementRow>& requirements, rules::Window week)
      : db_(db), requirements_(requirements), zone_(settings), planned_(db, settings, week), facts_(db, settings) {}

  Outcome<void> apply(const Json& proposal) {
    // Only rows dated in the request's week are searched, so a requirement from another week also
    // reads as no longer existing.
    const RequirementRow* requirement = find_requirement_by_id(requirements_, proposal);
    if (requirement == nullptr) return fail("Staffing requirement no longer exists");
    const RequirementTimes times = requirement_times(*requirement);
    auto interval = requirement_interval(times, zone_);
    if (!interval) return fail(interval.error());
    // The break is compared as JSON, so a proposal sending 30.0 for a break of 30 fails here.
    if (!matches_interval(proposal, *interval, times)) return fail("Proposed shift does not match its staffing interval");
    // An absent shiftName counts as empty, which matches a requirement without a shift name.
    if (text_key(proposal, "shiftName").value_or("") != requirement->shift_name) {
      return fail("Proposed shift name changed");
    }
    // An absent role or location never equals the row's text, even when that text is empty.
    if (text_key(proposal, "role") != requirement->role || text_key(proposal, "location") != requirement->location) {
      return fail("Proposed role or location changed");
    }
    auto filled = planned_.coverage(*requirement);
    if (!filled) return fail(filled.error());
    // Coverage includes shifts this request has already written. For example, with headcount 2 and
    // one employee already covering, the first proposal passes (1 < 2) and a second one fails here
    // (2 >= 2).
    if (static_cast<int64_t>(*filled) >= requirement->headcount) return fail("Staffing requirement is already filled");
    auto id = read_text_arg(proposal, "id", 36);
    if (!id) return fail(id.error());
    // Catches an id repeated within the request. It is checked before the database, so both cases
    // give the same message.
    if (!ids_.emplace(*id).second) return fail(kShiftExists);
    auto exists = shift_id_exists(db_, *id);
    if (!exists) return fail(kLocalDbError);
    if (*exists) return fail(kShiftExists);
    auto validation = validate_shift(db_, read_shift_request(proposal), facts_);
    if (!validation) return fail(validation.error());
    auto role = check_catalog_reference(db_, Catalog::roles, text_key(proposal, "role").value_or(""), ArchivedEntries::refused);
    if (!role) return fail(role.error());
    // Validation can succeed with warnings, but any warning refuses the proposal.
    if (!validation->warnings.empty()) {
      return fail("Recommendation no longer eligible: " + join_warnings(validation->warnings));
    }
    if (auto written = upsert_shift(db_, validation->shift); !written) return fail(written.error());
    // Coverage counts the shifts written by earlier proposals.
    planned_->add(std::move(validation->shift));
    return {};
  }

 private:
  // The proposal carries the interval's texts, break and folds as the preview wrote them (JSON
  // equality: an absent fold is none, a break of 30.0 is not 30).
  static bool matches_interval(const Json& proposal, const RequirementInterval& interval,
                               const RequirementTimes& times) {
    // A missing fold is JSON null, so the proposal must also leave that fold absent or null.
    auto fold = [](std::optional<std::string_view> text) { return text ? Json(*text) : Json(); };
    return json_equal(value_or_null(proposal, "startLocal"), Json(interval.start_local)) &&
           json_equal(value_or_null(proposal, "endLocal"), Json(interval.end_local)) &&
           json_equal(value_or_null(proposal, "breakMinutes"), Json(interval.break_minutes)) &&
           json_equal(value_or_null(proposal, "startFold"), fold(times.start_fold)) &&
           json_equal(value_or_null(proposal, "endFold"), fold(times.end_fold));
  }

  // The requirement whose id the proposal's `requirementId` text names.
  const RequirementRow* find_requirement_by_id(const std::vector<RequirementRow>& requirements,
                                               const Json& proposal) {
    auto wanted = text_key(proposal, "requirementId");
    if (!wanted) return nullptr;
    auto found = std::ranges::find(requirements, *wanted, &RequirementRow::id);
    return found == requirements.end() ? nullptr : &*found;
  }

  sqlite::Connection& db_;
  const std::vector<RequirementRow>& requirements_;
  CompanyZone zone_;
  std::set<std::string, std::less<>> ids_;
  PlannedWeek planned_;
  ValidationCache facts_;
};
}  // namespace

Outcome<bool> shift_id_exists(sqlite::Connection& db, std::string_view id) {
  // EXISTS always yields one row holding 0 or 1. A missing row or a non-integer value is treated
  // as a database failure.
  auto stmt = db.cached("SELECT EXISTS(SELECT 1 FROM shifts WHERE id=?)");
  if (!stmt || !stmt->bind(1, id)) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row || !*row) return fail(kLocalDbError);
  auto found = stmt->integer(0);
  if (!found) return fail(kLocalDbError);
  return *found != 0;
}

namespace {
// The proposals checked and written one by one, inside the bulk operation's transaction.
Result apply_proposals(sqlite::Connection& db, const Json& payload) {
  // Taken before any write of this request. The check is only meaningful while the data still
  // matches the preview.
  auto revision = schedule_revision(db);
  if (!revision) return fail(revision.error());
  // An absent revision never matches.
  if (text_key(payload, "revision") != *revision) return fail(kStaleRevision);
  auto week = read_text_arg(payload, "week", 10);
  if (!week) return fail(week.error());
  const auto settings = require_company_settings(db);
  auto requirements = requirement_rows_in_week(db, settings, *week);
  if (!requirements) return fail(requirements.error());
  const Json* proposals = find_key(payload, "proposals");
  // The count is checked after the requirement read, so a week error takes precedence over a bad
  // proposal list.
  if (proposals == nullptr || !proposals->is_array() || proposals->empty() || proposals->size() > 1000) {
    return fail("Choose between 1 and 1000 proposed shifts");
  }
  // The week text has passed the week checks of the requirements' read.
  auto window = company_week_window(settings, *week);
  if (!window) return fail(window.error());

  // `settings` is known to hold a value here, because the window was found from it.
  ProposalChecks checks(db, *settings, *requirements, *window);
  for (const Json& proposal : *proposals) {
    if (auto applied = checks.apply(proposal); !applied) return fail(applied.error());
  }
  // Counts every proposal, since reaching this line means none failed.
  return Json{{"count", proposals->size()}};
}
}  // namespace

Result staffing_apply(sqlite::Connection& db, const Json& payload) {
  return transact_bulk(db, payload, [&]() -> Result { return apply_proposals(db, payload); });
}

}  // namespace qv
