#pragma once
// The one shared state of the process and the lock every operation holds for its whole length.

#include "backups/staged_restore.h"
#include "db/json_args.h"
#include "db/workspace.h"
#include "lib/file_dialogs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv {

struct AppState {
  std::filesystem::path data_folder;
  std::optional<std::string> workspace_profile;
  std::optional<StagedRestore> pending_restore;
  std::optional<WorkspaceDb> open_workspace;
  // Set when a failed restore could not put the original database back: the data then sit in the
  // rollback file, and opening the path again would create an empty workspace over them.
  bool workspace_locked = false;
};

// The profile's paths, each formed from the data folder and the profile id.
std::filesystem::path profile_folder(const AppState& state, const std::string& profile_id);
std::filesystem::path workspace_database_path(const AppState& state, const std::string& profile_id);

// Opens the workspace of `profile_id` and stores it; drops any open workspace and pending restore first.
Outcome<void> open_profile_workspace(AppState& state, const std::string& profile_id);

// The id of the one local workspace profile: made once and kept in the data folder.
Outcome<std::string> local_profile_id(const AppState& state);

// The mutex around the one AppState, with the poison flag an abnormal end sets.
class SharedState {
 public:
  explicit SharedState(std::filesystem::path data_folder, FileDialogs& dialogs);

  // Runs `operation` holding the lock. A poisoned lock answers "Application state unavailable";
  // an exception escaping `operation` poisons it for good and answers
  // "Native operation could not complete".
  Result run_locked(const std::function<Result(AppState&, FileDialogs&)>& operation);

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  AppState state_;
  FileDialogs& dialogs_;
};

inline constexpr const char* kStateUnavailable = "Application state unavailable";
inline constexpr const char* kOperationIncomplete = "Native operation could not complete";

}  // namespace qv
