#pragma once
// One process works on a data folder at a time. The desktop program holds this lock for its
// lifetime and the dispatch driver while it runs; whoever finds it taken reads from the lock file
// which program holds it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr std::string_view kInstanceLockFile = "instance.lock";
// The programs that take the lock, as they name themselves in it.
inline constexpr std::string_view kWindowProgram = "quorvale-schedule";
inline constexpr std::string_view kDispatchProgram = "quorvale-dispatch";

struct LockHolder {
  std::string program;
  int64_t pid = 0;
};

class InstanceLock {
 public:
  enum class State {
    held,            // this process holds it
    held_elsewhere,  // another process does
    unavailable,     // the lock file cannot be made or opened, or is no regular file
  };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries once, without waiting, to take the lock of `data_folder` (made, private, when missing);
  // `program` is written into the lock file for whoever finds it taken. The lock file is never
  // opened through a symbolic link, and once locked it must still be the file its path names (a
  // lock on a file that was removed keeps no one out): otherwise the path is opened afresh.
  static InstanceLock take(const std::filesystem::path& data_folder, std::string_view program);

  // Tries again while it is held elsewhere; true once this process holds it.
  bool try_again();

  State state() const { return state_; }
  bool held() const { return state_ == State::held; }
  // Held elsewhere: the holder as it wrote itself into the file (nothing while it is still
  // writing, or when the file says something else).
  std::optional<LockHolder> holder() const;

  // Unavailable: why, naming the lock file, for a refusal to start.
  std::string unavailable_message() const;

 private:
  void attempt();
  bool open_file();
  bool still_named() const;
  void hold();
  void release();

  std::filesystem::path file_;
  std::string program_;
  int fd_ = -1;
  int failure_ = 0;  // errno of the last failure, or one of our own
  State state_ = State::unavailable;
};

// What a request is answered while another process holds the lock.
std::string open_elsewhere_message(const std::optional<LockHolder>& holder);

}  // namespace qv::platform
