#include "db/data_tree.h"

#include "platform/crash_points.h"
#include "platform/files.h"
#include "platform/folder_marker.h"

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

// Whether `folder` is one of the tree's folders or lies below one, seen through the same file
// system: the walk up compares device and inode numbers.
bool lies_below_one_of(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& folders) {
  std::vector<platform::FileIdentity> identities;
  for (const std::filesystem::path& tree_folder : folders) {
    if (auto found = platform::identity_of(tree_folder)) identities.push_back(*found);
  }
  return platform::folder_lies_within(folder, identities);
}

// Whether `destination` is a second name of one of the tree's files. A file with a single name
// lies in its folder, which the folder checks have passed; so the files, whose number in the
// folders has no bound, are looked at only for a file with other names.
bool names_a_tree_file(const std::filesystem::path& destination, const std::vector<std::filesystem::path>& folders) {
  if (!platform::has_other_names(destination)) return false;
  const std::optional<platform::FileIdentity> named = platform::identity_of(destination, false);
  if (!named) return false;
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (platform::identity_of(entry.path(), false) == named) return true;
    }
  }
  return false;
}
}  // namespace

InDataTree lies_in_data_tree(const std::filesystem::path& destination, const std::filesystem::path& data_folder) {
  const std::vector<std::filesystem::path> folders = data_tree_folders(data_folder);
  const std::filesystem::path folder = destination.parent_path();
  if (lies_below_one_of(folder, folders)) return InDataTree::yes;
  // One of the tree's folders seen through another file system (an overlay, a FUSE passthrough)
  // has that system's device number: a marker made in the destination's folder shows whether it is
  // one of them, wherever it turns up.
  const std::optional<platform::FolderMarker> marker = platform::FolderMarker::create(folder);
  if (!marker) return InDataTree::cannot_tell;
  platform::crash_point("export:marked");
  const std::optional<bool> shown = marker->shows_in_one_of(folders);
  if (!shown) return InDataTree::cannot_tell;
  if (*shown) return InDataTree::yes;
  return names_a_tree_file(destination, folders) ? InDataTree::yes : InDataTree::no;
}

}  // namespace qv
