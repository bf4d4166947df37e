#pragma once
// The automatic filler's trial run: proposals for a week's open staffing places, worked out inside
// the trial transaction the router runs it in (always rolled back).

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/shift_record.h"
#include "staffing/requirements.h"
#include "rules/time_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

inline constexpr const char* kNoEligibleLocation = "No eligible employee can work at this location";
inline constexpr const char* kNoEligibleRole = "No available employee has the required role";

// One employee who passes every rule for one open place.
struct FillCandidate {
  std::string name;
  std::string id;
  Shift shift;  // the normalised shift validation produced, with its new id
  int64_t deficit = 0;
  int64_t weekly_minutes = 0;
};

// Larger deficit first, then fewer weekly minutes, then name and id by their bytes.
bool fill_candidate_order(const FillCandidate& left, const FillCandidate& right);

// A requirement with the number of active employees who hold its role.
using DatedEntry = std::pair<uint64_t, RequirementRow>;
// Fewer eligible employees first, then earlier date, then earlier start (texts by their bytes).
bool dated_entry_order(const DatedEntry& left, const DatedEntry& right);

// Operation `staffing_preview`: {proposals, revision, unfilled, week}. Payload: `week`, and
// optionally `date`, `location` (texts, compared byte for byte) and `priority` ("least_hours").
Result staffing_preview(sqlite::Connection& db, const Json& payload);

}  // namespace qv
