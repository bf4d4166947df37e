#pragma once
// Backup archives of the open workspace: writing one, pruning, listing. The bytes of an archive
// are archive_format.h's.

#include "db/json_args.h"
#include "db/workspace.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The label of the archive a restore writes before it replaces the workspace: the way back.
inline constexpr std::string_view kPreRestoreLabel = "pre-restore";

// Writes a new archive of the open workspace into `folder` (created when missing), named
// "<UTC %Y%m%dT%H%M%S>-<label>-<uuid>.qvbk", then keeps it and the 19 others whose names sort last
// (see prune_backups).
// Answers the archive's path.
// Working files that an earlier, interrupted backup left in the folder are removed first.
// Fails with "Cannot access local backup" (folder, copy, file writes, pruning), "Backup exceeds
// size limit", or "Local database operation failed"; the working files are removed either way. The
// online copy fails at once, never waiting, while another connection holds the database.
Outcome<std::filesystem::path> create_backup(WorkspaceDb& db, const std::filesystem::path& folder,
                                             const std::string& owner, std::string_view label);

// create_backup with the image limit as a parameter; create_backup passes kMaxImageBytes.
Outcome<std::filesystem::path> create_backup_within(WorkspaceDb& db, const std::filesystem::path& folder,
                                                    const std::string& owner, std::string_view label,
                                                    uint64_t max_image_bytes);

// Removes the archives whose names sort first until `keep` remain, never the one named `written`
// (the archive just written), and no pre-restore archive while a rollback copy lies in the folder
// above, the workspace's: a restore is then under way, and may be finished only by the next start.
// Fails with "Cannot access local backup" when the folder cannot be listed or at the first entry
// that cannot be removed.
Outcome<void> prune_backups(const std::filesystem::path& folder, size_t keep, const std::filesystem::path& written);

// The entries of `folder` with the archive extension, files and folders alike, in the order the
// listing gives them; nullopt when the folder cannot be listed.
std::optional<std::vector<std::filesystem::path>> archive_entries(const std::filesystem::path& folder);

// The archives of `folder` as [{createdAt, name}], newest first; [] when it cannot be read.
Json list_backups(const std::filesystem::path& folder);

}  // namespace qv
