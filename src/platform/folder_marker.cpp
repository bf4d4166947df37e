/*
 * Creates a uniquely named, exclusively locked empty file in a folder and keeps descriptors to
 * both the folder and the file. The destructor unlinks the file through the folder descriptor.
 * shows_in_one_of looks for that name under other paths to tell whether they reach the same
 * folder.
 */
#include "platform/folder_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/uuid.h"

namespace qv::platform {

std::optional<FolderMarker> FolderMarker::create(const std::filesystem::path& folder) {
  // Made through the folder itself, so the marker's path is never longer than the folder's.
  const int opened = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return std::nullopt;
  std::string name = std::string(kName.prefix) + new_uuid_v4() + std::string(kName.ending);
  // O_EXCL with O_NOFOLLOW refuses any existing entry or link of that name, so the file is new.
  const int file = ::openat(opened, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) {
    ::close(opened);
    return std::nullopt;
  }
  FolderMarker marker(opened, file, std::move(name));
  // When the lock fails, marker is destroyed on return, which unlinks the file and closes both
  // descriptors.
  if (::flock(file, LOCK_EX) != 0) return std::nullopt;
  return marker;
}

FolderMarker::~FolderMarker() {
  if (file_ >= 0) {
    ::unlinkat(folder_, name_.c_str(), 0);
    ::close(file_);
  }
  if (folder_ >= 0) ::close(folder_);
}

// The moved-from marker holds -1 for both descriptors, so its destructor removes and closes
// nothing.
FolderMarker::FolderMarker(FolderMarker&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), file_(std::exchange(other.file_, -1)), name_(std::move(other.name_)) {}

std::optional<bool> FolderMarker::shows_in_one_of(std::span<const std::filesystem::path> folders) const {
  for (const auto& folder : folders) {
    struct stat found {};
    if (::lstat((folder / name_).c_str(), &found) == 0) return true;
  }
  struct stat own {};
  // A link count of zero means the marker was unlinked meanwhile, so not finding it proves
  // nothing.
  if (::fstat(file_, &own) != 0 || own.st_nlink == 0) return std::nullopt;
  return false;
}

}  // namespace qv::platform
