#pragma once
// The checks a staged backup database must pass before it may replace the workspace database.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv {

struct BackupCounts {
  int64_t employees = 0;
  int64_t shifts = 0;
};

// Opens the staged file read-only (defensive mode, trusted_schema off), compares its structure
// with the reference schema of `schema_version` before anything else reads it, then runs SQLite's
// integrity check, the owner and version check, that the recorded migrations are exactly those of
// that version (the structure's message otherwise), the foreign-key check, and the checks of the
// stored rows (field limits, shift instants against their local times, availability periods,
// overlapping shifts, and from version 2 the catalogues and staffing requirements); last, that
// every column holds a storage class the program writes there, that every published snapshot reads
// as a load reads it, and that no row breaks a CHECK constraint. Answers the numbers of employees
// and shifts, or the message of the first check that fails. Database failures answer
// "Local database operation failed", except while running the foreign-key check or the overlap
// search ("Cannot access local backup"). Nothing is written to the staged file.
Outcome<BackupCounts> validate_backup_database(const std::filesystem::path& staged, const std::string& owner,
                                               int64_t schema_version);

// The catalogue, location and staffing checks of a version-2 or version-3 database, on the caller's
// connection; the first failing check's message, passed on unchanged from the services it uses.
Outcome<void> validate_backup_staffing(sqlite::Connection& db);

}  // namespace qv
