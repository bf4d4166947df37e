#pragma once
// One running instance per installation, without a session bus: the first launch holds a lock
// file and listens on a Unix socket beside it; a later launch finds the lock taken, sends its
// arguments and working folder over the socket and ends.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qv::shell {

struct HandOver {
  std::vector<std::string> arguments;
  std::string working_folder;
  // The desktop's permission for the running instance to take the foreground on this launch's
  // behalf (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID), when it gave one.
  std::string activation_token;
};

// XDG_RUNTIME_DIR when it names a folder, otherwise the data folder.
std::filesystem::path instance_folder(const std::filesystem::path& data_folder);

class InstanceGuard {
 public:
  enum class Outcome {
    primary,      // this process is the running instance: lock held, socket bound
    handed_over,  // the running instance took the arguments: end with status 0
    unanswered,   // another instance holds the lock but never took them: end all the same
    unguarded,    // the lock file cannot be made: run without a guard rather than not at all
  };

  // `key` names the lock and the socket (the application identifier).
  InstanceGuard(std::filesystem::path folder, std::string key);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Becomes the running instance, or hands `hand_over` to the one that is. A running instance that
  // is starting or ending is waited for, at most `patience` in all.
  Outcome acquire(const HandOver& hand_over, std::chrono::milliseconds patience = std::chrono::seconds(10));

  // Primary only: from now on every hand-over is passed to `on_hand_over` on a listener thread.
  void listen(std::function<void(HandOver)> on_hand_over);

 private:
  bool try_lock();
  bool bind_socket();
  bool send(const HandOver& hand_over, std::chrono::milliseconds timeout);
  void stop_listening();

  std::filesystem::path folder_;
  std::string key_;
  int folder_fd_ = -1;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  bool bound_ = false;
  std::thread listener_;
};

}  // namespace qv::shell
