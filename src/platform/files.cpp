/*
 * Crash-aware file primitives over POSIX calls: synced writes, renames followed by a folder flush,
 * and ownership and identity checks made with stat or lstat without opening anything. A walk up
 * through real parent folders tests whether one folder lies within another. The program's working
 * files are recognised by name pattern: working_files_in lists them using is_working_file_name,
 * which validates the identifier with is_new_uuid_form, and remove_working_files unlinks that
 * list.
 */
#include "platform/files.h"

#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/uuid.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace qv::platform {

bool flush_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

namespace {
// Loops because write may accept fewer bytes than asked. An interrupted call (EINTR) is retried;
// any other error stops the write.
bool write_all(int fd, std::span<const char> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool commit_file_replace(const std::filesystem::path& temporary, const std::filesystem::path& destination) {
  if (std::rename(temporary.c_str(), destination.c_str()) != 0) return false;
  // The rename reaches disk only once the folder entry holding the new name is flushed.
  return flush_folder(destination.parent_path());
}

bool write_file_synced(const std::filesystem::path& path, std::span<const std::span<const char>> chunks,
                       unsigned mode) {
  // O_TRUNC empties an existing file. mode applies only when the file is created, and the umask
  // still masks it, so 0666 gives 0644 under umask 022.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  bool ok = true;
  for (auto chunk : chunks) {
    if (!(ok = write_all(fd, chunk))) break;
  }
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failure, and a failed close also fails the whole write, since it can
  // be the first report of lost data.
  return ::close(fd) == 0 && ok;
}

namespace {
bool is_own(const std::filesystem::path& path, mode_t type) {
  struct stat info {};
  // lstat keeps a link from passing for its target. The file type must match exactly, and the
  // owner must be the effective user.
  return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid();
}
}  // namespace

bool is_own_regular_file(const std::filesystem::path& path) { return is_own(path, S_IFREG); }
bool is_own_folder(const std::filesystem::path& path) { return is_own(path, S_IFDIR); }

namespace {
FileIdentity identity(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}
}  // namespace

std::optional<FileIdentity> identity_of(const std::filesystem::path& path, bool follow_link) {
  struct stat info {};
  const int read = follow_link ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (read != 0) return std::nullopt;
  return identity(info);
}

bool has_other_names(const std::filesystem::path& path) {
  struct stat info {};
  // st_nlink above 1 means another hard link reaches the same inode. A path that cannot be read
  // answers false.
  return ::lstat(path.c_str(), &info) == 0 && info.st_nlink > 1;
}

bool name_or_path_too_long(const std::filesystem::path& path) {
  if (path.native().size() >= PATH_MAX) return true;
  const std::filesystem::path folder = path.parent_path();
  const size_t name = path.filename().native().size();
  // pathconf returns -1 without touching errno when there is no limit, so errno is cleared first
  // to tell that case from a failure.
  errno = 0;
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  // A folder that cannot be asked (it is missing, say) is held to the system's own limit.
  if (longest < 0) return errno == ENAMETOOLONG || name > NAME_MAX;
  // A 300-byte name in a folder whose limit is 255 is too long.
  return name > static_cast<size_t>(longest);
}

bool folder_lies_within(const std::filesystem::path& folder, std::span<const FileIdentity> ancestors) {
  // O_PATH opens the folder only to navigate from it, so walking up needs no read permission.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Deeper than any path the system takes: the walk ends even where ".." never reaches a top.
  for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
    struct stat here {};
    if (::fstat(fd, &here) != 0) break;
    // Compares device and inode, so an ancestor reached through a link or a bind mount still
    // matches.
    if (std::ranges::find(ancestors, identity(here)) != ancestors.end()) {
      ::close(fd);
      return true;
    }
    const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat parent {};
    // The top is reached when ".." cannot be opened or names the same folder, as at "/". A failed
    // open leaves up at -1, so the loop stops.
    const bool at_top = up < 0 || ::fstat(up, &parent) != 0 || identity(parent) == identity(here);
    ::close(fd);
    fd = up;
    if (at_top) break;
  }
  // fd is still open here when the depth limit or a failed fstat ended the loop.
  if (fd >= 0) ::close(fd);
  return false;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// unlink refuses folders, unlike std::filesystem::remove, which also removes an empty folder.
bool remove_file(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

std::optional<FileTime> entry_last_write_time(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileTime{std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec)),
                  static_cast<uint32_t>(info.st_mtim.tv_nsec)};
}

std::string path_text(const std::filesystem::path& path) { return replace_invalid_utf8(path.native()); }

bool create_private_file(const std::filesystem::path& path) {
  // O_EXCL makes the call fail instead of opening an existing entry, so a FIFO or device is never
  // opened. 0600 is the mode of a new file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    struct stat info {};
    // An existing path counts only when stat can reach it. A link to nothing gives EEXIST, but
    // stat fails, so the answer is false.
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0;
  }
  return ::close(fd) == 0;
}

namespace {
PathHolds kind_of(mode_t mode) {
  if (S_ISREG(mode)) return PathHolds::regular_file;
  if (S_ISDIR(mode)) return PathHolds::folder;
  return S_ISLNK(mode) ? PathHolds::link_to_nothing : PathHolds::other_kind;
}
}  // namespace

PathHolds what_path_holds(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return kind_of(info.st_mode);
  // Links that go round in a circle lead to nothing either.
  if (errno == ELOOP) return PathHolds::link_to_nothing;
  if (errno != ENOENT) return PathHolds::unknown;
  // Nothing at the end of the path; the name itself may be a link to there.
  if (::lstat(path.c_str(), &info) == 0) return kind_of(info.st_mode);
  return errno == ENOENT ? PathHolds::nothing : PathHolds::unknown;
}

namespace {
bool matches(std::string_view name, const WorkingFilePattern& pattern) {
  constexpr size_t kIdLength = 36;
  if (!name.starts_with(pattern.prefix)) return false;
  name.remove_prefix(pattern.prefix.size());
  // With prefix ".quorvale-" and ending ".marker", the 36-character identifier must sit between
  // them. Any leftover text must equal one companion exactly: "-wal" matches, "-wal2" does not.
  if (name.size() < kIdLength || !is_new_uuid_form(name.substr(0, kIdLength))) return false;
  name.remove_prefix(kIdLength);
  if (!name.starts_with(pattern.ending)) return false;
  name.remove_prefix(pattern.ending.size());
  if (name.empty()) return true;
  for (std::string_view companion : pattern.companions) {
    if (name == companion) return true;
  }
  return false;
}
}  // namespace

bool is_working_file_name(std::string_view file_name, std::span<const WorkingFilePattern> patterns) {
  for (const auto& pattern : patterns) {
    if (matches(file_name, pattern)) return true;
  }
  return false;
}

std::vector<std::filesystem::path> working_files_in(const std::filesystem::path& folder,
                                                    std::span<const WorkingFilePattern> patterns) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // A listing error ends the loop quietly and keeps what was found so far. A folder that cannot be
  // opened yields an empty list.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (!is_working_file_name(it->path().filename().native(), patterns)) continue;
    struct stat info {};
    // lstat rejects links and folders that carry a matching name.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    found.push_back(it->path());
  }
  return found;
}

size_t remove_working_files(const std::filesystem::path& folder, std::span<const WorkingFilePattern> patterns) {
  size_t removed = 0;
  // Removed after the listing, which is not promised to stay whole while entries disappear.
  for (const auto& path : working_files_in(folder, patterns)) {
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace qv::platform
