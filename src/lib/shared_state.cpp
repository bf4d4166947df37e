#include "lib/shared_state.h"

#include "backups/restore.h"
#include "backups/working_files.h"
#include "db/data_tree.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/uuid.h"

#include <fstream>

namespace qv {

std::filesystem::path profile_folder(const AppState& state, const std::string& profile_id) {
  return state.data_folder / kProfilesFolder / profile_id;
}

std::filesystem::path workspace_database_path(const AppState& state, const std::string& profile_id) {
  return profile_folder(state, profile_id) / kWorkspaceFile;
}

Outcome<void> open_profile_workspace(AppState& state, const std::string& profile_id) {
  state.open_workspace.reset();
  state.pending_restore.reset();
  state.workspace_profile.reset();
  const std::filesystem::path database_path = workspace_database_path(state, profile_id);
  // Nothing is pending now: a staged copy there was left by a run that was killed while its preview
  // was pending (an orderly end removes its own), and is as large as the workspace.
  remove_staged_copies(database_path);
  auto db = open_workspace_after_restore(database_path, profile_id);
  if (!db) return std::unexpected(db.error());
  state.open_workspace.emplace(std::move(*db));
  state.workspace_profile = profile_id;
  return {};
}

namespace {
bool is_profile_id(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  }
  return true;
}

std::optional<std::string> read_kept_id(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text) || !is_profile_id(text)) return std::nullopt;
  return text;
}

// A workspace folder that is already there keeps its name even when the id file was lost.
std::optional<std::string> existing_profile_folder(const std::filesystem::path& profiles) {
  std::error_code error;
  std::optional<std::string> first;
  for (const auto& entry : std::filesystem::directory_iterator(profiles, error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory(error) && is_profile_id(name) && (!first || name < *first)) first = name;
  }
  return first;
}
}  // namespace

Outcome<void> secure_data_folder(const std::filesystem::path& data_folder) {
  const auto profiles = data_folder / kProfilesFolder;
  // The folder the program makes above the data folder too: whoever may rename entries there may
  // move the data folder away and put an empty one in its place. The folders above it are the
  // user's own to keep.
  for (const auto& folder : {data_folder.parent_path(), data_folder, profiles}) {
    if (auto kept = platform::keep_folder_private(folder); !kept) return kept;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(profiles, error)) {
    if (!entry.is_directory(error)) continue;
    if (auto kept = platform::keep_folder_private(entry.path()); !kept) return kept;
  }
  return platform::check_trusted_file(data_folder / kProfileIdFile);
}

Outcome<std::string> local_profile_id(const AppState& state) {
  const auto id_file = state.data_folder / kProfileIdFile;
  if (auto kept = read_kept_id(id_file)) return *kept;
  if (!platform::create_private_folders(state.data_folder)) {
    return std::unexpected(std::string("Cannot create local data directory"));
  }
  // A choice that was ended before it took its name left its pending file; no other is under way.
  constexpr platform::WorkingFilePattern kPending[] = {{"", ".pending", {}}};
  platform::remove_working_files(state.data_folder, kPending);
  std::string id =
      existing_profile_folder(state.data_folder / kProfilesFolder).value_or("local-" + platform::new_uuid_v4());
  const auto pending = state.data_folder / (platform::new_uuid_v4() + std::string(kPending[0].ending));
  std::string line = id + "\n";
  std::span<const char> bytes(line.data(), line.size());
  if (!platform::write_file_synced(pending, std::span(&bytes, 1)) || !platform::commit_file_replace(pending, id_file)) {
    platform::remove_quietly(pending);
    return std::unexpected(std::string("Cannot create local data directory"));
  }
  return id;
}

SharedState::SharedState(std::filesystem::path data_folder, FileDialogs& dialogs) : dialogs_(dialogs) {
  state_.data_folder = std::move(data_folder);
}

void SharedState::guard_with(const platform::InstanceLock& lock) {
  std::lock_guard hold(mutex_);
  guard_ = &lock;
}

void SharedState::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  guard_ = nullptr;
  state_.open_workspace.reset();
  // A preview never followed by its restore: the staged copy (as large as the workspace) would
  // wait in the staging folder until the next preview.
  if (state_.pending_restore) remove_database_file(state_.pending_restore->staged_path);
  state_.pending_restore.reset();
}

Result SharedState::run_locked(const std::function<Result(AppState&, FileDialogs&)>& operation) {
  std::lock_guard lock(mutex_);
  if (poisoned_ || closed_) return std::unexpected(std::string(kStateUnavailable));
  // Checked under the state lock, so that no operation begins once another process may work in
  // the folder at the data folder's path.
  if (guard_ != nullptr && !guard_->still_holds()) {
    return std::unexpected(guard_->lost_folder_message());
  }
  try {
    return operation(state_, dialogs_);
  } catch (...) {
    poisoned_ = true;
    return std::unexpected(std::string(kOperationIncomplete));
  }
}

}  // namespace qv
