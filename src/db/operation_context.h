#pragma once
// The one shared state of the process, and what an operation handler may be handed besides the
// workspace and its payload. Kept below the subsystems, so that their handlers (the backup, the
// restore, the export) can take it without reaching up into the router.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "platform/file_dialogs.h"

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

// What the router hands to the few handlers that need dialogs or the application state.
struct OperationContext {
  AppState& state;
  WorkspaceDb& db;
  const Json& payload;
  std::filesystem::path database_path;
  std::string owner;
  FileDialogs& dialogs;
  // Set where the answer leaves the process as JSON text (the bridge, the driver): a handler may
  // then append its whole answer here (after what the reply puts before it), and a large one
  // written straight from its rows costs less than a tree built first. The value it returns is
  // then ignored; a handler that writes nothing here is written from its value.
  std::string* answer_text = nullptr;
};

}  // namespace qv
