#pragma once
// What an operation handler may be handed besides the workspace and its payload. Kept below the
// subsystems, so that their handlers (the backup, the restore, the export) can take it without
// reaching up into the router.

#include "db/app_state.h"
#include "db/json_args.h"
#include "db/sqlite.h"
#include "platform/file_dialogs.h"

#include <filesystem>
#include <string>

namespace qv {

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
