/*
 * Renames, hard links and identity tests on whole files. Each rename or link is followed by an
 * fsync of its folder so that the name change itself reaches disk.
 */
#include "platform/file_moves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qv::platform {

namespace {
bool sync_folder_of(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  // An empty parent means the path is relative, so the current folder "." is opened.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}
}  // namespace

bool link_file(const std::filesystem::path& existing, const std::filesystem::path& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) return false;
  // The link is undone when the folder flush fails, so true means the new name was flushed.
  if (!sync_folder_of(link)) {
    ::unlink(link.c_str());
    return false;
  }
  return true;
}

bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  (void)sync_folder_of(to);
  if (from.parent_path() != to.parent_path()) (void)sync_folder_of(from);
  return true;
}

bool name_taken(const std::filesystem::path& path) {
  struct stat info {};
  // Any lstat failure other than ENOENT, EACCES for example, counts as taken.
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::optional<bool> same_file(const std::filesystem::path& left, const std::filesystem::path& right) {
  struct stat a {}, b {};
  if (::stat(left.c_str(), &a) != 0 || ::stat(right.c_str(), &b) != 0) return std::nullopt;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace qv::platform
