#pragma once
// Week statuses: the stored status of a whole week, and the status of a week at one location,
// computed by comparing what was published with the week as it stands.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "location_schedule/week_document.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kDraft = "Draft";

// The stored status of the week; nullopt when there is no row or it cannot be read.
std::optional<std::string> read_week_status(sqlite::Connection& db, std::string_view week);
inline std::string default_week_status() { return kDraft; }

// Location name -> status for every catalogued location and every location the week's shifts
// and requirements name (the empty text included). Fails with the first location's failure as
// `location_week_status` gives it (the week form: with `read_week_data`'s message first).
Result location_week_statuses(sqlite::Connection& db, const WeekData& data);
Result location_week_statuses(sqlite::Connection& db, std::string_view week);

// The status of the week at one location: "Draft" until a snapshot of it exists, then "Published"
// while the week still matches the newest one and "Changed" once it differs. A database failure
// answers the library's own description of it, passed through on purpose (not "Local database
// operation failed"); a stored snapshot that is not JSON answers "Invalid published snapshot"; the
// week document's message is answered as it is. `settings` are those the operation has read.
Outcome<std::string> location_week_status(sqlite::Connection& db, std::string_view week, std::string_view location,
                                          const Outcome<CompanySettings>& settings);

}  // namespace qv
