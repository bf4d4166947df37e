#pragma once
// One process works on a data folder at a time. The desktop program holds this lock for its
// lifetime and the dispatch driver while it runs; whoever finds it taken reads from the lock file
// which program holds it.
//
// The lock is taken on the data folder itself, which cannot be removed while it holds anything:
// removing a file in it (the lock file included) frees nothing. The lock file is locked too, as a
// note of who holds the folder and to keep out programs that lock the file alone. A folder can be
// moved away, though, and a new one made at its path: still_holds tells whether the path still
// names the locked folder, and nothing may work through the path once it does not.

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
    unavailable,     // the folder or the lock file cannot be opened or locked, or the file is no regular file
  };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries once, without waiting, to take the lock of `data_folder` (made, private, when missing);
  // `program` is written into the lock file for whoever finds it taken. The lock file is never
  // opened through a symbolic link, and once locked the folder and the file must still be what
  // their paths name (a lock on something that lost its name keeps no one out): otherwise the
  // paths are opened afresh.
  static InstanceLock take(const std::filesystem::path& data_folder, std::string_view program);

  // Tries again while it is held elsewhere; true once this process holds it.
  bool try_again();

  State state() const { return state_; }
  bool held() const { return state_ == State::held; }
  // Held, and the data folder's path still names the folder this process locked.
  bool still_holds() const;
  // Held elsewhere, or held but no longer named by the path: the holder as the lock file says
  // (nothing while it is still writing, or when the file says something else or is gone).
  std::optional<LockHolder> holder() const;

  // Held, but the path no longer names the locked folder: what every operation is answered from
  // then on. A running process that holds the folder now at the path is named
  // (open_elsewhere_message); with none, the folder was moved or removed (kDataFolderMoved).
  std::string lost_folder_message() const;

  // Unavailable: why, naming the lock file or the folder, for a refusal to start.
  std::string unavailable_message() const;

 private:
  void attempt();
  bool open_file();
  bool open_folder();
  // Locks the folder, then the file; on failure neither stays locked.
  bool lock_both();
  bool still_named() const;
  void hold();
  void release();

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::string program_;
  int folder_fd_ = -1;
  int fd_ = -1;
  int failure_ = 0;  // errno of the last failure, or one of our own
  std::filesystem::path failed_path_;
  bool failed_locking_ = false;
  State state_ = State::unavailable;
};

inline constexpr const char* kDataFolderMoved =
    "The data folder was moved or removed while the program ran; start it again";

// What a request is answered while another process holds the lock.
std::string open_elsewhere_message(const std::optional<LockHolder>& holder);

}  // namespace qv::platform
