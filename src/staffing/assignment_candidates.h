#pragma once
// Ranking the employees who could take the shift being edited.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/shift_record.h"
#include "rules/time_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct AssignmentCandidate {
  std::string employee_id;
  std::string name;
  bool available = false;
  std::string reason;  // the hard error, or the warnings joined with "; "; empty when available
  int64_t weekly_minutes = 0;
  int64_t deficit = 0;
};

// {available, deficit, employeeId, name, reason, weeklyMinutes}
Json candidate_to_json(const AssignmentCandidate& candidate);

// Available first, then larger deficit, fewer weekly minutes, name by its bytes.
bool candidate_order(const AssignmentCandidate& left, const AssignmentCandidate& right);

// True when the employee has a stored shift other than `shift_id` overlapping [start, end).
Outcome<bool> employee_has_overlap(sqlite::Connection& db, std::string_view employee_id, std::string_view shift_id,
                                   rules::Instant end, rules::Instant start);

// Net minutes inside [from, to) of the employee's shifts in `shifts`, leaving out the shift being
// edited (`edited_id`; none for a new shift).
int64_t sum_candidate_week_minutes(const std::vector<Shift>& shifts, std::string_view employee_id,
                                   std::optional<std::string_view> edited_id, rules::Instant from, rules::Instant to);

// Operation `assignment_candidates`: the payload is the shift editor's shift; the answer lists every
// active employee (and the shift's own employee) not already working at that time, best first.
// Reads only.
Result assignment_candidates(sqlite::Connection& db, const Json& payload);

}  // namespace qv
