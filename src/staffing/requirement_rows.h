#pragma once
// Single staffing requirement rows: the one writer every requirement save goes through, and the
// row-level operations.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/company_settings.h"

#include <string>

namespace qv {

// What a row write stored besides the request's own texts.
struct SavedRequirementRow {
  std::string id;
  std::string location;  // the catalogue's spelling (empty for no location)
};

// Validates one row request and inserts it, or replaces every column of the row with the same id.
// Runs inside the caller's transaction and records no change. Fails with the first failed check's
// message (the interval's, role, location, headcount, id, the per-date limit) or "Local database
// operation failed". `zone` is the operation's one read of the company's zone, shared by its rows.
Outcome<SavedRequirementRow> write_requirement_row(sqlite::Connection& db, const Json& request,
                                                   CompanyZone& zone);

// `write_requirement_row` answering {"id"}.
Result save_requirement_row(sqlite::Connection& db, const Json& request);

// Operation `requirement_save` (a write, inside the router's transaction): `save_requirement_row`;
// {"id"} or its message.
Result requirement_save(WorkspaceDb& db, const Json& payload);

// Operation `requirement_delete`: {"ok": true}, also when no row had the id (the change is recorded
// all the same). Fails with the id's message or "Local database operation failed".
Result requirement_delete(WorkspaceDb& db, const Json& payload);

}  // namespace qv
