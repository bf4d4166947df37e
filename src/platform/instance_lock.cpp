#include "platform/instance_lock.h"

#include <fcntl.h>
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
    : file_(std::move(other.file_)),
      program_(std::move(other.program_)),
      fd_(std::exchange(other.fd_, -1)),
      failure_(other.failure_),
      state_(std::exchange(other.state_, State::unavailable)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    file_ = std::move(other.file_);
    program_ = std::move(other.program_);
    fd_ = std::exchange(other.fd_, -1);
    failure_ = other.failure_;
    state_ = std::exchange(other.state_, State::unavailable);
  }
  return *this;
}

void InstanceLock::release() {
  // Closing the last descriptor of the open file releases the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

InstanceLock InstanceLock::take(const std::filesystem::path& data_folder, std::string_view program) {
  InstanceLock lock;
  lock.file_ = data_folder / kInstanceLockFile;
  lock.program_ = std::string(program);
  if (create_private_folders(data_folder)) {
    lock.attempt();
  } else {
    lock.failure_ = errno;
  }
  return lock;
}

bool InstanceLock::try_again() {
  if (state_ == State::held_elsewhere) attempt();
  return held();
}

namespace {
// How many times a lock file that was replaced under the process is opened afresh.
constexpr int kReopenings = 3;
// Failures of our own beside the system's error numbers (which are positive).
constexpr int kNotRegularFile = -1;
constexpr int kKeepsBeingReplaced = -2;

bool same_inode(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}
}  // namespace

bool InstanceLock::open_file() {
  // Never through a link: the file is truncated and written once the lock is taken.
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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

// The lock guards only while the path names the locked file: a lock on a file that lost its name
// (removed, or replaced) would not keep out a process that opens the path now.
bool InstanceLock::still_named() const {
  struct stat locked {}, named {};
  return ::fstat(fd_, &locked) == 0 && ::lstat(file_.c_str(), &named) == 0 && same_inode(locked, named);
}

void InstanceLock::attempt() {
  for (int opening = 0; opening < kReopenings; ++opening) {
    if (fd_ < 0 && !open_file()) {
      state_ = State::unavailable;
      return;
    }
    int locked;
    while ((locked = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      failure_ = errno;
      state_ = errno == EWOULDBLOCK ? State::held_elsewhere : State::unavailable;
      return;
    }
    if (still_named()) {
      hold();
      return;
    }
    release();
  }
  failure_ = kKeepsBeingReplaced;
  state_ = State::unavailable;
}

void InstanceLock::hold() {
  state_ = State::held;
  const std::string line = program_ + " " + std::to_string(::getpid()) + "\n";
  // Only a note for others: the lock holds whether or not it is written.
  if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, line.data(), line.size(), 0);
}

std::optional<LockHolder> InstanceLock::holder() const {
  if (state_ != State::held_elsewhere || fd_ < 0) return std::nullopt;
  char buffer[256];
  ssize_t n = ::pread(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<size_t>(n));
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
      reason = "cannot be opened (" + std::string(std::strerror(failure_)) + ")";
  }
  return "Cannot guard the data folder against a second process: " + path_text(file_) + " " + reason;
}

std::string open_elsewhere_message(const std::optional<LockHolder>& holder) {
  std::string message = "Workspace is open in another process";
  if (holder) message += " (" + holder->program + ", process " + std::to_string(holder->pid) + ")";
  return message;
}

}  // namespace qv::platform
