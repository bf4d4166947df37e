#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/crash_points.h"
#include "platform/files.h"
#include "platform/folder_marker.h"
#include "platform/uuid.h"

namespace qv::platform {

namespace {
constexpr mode_t kAsUmaskAllows = 0666;

// The name the file has in the user's folder before it takes its own: hidden, and ours alone.
constexpr WorkingFilePattern kWorkingName{".quorvale-", ".pending", {}};

std::filesystem::path folder_or_current(const std::filesystem::path& folder) {
  return folder.empty() ? std::filesystem::path(".") : folder;
}

std::filesystem::path working_name_in(const std::filesystem::path& folder) {
  return folder_or_current(folder) /
         (std::string(kWorkingName.prefix) + new_uuid_v4() + std::string(kWorkingName.ending));
}

// Every file holds a lock on itself until its writer is done with it; a writer that was killed holds
// none, so a working file nobody holds is a leftover, and so is a folder marker an export made to
// check the folder. Another user's files are not ours to remove.
void remove_leftovers(const std::filesystem::path& folder) {
  const WorkingFilePattern ours[] = {kWorkingName, FolderMarker::kName};
  for (const auto& path : working_files_in(folder_or_current(folder), ours)) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && is_own_regular_file(path)) ::unlink(path.c_str());
    ::close(fd);
  }
}

// Whether an export may take the name: only when nothing has it or it shows a regular file. A link
// to a regular file is replaced itself (the file it names is left alone), as a file would be; a
// folder, a device, a pipe, a socket, or a link to one of them or to nothing stays as it is.
// `mode` is then who may read the file that is replaced.
UnnamedFile::Publication may_replace(const std::filesystem::path& destination, std::optional<mode_t>& mode) {
  using enum UnnamedFile::Publication;
  struct stat named {};
  if (::lstat(destination.c_str(), &named) != 0) return errno == ENOENT ? published : failed;
  struct stat shown {};
  if (::stat(destination.c_str(), &shown) != 0) return errno == ENOENT ? not_regular_file : failed;
  if (!S_ISREG(shown.st_mode)) return not_regular_file;
  mode = shown.st_mode & 07777;
  return published;
}
}  // namespace

std::optional<UnnamedFile> UnnamedFile::create(const std::filesystem::path& folder) {
  remove_leftovers(folder);
  int fd = ::open(folder_or_current(folder).c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, kAsUmaskAllows);
  if (fd >= 0) {
    // Writers that want a path reach the file through the process's own descriptor table.
    std::filesystem::path through = "/proc/self/fd/" + std::to_string(fd);
    if (::access(through.c_str(), W_OK) == 0 && ::flock(fd, LOCK_EX) == 0) {
      return UnnamedFile(fd, std::move(through), false);
    }
    ::close(fd);
  }
  std::filesystem::path named = working_name_in(folder);
  fd = ::open(named.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kAsUmaskAllows);
  if (fd < 0) return std::nullopt;
  UnnamedFile file(fd, std::move(named), true);
  if (::flock(fd, LOCK_EX) != 0) return std::nullopt;
  return file;
}

UnnamedFile::~UnnamedFile() {
  if (working_name_) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      working_name_(std::exchange(other.working_name_, false)) {}

UnnamedFile::Publication UnnamedFile::publish(const std::filesystem::path& destination) {
  using enum Publication;
  if (::fsync(fd_) != 0) return failed;
  const std::filesystem::path folder = destination.parent_path();
  if (!working_name_) {
    // Without anything of that name, the link itself gives the file its name in one step.
    if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return flush_folder(folder) ? published : failed;
    }
    if (errno != EEXIST) return failed;
  }
  std::optional<mode_t> replaced_mode;
  if (Publication replaceable = may_replace(destination, replaced_mode); replaceable != published) return replaceable;
  // A file the user replaces keeps who may read it.
  if (replaced_mode && ::fchmod(fd_, *replaced_mode) != 0) return failed;
  if (!working_name_) {
    // A name is needed to replace a file in one step: it stands in the folder only between the
    // next two calls (and a kill between them leaves it to the next export into this folder).
    std::filesystem::path named = working_name_in(folder);
    if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) return failed;
    path_ = std::move(named);
    working_name_ = true;
    crash_point("export:linked");
  }
  if (std::rename(path_.c_str(), destination.c_str()) != 0) return failed;
  working_name_ = false;
  return flush_folder(folder) ? published : failed;
}

}  // namespace qv::platform
