#pragma once
// Opening the workspace database: folders, connection set-up, schema creation, adoption of legacy
// files, migrations with a backup before each, and the owner check.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <filesystem>
#include <functional>
#include <string>

namespace qv {

inline constexpr int kWorkspaceOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Writes an archive of the open database before a migration: (db, backups folder, owner, label)
// -> the archive's path or a message. Handed in by the caller so that this layer does not depend
// on the backup code.
using BackupWriter = std::function<Outcome<std::filesystem::path>(
    WorkspaceDb&, const std::filesystem::path&, const std::string&, std::string_view)>;

Outcome<WorkspaceDb> open_workspace_database(const std::filesystem::path& path, const std::string& owner,
                                             const BackupWriter& write_backup);

// An empty in-memory database holding the schema of `version` (0 and 1 give version 1).
Outcome<sqlite::Connection> build_reference_schema(uint32_t version);

sqlite::DbResult<int64_t> count_workspace_tables(sqlite::Connection& db);

}  // namespace qv
