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

// Each fails with "Local database operation failed"; a failed script leaves its transaction open,
// and the caller closes the connection so that it rolls back.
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

sqlite::DbResult<std::string> read_profile_owner(sqlite::Connection& db);
sqlite::DbResult<std::string> run_integrity_check(sqlite::Connection& db);
sqlite::DbResult<int64_t> count_invalid_shifts(sqlite::Connection& db);
sqlite::DbResult<int64_t> count_invalid_fields(sqlite::Connection& db);
sqlite::DbResult<int64_t> count_employees(sqlite::Connection& db);
sqlite::DbResult<int64_t> count_shifts(sqlite::Connection& db);

struct SchemaObject {
  std::string type;
  std::string name;
  std::string tbl_name;
  std::string sql;
  bool operator==(const SchemaObject&) const = default;
};

Outcome<std::vector<SchemaObject>> dump_schema_structure(sqlite::Connection& db);
bool same_schema_structure(const std::vector<SchemaObject>& left, const std::vector<SchemaObject>& right);

}  // namespace qv
