#include "db/data_tree.h"

#include "platform/files.h"

#include <algorithm>
#include <optional>

namespace qv {

namespace {
// The folders of the data tree: the data folder, `profiles`, each profile folder found there, and
// each one's `backups` and `staging`. Folders that do not exist are named all the same.
std::vector<std::filesystem::path> data_tree_folders(const std::filesystem::path& data_folder) {
  const std::filesystem::path profiles = data_folder / kProfilesFolder;
  std::vector<std::filesystem::path> folders = {data_folder, profiles};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(profiles, error)) {
    if (!entry.is_directory(error)) continue;
    folders.push_back(entry.path());
    folders.push_back(entry.path() / kBackupsFolder);
    folders.push_back(entry.path() / kStagingFolder);
  }
  return folders;
}
}  // namespace

bool lies_in_data_tree(const std::filesystem::path& destination, const std::filesystem::path& data_folder) {
  std::vector<platform::FileIdentity> folders;
  std::vector<platform::FileIdentity> files;
  for (const std::filesystem::path& folder : data_tree_folders(data_folder)) {
    const std::optional<platform::FileIdentity> found = platform::identity_of(folder);
    if (!found) continue;
    folders.push_back(*found);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (auto file = platform::identity_of(entry.path(), false)) files.push_back(*file);
    }
  }
  if (platform::folder_lies_within(destination.parent_path(), folders)) return true;
  const std::optional<platform::FileIdentity> named = platform::identity_of(destination, false);
  return named && std::ranges::find(files, *named) != files.end();
}

}  // namespace qv
