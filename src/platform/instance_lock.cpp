#include "platform/instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/data_folder.h"
#include "platform/files.h"

namespace qv::platform {

InstanceLock::~InstanceLock() { release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      program_(std::move(other.program_)),
      folder_fd_(std::exchange(other.folder_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      failure_(other.failure_),
      failed_path_(std::move(other.failed_path_)),
      failed_locking_(other.failed_locking_),
      state_(std::exchange(other.state_, State::unavailable)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    program_ = std::move(other.program_);
    folder_fd_ = std::exchange(other.folder_fd_, -1);
    fd_ = std::exchange(other.fd_, -1);
    failure_ = other.failure_;
    failed_path_ = std::move(other.failed_path_);
    failed_locking_ = other.failed_locking_;
    state_ = std::exchange(other.state_, State::unavailable);
  }
  return *this;
}

void InstanceLock::release() {
  // Closing the last descriptor of an open file or folder releases its lock.
  if (fd_ >= 0) ::close(fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
  fd_ = -1;
  folder_fd_ = -1;
}

InstanceLock InstanceLock::take(const std::filesystem::path& data_folder, std::string_view program) {
  InstanceLock lock;
  lock.folder_ = data_folder;
  lock.file_ = data_folder / kInstanceLockFile;
  lock.program_ = std::string(program);
  if (create_private_folders(data_folder)) {
    lock.attempt();
  } else {
    lock.failure_ = errno;
    lock.failed_path_ = lock.file_;
  }
  return lock;
}

bool InstanceLock::try_again() {
  if (state_ == State::held_elsewhere) attempt();
  return held();
}

namespace {
// How many times a lock file or folder that was replaced under the process is opened afresh.
constexpr int kReopenings = 3;
// Failures of our own beside the system's error numbers (which are positive).
constexpr int kNotRegularFile = -1;
constexpr int kKeepsBeingReplaced = -2;

bool same_inode(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

int lock_now(int fd) {
  int locked;
  while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return locked == 0 ? 0 : errno;
}

std::optional<LockHolder> parse_holder(std::string_view text) {
  const size_t space = text.find(' ');
  const size_t end = text.find('\n');
  if (space == std::string_view::npos || end == std::string_view::npos || space == 0 || end < space) {
    return std::nullopt;
  }
  LockHolder holder{std::string(text.substr(0, space)), 0};
  auto [rest, error] = std::from_chars(text.data() + space + 1, text.data() + end, holder.pid);
  if (error != std::errc() || rest != text.data() + end || holder.pid <= 0) return std::nullopt;
  return holder;
}

std::optional<LockHolder> read_holder(int fd) {
  char buffer[256];
  ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  return parse_holder(std::string_view(buffer, static_cast<size_t>(n)));
}
}  // namespace

bool InstanceLock::open_file() {
  // Never through a link: the file is truncated and written once the lock is taken.
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  failed_path_ = file_;
  failed_locking_ = false;
  if (fd_ < 0) {
    failure_ = errno;
    return false;
  }
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    failure_ = kNotRegularFile;
    release();
    return false;
  }
  return true;
}

bool InstanceLock::open_folder() {
  folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ >= 0) return true;
  failure_ = errno;
  failed_path_ = folder_;
  failed_locking_ = false;
  release();
  return false;
}

bool InstanceLock::lock_both() {
  if (int failed = lock_now(folder_fd_); failed != 0) {
    failure_ = failed;
    failed_path_ = folder_;
    failed_locking_ = true;
    return false;
  }
  // A program that locks only the file keeps the folder too.
  if (int failed = lock_now(fd_); failed != 0) {
    (void)::flock(folder_fd_, LOCK_UN);
    failure_ = failed;
    failed_path_ = file_;
    failed_locking_ = true;
    return false;
  }
  return true;
}

// A lock guards only while the paths name what was locked: a lock on a file or folder that lost
// its name (removed, moved, or replaced) would not keep out a process that opens the path now.
bool InstanceLock::still_named() const {
  struct stat locked {}, named {}, locked_folder {}, named_folder {};
  return ::fstat(fd_, &locked) == 0 && ::lstat(file_.c_str(), &named) == 0 && same_inode(locked, named) &&
         ::fstat(folder_fd_, &locked_folder) == 0 && ::stat(folder_.c_str(), &named_folder) == 0 &&
         same_inode(locked_folder, named_folder);
}

bool InstanceLock::still_holds() const {
  if (state_ != State::held) return false;
  struct stat locked {}, named {};
  return ::fstat(folder_fd_, &locked) == 0 && ::stat(folder_.c_str(), &named) == 0 && same_inode(locked, named);
}

void InstanceLock::attempt() {
  for (int opening = 0; opening < kReopenings; ++opening) {
    if ((fd_ < 0 && !open_file()) || (folder_fd_ < 0 && !open_folder())) {
      state_ = State::unavailable;
      return;
    }
    if (!lock_both()) {
      state_ = failure_ == EWOULDBLOCK ? State::held_elsewhere : State::unavailable;
      return;
    }
    if (still_named()) {
      hold();
      return;
    }
    release();
  }
  failure_ = kKeepsBeingReplaced;
  failed_path_ = file_;
  failed_locking_ = false;
  state_ = State::unavailable;
}

void InstanceLock::hold() {
  state_ = State::held;
  const std::string line = program_ + " " + std::to_string(::getpid()) + "\n";
  // Only a note for others: the lock holds whether or not it is written.
  if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, line.data(), line.size(), 0);
}

std::optional<LockHolder> InstanceLock::holder() const {
  if (state_ == State::held_elsewhere && fd_ >= 0) return read_holder(fd_);
  if (state_ != State::held || still_holds()) return std::nullopt;
  // Whoever holds the folder that has the data folder's name now.
  int fd = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto holder = read_holder(fd);
  ::close(fd);
  return holder;
}

std::string InstanceLock::lost_folder_message() const {
  auto named = holder();
  // The note outlives its writer: only a process that still runs holds the folder.
  if (named && named->pid != ::getpid() && (::kill(static_cast<pid_t>(named->pid), 0) == 0 || errno == EPERM)) {
    return open_elsewhere_message(named);
  }
  return kDataFolderMoved;
}

std::string InstanceLock::unavailable_message() const {
  std::string reason;
  switch (failure_) {
    case ELOOP:
      reason = "is a symbolic link";
      break;
    case EISDIR:
      reason = "is a folder";
      break;
    case kNotRegularFile:
      reason = "is not a regular file";
      break;
    case kKeepsBeingReplaced:
      reason = "keeps being replaced";
      break;
    default:
      reason = std::string(failed_locking_ ? "cannot be locked (" : "cannot be opened (") + std::strerror(failure_) + ")";
  }
  return "Cannot guard the data folder against a second process: " + path_text(failed_path_) + " " + reason;
}

std::string open_elsewhere_message(const std::optional<LockHolder>& holder) {
  std::string message = "Workspace is open in another process";
  if (holder) message += " (" + holder->program + ", process " + std::to_string(holder->pid) + ")";
  return message;
}

}  // namespace qv::platform
