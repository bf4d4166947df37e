#pragma once
// The roles and locations catalogues as the page sees them: the listing and the save operations.
// The row reads the data operations share live in db/catalog_rows.h.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/catalog_rows.h"

#include <string_view>

namespace qv {

// [CatalogEntry] ordered by name under NOCASE; "Unknown catalog" for any other catalogue text,
// "Local database operation failed" when a row cannot be read.
Result list_catalog(sqlite::Connection& db, std::string_view catalog);

// Inside the caller's transaction: saves one entry of the catalogue named `catalog`; {"ok": true}.
// Fails with the first failed check's message ("Unknown catalog", the name's, "Active status
// required", "Invalid address") or "Local database operation failed".
Result save_catalog_entry(sqlite::Connection& db, std::string_view catalog, const Json& payload);

// Operation `role_save`: `save_catalog_entry` of "roles".
Result role_save(WorkspaceDb& db, const Json& payload);
// Operation `location_save`: `save_catalog_entry` of "locations", with its address.
Result location_save(WorkspaceDb& db, const Json& payload);

}  // namespace qv
