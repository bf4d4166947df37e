#pragma once
// Opening the workspace database: folders, connection set-up, schema creation, adoption of legacy
// files, migrations with a backup before each, and the owner check.

#include "db/json_args.h"
#include "db/schema.h"
#include "db/sqlite.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv {

inline constexpr int kWorkspaceOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Writes an archive of the open database before a migration: (db, backups folder, owner, label)
// -> the archive's path or a message. Handed in by the caller so that this layer does not depend
// on the backup code.
using BackupWriter = std::function<Outcome<std::filesystem::path>(
    WorkspaceDb&, const std::filesystem::path&, const std::string&, std::string_view)>;

// Passes a workspace path that names a regular file (through a link too) or nothing yet. Anything
// else is refused before anything opens it, and stays as it is: "Cannot open the workspace: <path>
// is a folder", "... is a link to a file that does not exist" (opening it would make a new, empty
// workspace where the link points) or "... is not a regular file" (opening a FIFO waits until
// something opens its other end).
Outcome<void> check_workspace_file(const std::filesystem::path& path);

// Opens the workspace database at `path` (made absolute; its folder created private), sets the
// connection up (foreign keys, WAL, a 5-second busy timeout), creates version 1 in a new file or
// adopts a legacy version-1 file, migrates to version 3 with an archive written by `write_backup`
// before each migration of an existing database, and checks the owner. Fails with "Cannot create
// local data directory", check_workspace_file's message, "Local database operation failed",
// "Database is from a newer app version", "Unsupported legacy database structure; preserve data
// and contact support", "Local workspace ownership mismatch", "Unsupported legacy shift data;
// preserve data and contact support"
// (a file of an older version with shifts no write takes: see check_legacy_shifts), or the backup
// writer's message unchanged; a failed script rolls back when the connection drops.
Outcome<WorkspaceDb> open_workspace_database(const std::filesystem::path& path, const std::string& owner,
                                             const BackupWriter& write_backup);

// An empty in-memory database holding the schema of `version` (0 and 1 give version 1). Fails with
// "Unsupported schema version" from version 4 on, otherwise with "Local database operation failed".
Outcome<sqlite::Connection> build_reference_schema(uint32_t version);
// The structure a file of that schema version may have: the reference's objects and the tables
// SQLite itself may add to it, as `same_schema_structure` compares them.
Outcome<std::vector<SchemaObject>> reference_structure(uint32_t version);

// The number of tables in the file; the library's error on failure.
sqlite::DbResult<int64_t> count_workspace_tables(sqlite::Connection& db);

}  // namespace qv
