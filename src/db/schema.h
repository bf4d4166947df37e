#pragma once
// The workspace's stored structure: the three schema scripts, the read-only checks of stored data,
// and the schema dump with which two databases are compared.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

extern const char* const kSchemaV1Script;
extern const char* const kSchemaV2Script;
extern const char* const kSchemaV3Script;

// The version-1 script and the two migrations, each in its own immediate transaction. Each fails
// with "Local database operation failed"; a failed script leaves its transaction open, and the
// caller closes the connection so that it rolls back.
Outcome<void> apply_schema_v1(sqlite::Connection& db);
Outcome<void> migrate_to_v2(sqlite::Connection& db);
Outcome<void> migrate_to_v3(sqlite::Connection& db);
// The same scripts without their own BEGIN and COMMIT, for the opening of a workspace, which runs
// whatever the file needs inside one transaction of its own.
Outcome<void> apply_schema_v1_within(sqlite::Connection& db);
Outcome<void> migrate_to_v2_within(sqlite::Connection& db);
Outcome<void> migrate_to_v3_within(sqlite::Connection& db);
// "INSERT OR IGNORE INTO profile VALUES(1,?)" with the owner text.
Outcome<void> insert_profile_owner(sqlite::Connection& db, const std::string& owner);

// Read-only checks of stored data. Each fails with the library's error, including a missing row
// or table, and leaves the message to the caller.

// The owner text of the profile row.
sqlite::DbResult<std::string> read_profile_owner(sqlite::Connection& db);
// The first row "PRAGMA integrity_check" answers ("ok" for a sound file).
sqlite::DbResult<std::string> run_integrity_check(sqlite::Connection& db);
// Shifts that end before they start or whose break is not shorter than the shift.
sqlite::DbResult<int64_t> count_invalid_shifts(sqlite::Connection& db);
// Whether two shifts of one employee overlap, in one pass over the shifts ordered by employee and
// start; shifts that only touch do not. Exact only when every shift is longer than zero seconds.
sqlite::DbResult<bool> has_overlapping_shifts(sqlite::Connection& db);
// Whether SQLite's statistics table holds what ANALYZE would not write for this schema: more rows
// than the schema has tables and indexes, or a row naming no table of it, or an index that is not its table's, or whose stat is anything but a few
// numbers separated by single spaces (one for the table, one more for each indexed column), or
// longer than any index of this schema gives. Only for a file whose structure has been compared:
// false without the table.
sqlite::DbResult<bool> holds_foreign_statistics(sqlite::Connection& db);
// Employee and shift texts beyond the limits the operations enforce (length, blank name, NUL); from
// schema version 3 on also shift names.
sqlite::DbResult<int64_t> count_invalid_fields(sqlite::Connection& db, int64_t schema_version);
sqlite::DbResult<int64_t> count_employees(sqlite::Connection& db);
sqlite::DbResult<int64_t> count_shifts(sqlite::Connection& db);

struct SchemaObject {
  std::string type;
  std::string name;
  std::string tbl_name;
  std::string sql;
  bool operator==(const SchemaObject&) const = default;
};

// Every object of sqlite_master but the automatic indexes of constraints, ordered by type and name,
// with its SQL text ("" for objects without one). SQLite's own tables are listed too, with the
// definition the file gives them. Fails with "Local database operation failed".
Outcome<std::vector<SchemaObject>> dump_schema_structure(sqlite::Connection& db);
// True when `found` holds every object of `reference` with byte-equal texts and nothing else,
// except that SQLite's own tables of the reference (its statistics) may be missing from it.
bool same_schema_structure(const std::vector<SchemaObject>& found, const std::vector<SchemaObject>& reference);

}  // namespace qv
