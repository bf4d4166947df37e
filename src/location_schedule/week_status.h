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
// and requirements name (the empty text included).
Result location_week_statuses(sqlite::Connection& db, const WeekData& data);
Result location_week_statuses(sqlite::Connection& db, std::string_view week);

Outcome<std::string> location_week_status(sqlite::Connection& db, std::string_view week, std::string_view location);

}  // namespace qv
