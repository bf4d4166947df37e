#pragma once
// The lock every operation holds for its whole length around the one AppState, and the workspace
// profile it opens.

#include "db/app_state.h"
#include "db/json_args.h"
#include "db/workspace.h"
#include "platform/file_dialogs.h"
#include "platform/instance_lock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv {

// The profile's paths, each formed from the data folder and the profile id.
std::filesystem::path profile_folder(const AppState& state, const std::string& profile_id);
std::filesystem::path workspace_database_path(const AppState& state, const std::string& profile_id);

// Opens the workspace of `profile_id` (settling what a killed restore left beside it, see
// open_workspace_after_restore) and stores it; drops any open workspace and pending restore first,
// and the staged copies that previews left (remove_staged_copies). Fails with
// `open_workspace_database`'s message, the state then holding no workspace.
Outcome<void> open_profile_workspace(AppState& state, const std::string& profile_id);

// The id of the one local workspace profile: made once and kept in the data folder (a lost id file
// adopts an existing profile folder). Only for a data folder no other process works in (the caller
// holds its instance lock, or works alone): two processes choosing at once would each keep an id of
// their own. Fails with "Cannot create local data directory" when a new id cannot be kept.
Outcome<std::string> local_profile_id(const AppState& state);

// Checks, before anything in it is read, that the folder above the data folder (`Quorvale`), the
// data folder, its `profiles` folder and each profile folder belong to the user, and makes any of
// them that the group or others may open private; and that the kept profile id is the user's and
// writable by no one else. A folder or an id that another account made or may change would let
// that account choose the workspace the program opens. Fails with a message for a refused start.
Outcome<void> secure_data_folder(const std::filesystem::path& data_folder);

// The mutex around the one AppState, with the poison flag an abnormal end sets.
class SharedState {
 public:
  explicit SharedState(std::filesystem::path data_folder, FileDialogs& dialogs);

  // Runs `operation` holding the lock. A poisoned lock answers "Application state unavailable";
  // an exception escaping `operation` poisons it for good and answers
  // "Native operation could not complete".
  Result run_locked(const std::function<Result(AppState&, FileDialogs&)>& operation);

  bool poisoned() const { return poisoned_; }

  // From now on every operation first checks that `lock` (which must outlive this object, or its
  // close) still holds the data folder, and answers its lost_folder_message when it does not.
  void guard_with(const platform::InstanceLock& lock);

  // The program's end, once the last operation has finished: closes the workspace, so that SQLite
  // writes its log into the file and removes it (the file alone then holds every change), removes
  // the staged file of a preview not followed by its restore, and answers every later operation
  // kStateUnavailable.
  void close();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  bool closed_ = false;
  const platform::InstanceLock* guard_ = nullptr;
  AppState state_;
  FileDialogs& dialogs_;
};

inline constexpr const char* kStateUnavailable = "Application state unavailable";
inline constexpr const char* kOperationIncomplete = "Native operation could not complete";

}  // namespace qv
