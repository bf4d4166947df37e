#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/uuid.h"

namespace qv::platform {

namespace {
constexpr mode_t kAsUmaskAllows = 0666;

std::filesystem::path folder_or_current(const std::filesystem::path& folder) {
  return folder.empty() ? std::filesystem::path(".") : folder;
}

std::filesystem::path working_name_in(const std::filesystem::path& folder) {
  return folder_or_current(folder) / (new_uuid_v4() + ".pending");
}
}  // namespace

std::optional<UnnamedFile> UnnamedFile::create(const std::filesystem::path& folder) {
  int fd = ::open(folder_or_current(folder).c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, kAsUmaskAllows);
  if (fd >= 0) {
    // Writers that want a path reach the file through the process's own descriptor table.
    std::filesystem::path through = "/proc/self/fd/" + std::to_string(fd);
    if (::access(through.c_str(), W_OK) == 0) return UnnamedFile(fd, std::move(through), false);
    ::close(fd);
  }
  std::filesystem::path named = working_name_in(folder);
  fd = ::open(named.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kAsUmaskAllows);
  if (fd < 0) return std::nullopt;
  return UnnamedFile(fd, std::move(named), true);
}

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (working_name_) ::unlink(path_.c_str());
}

UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      working_name_(std::exchange(other.working_name_, false)) {}

bool UnnamedFile::publish(const std::filesystem::path& destination) {
  if (::fsync(fd_) != 0) return false;
  // A file the user replaces keeps who may read it.
  struct stat replaced {};
  if (::stat(destination.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
      ::fchmod(fd_, replaced.st_mode & 07777) != 0) {
    return false;
  }
  const std::filesystem::path folder = destination.parent_path();
  if (!working_name_) {
    // Without a file of that name, the link itself gives the file its name in one step.
    if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return flush_folder(folder);
    }
    if (errno != EEXIST) return false;
    // A name is needed to replace a file in one step: it stands in the folder only between the
    // next two calls.
    std::filesystem::path named = working_name_in(folder);
    if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    path_ = std::move(named);
    working_name_ = true;
  }
  if (std::rename(path_.c_str(), destination.c_str()) != 0) return false;
  working_name_ = false;
  return flush_folder(folder);
}

}  // namespace qv::platform
