#include "staffing/staffing_apply.h"

#include "db/data_helpers.h"
#include "db/errors.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"
#include "staffing/planned_shifts.h"
#include "staffing/requirements.h"
#include "staffing/schedule_revision.h"

#include <optional>
#include <set>

namespace qv {

namespace {
constexpr const char* kStaleRevision = "Schedule or staffing settings changed. Generate a new recommendation.";
constexpr const char* kShiftExists = "Proposed shift already exists";

// Every check a proposal must pass before it is written, in their order.
class ProposalChecks {
 public:
  ProposalChecks(sqlite::Connection& db, const Json& requirements, rules::Window week)
      : db_(db), requirements_(requirements), planned_(db, week), facts_(db) {}

  Outcome<void> apply(const Json& proposal) {
    const Json* requirement = find_requirement_by_id(requirements_, proposal);
    if (requirement == nullptr) return fail("Staffing requirement no longer exists");
    auto interval = requirement_interval(db_, *requirement);
    if (!interval) return fail(interval.error());
    for (const char* key : {"startLocal", "endLocal", "breakMinutes", "startFold", "endFold"}) {
      if (!json_equal(value_or_null(proposal, key), value_or_null(*interval, key))) {
        return fail("Proposed shift does not match its staffing interval");
      }
    }
    if (text_key(proposal, "shiftName").value_or("") != text_key(*requirement, "shiftName").value_or("")) {
      return fail("Proposed shift name changed");
    }
    if (!json_equal(value_or_null(proposal, "role"), value_or_null(*requirement, "role")) ||
        !json_equal(value_or_null(proposal, "location"), value_or_null(*requirement, "location"))) {
      return fail("Proposed role or location changed");
    }
    auto filled = planned_.coverage(*requirement);
    if (!filled) return fail(filled.error());
    auto headcount = integer_key(*requirement, "headcount");
    if (!headcount || static_cast<int64_t>(*filled) >= *headcount) return fail("Staffing requirement is already filled");
    auto id = read_text_arg(proposal, "id", 36);
    if (!id) return fail(id.error());
    if (!ids_.emplace(*id).second) return fail(kShiftExists);
    auto exists = shift_id_exists(db_, *id);
    if (!exists) return fail(kLocalDbError);
    if (*exists) return fail(kShiftExists);
    auto validation = validate_shift(db_, read_shift_request(proposal), facts_);
    if (!validation) return fail(validation.error());
    auto role = check_catalog_reference(db_, Catalog::roles, text_key(proposal, "role").value_or(""), ArchivedEntries::refused);
    if (!role) return fail(role.error());
    if (!validation->warnings.empty()) {
      return fail("Recommendation no longer eligible: " + join_warnings(validation->warnings));
    }
    if (auto written = upsert_shift(db_, validation->shift); !written) return fail(written.error());
    // Coverage counts the shifts written by earlier proposals.
    planned_->add(std::move(validation->shift));
    return {};
  }

 private:
  sqlite::Connection& db_;
  const Json& requirements_;
  std::set<std::string, std::less<>> ids_;
  PlannedWeek planned_;
  ValidationCache facts_;
};
}  // namespace

const Json* find_requirement_by_id(const Json& requirements, const Json& proposal) {
  const Json& wanted = value_or_null(proposal, "requirementId");
  for (const Json& requirement : requirements) {
    if (json_equal(value_or_null(requirement, "id"), wanted)) return &requirement;
  }
  return nullptr;
}

Outcome<bool> shift_id_exists(sqlite::Connection& db, std::string_view id) {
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
  auto revision = schedule_revision(db);
  if (!revision) return fail(revision.error());
  if (text_key(payload, "revision") != *revision) return fail(kStaleRevision);
  auto week = read_text_arg(payload, "week", 10);
  if (!week) return fail(week.error());
  auto requirements = requirements_in_week(db, *week);
  if (!requirements) return fail(requirements.error());
  const Json* proposals = find_key(payload, "proposals");
  if (proposals == nullptr || !proposals->is_array() || proposals->empty() || proposals->size() > 1000) {
    return fail("Choose between 1 and 1000 proposed shifts");
  }
  // The week text has passed the week checks of the requirements' read.
  auto window = read_week_window(db, *week);
  if (!window) return fail(window.error());

  ProposalChecks checks(db, *requirements, *window);
  for (const Json& proposal : *proposals) {
    if (auto applied = checks.apply(proposal); !applied) return fail(applied.error());
  }
  return Json{{"count", proposals->size()}};
}
}  // namespace

Result staffing_apply(sqlite::Connection& db, const Json& payload) {
  return transact_bulk(db, payload, [&]() -> Result { return apply_proposals(db, payload); });
}

}  // namespace qv
