#pragma once
// The one state of the process that outlives an operation: where the data live, the open
// workspace and a staged restore. Kept below the subsystems, so that the backup and the restore
// can reach it through the operation context; the lock around it is the router's (SharedState).

#include "db/json_args.h"
#include "db/sqlite.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// The restore that a preview staged and that `restore` awaits.
struct StagedRestore {
  std::string token;                  // a new v4 UUID, 36 characters
  std::filesystem::path staged_path;  // staging/restore-<token>.sqlite
  Json preview;                       // the archive's metadata with employeeCount and shiftCount
};

struct AppState {
  std::filesystem::path data_folder;
  std::optional<std::string> workspace_profile;
  std::optional<StagedRestore> pending_restore;
  std::optional<WorkspaceDb> open_workspace;
  // Set when a failed restore could not put the original database back: the data then sit in the
  // rollback file, and opening the path again would create an empty workspace over them.
  bool workspace_locked = false;
};

}  // namespace qv
