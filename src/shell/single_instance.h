#pragma once
// One running instance per data folder, without a session bus and whatever XDG_RUNTIME_DIR says:
// the first launch holds the data folder's instance lock and listens on a Unix socket beside it; a
// later launch finds the lock taken, sends its arguments and working folder over the socket and
// ends.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_lock.h"

namespace qv::shell {

struct HandOver {
  std::vector<std::string> arguments;
  std::string working_folder;
  // The desktop's permission for the running instance to take the foreground on this launch's
  // behalf (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID), when it gave one.
  std::string activation_token;
};

class InstanceGuard {
 public:
  enum class Outcome {
    primary,         // this process is the running instance: lock held, socket bound
    handed_over,     // the running instance took the arguments: end with status 0
    unanswered,      // another process holds the lock but never took them: the start is refused
    held_elsewhere,  // a process without a window (the dispatch driver) holds the data folder
    unreachable,     // lock held, but no socket for hand-overs: run, later launches wait for the lock
    lock_unavailable,  // the lock cannot be taken at all: refuse to start rather than run unguarded
  };

  explicit InstanceGuard(std::filesystem::path data_folder);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Becomes the running instance, or hands `hand_over` to the one that is. A running instance that
  // is starting or ending is waited for, at most `patience` in all.
  Outcome acquire(const HandOver& hand_over, std::chrono::milliseconds patience = std::chrono::seconds(10));

  // Primary only: from now on every hand-over is passed to `on_hand_over` on a listener thread.
  void listen(std::function<void(HandOver)> on_hand_over);

  // Ends the hand-overs (a later launch then waits for the lock) but keeps the lock, so that no
  // other process works on the data folder until this one has finished its last operation.
  void stop_listening();

  // The lock itself, which primary and unreachable hold.
  const platform::InstanceLock& lock() const { return lock_; }
  // held_elsewhere: who holds the lock, as it says.
  std::optional<platform::LockHolder> holder() const { return lock_.holder(); }
  // lock_unavailable: why.
  std::string unavailable_message() const { return lock_.unavailable_message(); }

 private:
  bool bind_socket();
  bool send(const HandOver& hand_over, std::chrono::milliseconds timeout);

  std::filesystem::path folder_;
  platform::InstanceLock lock_;
  bool lock_tried_ = false;
  int folder_fd_ = -1;
  int listen_fd_ = -1;
  bool bound_ = false;
  std::thread listener_;
};

}  // namespace qv::shell
