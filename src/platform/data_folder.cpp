/*
 * Finds the per-user data folder from environment variables, then checks or creates folders and
 * files so that they belong to the current user. app_data_folder tries its variables in a fixed
 * order. keep_folder_private and check_trusted_file examine what already exists and let a missing
 * path pass. create_private_folders makes each missing level from the top down with mode 0700.
 */
#include "platform/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace qv::platform {

const char* const kNoDataFolder =
    "No folder for the program's data: set HOME or XDG_DATA_HOME to an absolute path";

namespace {
// A variable that names a folder counts only when it holds an absolute path (the XDG rule): an
// empty or relative one would put the data under whatever folder the program was started from.
std::optional<std::filesystem::path> absolute_folder_variable(const char* name) {
  const char* value = std::getenv(name);
  // A null, empty or relative value is rejected alike because only a leading '/' is accepted, so
  // "data" or "" falls through to the next variable.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}
}  // namespace

std::expected<std::filesystem::path, std::string> app_data_folder() {
  std::optional<std::filesystem::path> base = absolute_folder_variable("LOCALAPPDATA");
  if (!base) base = absolute_folder_variable("XDG_DATA_HOME");
  if (!base) {
    // HOME gives a base only through ".local/share": HOME=/home/a yields /home/a/.local/share.
    if (auto home = absolute_folder_variable("HOME")) base = *home / ".local" / "share";
  }
  if (!base) return std::unexpected(std::string(kNoDataFolder));
  return *base / "Quorvale/Schedule";
}

namespace {
std::string cannot_check(const std::filesystem::path& path) {
  return path_text(path) + " cannot be checked (" + std::strerror(errno) + ")";
}
}  // namespace

std::expected<void, std::string> keep_folder_private(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(cannot_check(folder));
  }
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(path_text(folder) +
                           " belongs to another user: the program keeps its data only in folders of its own user");
  }
  // Only a folder is tightened, and only when a group or other bit is set, so 0755 becomes 0700. A
  // non-folder owned by the user passes unchanged.
  if (S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(path_text(folder) + " is open to other users and cannot be made private (" +
                           std::strerror(errno) + ")");
  }
  return {};
}

std::expected<void, std::string> check_trusted_file(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(cannot_check(file));
  }
  // 022 catches group or other write bits: 0644 passes and 0664 fails.
  if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    return std::unexpected(path_text(file) +
                           " belongs to another user or others may change it: the program does not trust it");
  }
  return {};
}

bool create_private_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  // Parents are made first. The parent_path() != folder test ends the recursion at a root such as
  // "/", whose parent is itself.
  if (folder.has_parent_path() && folder.parent_path() != folder && !create_private_folders(folder.parent_path())) {
    return false;
  }
  // EEXIST also covers a folder made meanwhile by another process, but the is_directory check
  // still rejects a file of that name.
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
    return std::filesystem::is_directory(folder, error);
  }
  return false;
}

}  // namespace qv::platform
