#include "platform/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace qv::platform {

std::expected<std::filesystem::path, std::string> app_data_folder() {
  std::filesystem::path base;
  // An empty variable counts as not set (the XDG rule), or the data would land in whatever folder
  // the program was started from.
  if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && *local != '\0') {
    base = local;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::unexpected(std::string("Windows local application data is unavailable"));
  }
  return base / "Quorvale/Schedule";
}

bool create_private_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder && !create_private_folders(folder.parent_path())) {
    return false;
  }
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
    return std::filesystem::is_directory(folder, error);
  }
  return false;
}

}  // namespace qv::platform
