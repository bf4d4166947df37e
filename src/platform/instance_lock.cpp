#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "platform/data_folder.h"

namespace qv::platform {

InstanceLock::~InstanceLock() { release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : file_(std::move(other.file_)),
      program_(std::move(other.program_)),
      fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::unavailable)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    file_ = std::move(other.file_);
    program_ = std::move(other.program_);
    fd_ = std::exchange(other.fd_, -1);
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
  if (create_private_folders(data_folder)) lock.attempt();
  return lock;
}

bool InstanceLock::try_again() {
  if (state_ == State::held_elsewhere) attempt();
  return held();
}

void InstanceLock::attempt() {
  if (fd_ < 0) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      state_ = State::unavailable;
      return;
    }
  }
  int locked;
  while ((locked = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    state_ = errno == EWOULDBLOCK ? State::held_elsewhere : State::unavailable;
    return;
  }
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

std::string open_elsewhere_message(const std::optional<LockHolder>& holder) {
  std::string message = "Workspace is open in another process";
  if (holder) message += " (" + holder->program + ", process " + std::to_string(holder->pid) + ")";
  return message;
}

}  // namespace qv::platform
