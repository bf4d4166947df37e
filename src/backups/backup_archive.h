#pragma once
// Backup archives: the file format, writing one of the open workspace, pruning, listing.

#include "db/json_args.h"
#include "db/workspace.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// Writes a new archive of the open workspace into `folder` (created when missing), named
// "<UTC %Y%m%dT%H%M%S>-<label>-<uuid>.qvbk", then keeps the 20 newest. Answers the archive's path.
Outcome<std::filesystem::path> create_backup(WorkspaceDb& db, const std::filesystem::path& folder,
                                             const std::string& owner, std::string_view label);

// Operation `backup`: {path, saved: true}.
Result backup_operation(WorkspaceDb& db, const std::filesystem::path& database_path, const std::string& owner);

// The archives of `folder` as [{createdAt, name}], newest first; [] when it cannot be read.
Json list_backups(const std::filesystem::path& folder);

}  // namespace qv
