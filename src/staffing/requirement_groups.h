#pragma once
// Requirement groups: the rows of one shift (date, times, break, location, folds, shift name) edited
// together, saved for one day or for every free day of a week or month, and deleted together.
//
// A group has no stored identity. The form sends back the rows it loaded (`originals`); they, and the
// set of rows on their shift, must be unchanged for a save or delete to go ahead.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "db/transact.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The values that make rows one group. A fold that is NULL counts as "earliest"; texts compare byte
// for byte. An absent value (a payload key of the wrong type) is bound as NULL and matches no row.
struct RequirementShiftKey {
  std::optional<std::string> date;
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::optional<int64_t> break_minutes;
  std::optional<std::string> location;
  std::string start_fold = "earliest";
  std::string end_fold = "earliest";
  std::string shift_name;

  bool operator==(const RequirementShiftKey&) const = default;
};

// The ids named by the payload's `originals`, each once in ascending byte order, after checking that
// every one still holds what the form loaded and that together they are all the rows of one shift.
// Fails with the originals' messages (the form changed, or the list is malformed) or "Local
// database operation failed".
Outcome<std::vector<std::string>> check_requirement_originals(sqlite::Connection& db, const Json& payload);

// Inside the caller's transaction: replaces the rows of `originals` by one row per element of `roles`
// (new ids). Answers {"ids", "total"}; records no change. Fails with the originals' or the roles'
// messages, a row write's message, or "Local database operation failed"; the caller rolls back.
// `zone` is the operation's one read of the company's zone.
Result save_requirement_group(sqlite::Connection& db, const Json& payload, CompanyZone& zone);

// The rows whose shift is `key`. Fails with "Local database operation failed".
Outcome<int64_t> count_shift_requirement_rows(sqlite::Connection& db, const RequirementShiftKey& key);

// Whether the date already holds a row at the location (ASCII case ignored) with the shift name, or
// with the same start and end. An empty shift name matches every unnamed row. Fails with "Local
// database operation failed".
Outcome<bool> shift_requirement_exists(sqlite::Connection& db, std::string_view date,
                                       std::optional<std::string_view> location, std::string_view shift_name,
                                       std::optional<std::string_view> start, std::optional<std::string_view> end);

// Operation `requirement_group_save` (a write, inside the router's transaction):
// `save_requirement_group`; {"ids", "total"} or its message.
Result requirement_group_save(WorkspaceDb& db, const Json& payload);
// Operation `requirement_range_save`: the group saved on every day of the week or month (`scope`)
// that holds no such shift yet; {"created", "skipped"}. A day's failure fails the whole range with
// its message; a range that created nothing records no change.
Outcome<BodyAnswer> requirement_range_save(WorkspaceDb& db, const Json& payload);
// Operation `requirement_group_delete`: removes the rows of `originals`; {"ok": true}. Fails with
// the originals' messages, "Choose a shift requirement" for none, or "Local database operation
// failed".
Result requirement_group_delete(WorkspaceDb& db, const Json& payload);

}  // namespace qv
