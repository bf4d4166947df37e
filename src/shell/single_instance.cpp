/*
 * Keeps one window program running per data folder. The first launch takes the instance lock,
 * binds a Unix socket beside it, and runs an accept loop on its own thread. A later launch that
 * finds the lock held by the window program sends its arguments, working folder and activation
 * token there as one JSON object, then waits for "ok". acquire keeps trying, every 25 ms, until
 * its patience runs out. stop_listening shuts the socket down to end the accept loop, joins the
 * thread, and removes the socket file.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/data_folder.h"

namespace qv::shell {
namespace {

// A cap of 1 MiB on what the listener reads from one launch.
constexpr size_t kMaxMessage = 1 << 20;
// Beside the instance lock in the data folder.
constexpr std::string_view kSocketName = "instance.sock";
// The sender reads at most 16 bytes and needs the whole reply to equal this.
constexpr const char* kAcknowledge = "ok\n";

// The timeout is split into seconds and microseconds: for example, 1500 ms gives tv_sec 1 and
// tv_usec 500000. It covers both receiving and sending.
void set_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // With MSG_NOSIGNAL, a peer that has gone away makes send fail instead of raising SIGPIPE. A
    // return of 0 also counts as failure.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until end of stream, an error or a timeout, or until `limit` is reached. Since the size is
// checked before each recv, the result can exceed `limit` by less than one buffer.
std::string read_all(int fd, size_t limit) {
  std::string data;
  char buffer[4096];
  while (data.size() < limit) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace

InstanceGuard::InstanceGuard(std::filesystem::path data_folder) : folder_(std::move(data_folder)) {}

InstanceGuard::~InstanceGuard() {
  stop_listening();
  if (folder_fd_ >= 0) close(folder_fd_);
}

// A data folder deeper than the 107 characters a socket address holds is named through the
// folder's descriptor instead.
static sockaddr_un socket_address(const std::filesystem::path& folder, int folder_fd, const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder / name).string();
  // The copy keeps the final byte zero, and the address was zero-filled before.
  if (path.size() >= sizeof address.sun_path) path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + name;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

bool InstanceGuard::bind_socket() {
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  const std::string name(kSocketName);
  // Holding the lock means any socket file left there belongs to an instance that has ended.
  unlinkat(folder_fd_, name.c_str(), 0);
  sockaddr_un address = socket_address(folder_, folder_fd_, name);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 16) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  bound_ = true;
  return true;
}

bool InstanceGuard::send(const HandOver& hand_over, std::chrono::milliseconds timeout) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A deadline already passed gives a `left` of zero or below. A zero timeval would mean waiting
  // without limit, so at least 10 ms is used instead.
  set_timeouts(fd, std::max(timeout, std::chrono::milliseconds(10)));
  sockaddr_un address = socket_address(folder_, folder_fd_, std::string(kSocketName));
  bool delivered = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    nlohmann::json message{{"activationToken", hand_over.activation_token},
                           {"arguments", hand_over.arguments},
                           {"workingFolder", hand_over.working_folder}};
    // The replace handler turns invalid UTF-8 in the arguments into replacement characters instead
    // of throwing.
    if (write_all(fd, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
      // Closing the writing side gives the listener's read_all its end of stream.
      shutdown(fd, SHUT_WR);
      delivered = read_all(fd, 16) == kAcknowledge;
    }
  }
  close(fd);
  return delivered;
}

InstanceGuard::Outcome InstanceGuard::acquire(const HandOver& hand_over, std::chrono::milliseconds patience) {
  if (folder_fd_ < 0) {
    platform::create_private_folders(folder_);
    // The folder's descriptor is kept so socket_address and unlinkat can reach the folder by
    // descriptor when its path is too long for a socket address.
    folder_fd_ = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
      // The lock file then cannot be made either; taking it tells why.
      lock_ = platform::InstanceLock::take(folder_, platform::kWindowProgram);
      return Outcome::lock_unavailable;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (!lock_tried_) {
      lock_ = platform::InstanceLock::take(folder_, platform::kWindowProgram);
      lock_tried_ = true;
    } else {
      lock_.try_again();
    }
    // When binding fails, the lock is still held, and the outcome is unreachable.
    if (lock_.held()) return bind_socket() ? Outcome::primary : Outcome::unreachable;
    if (lock_.state() == platform::InstanceLock::State::unavailable) return Outcome::lock_unavailable;
    // A process that never listens gets no hand-over; there is nothing to wait for.
    if (auto holder = lock_.holder(); holder && holder->program != platform::kWindowProgram) {
      return Outcome::held_elsewhere;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (send(hand_over, left)) return Outcome::handed_over;
    // The running instance is between taking the lock and listening, or is ending.
    if (std::chrono::steady_clock::now() >= deadline) return Outcome::unanswered;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

void InstanceGuard::listen(std::function<void(HandOver)> on_hand_over) {
  if (listen_fd_ < 0 || listener_.joinable()) return;
  listener_ = std::thread([this, on_hand_over = std::move(on_hand_over)] {
    for (;;) {
      int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the socket was shut down: the instance is ending
      }
      // A launch that stalls mid-message must not hold up the next one for long.
      set_timeouts(client, std::chrono::seconds(2));
      std::string text = read_all(client, kMaxMessage);
      HandOver hand_over;
      // With exceptions off, malformed text parses to a value that is not an object. Such a launch
      // gets no "ok" and no callback, so its sender tries again until its deadline. Fields of the
      // wrong type are skipped.
      auto message = nlohmann::json::parse(text, nullptr, false);
      bool readable = message.is_object();
      if (readable) {
        if (auto it = message.find("arguments"); it != message.end() && it->is_array()) {
          for (const auto& argument : *it) {
            if (argument.is_string()) hand_over.arguments.push_back(argument.get<std::string>());
          }
        }
        if (auto it = message.find("workingFolder"); it != message.end() && it->is_string()) {
          hand_over.working_folder = it->get<std::string>();
        }
        if (auto it = message.find("activationToken"); it != message.end() && it->is_string()) {
          hand_over.activation_token = it->get<std::string>();
        }
        // The reply goes out before on_hand_over runs on this thread, so the sender is not held up
        // by the callback.
        write_all(client, kAcknowledge);
      }
      close(client);
      if (readable) on_hand_over(std::move(hand_over));
    }
  });
}

void InstanceGuard::stop_listening() {
  // Shutting the socket down makes the blocked accept4 fail, so the loop returns and join does not
  // wait forever.
  if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
  if (listener_.joinable()) listener_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
  // The socket file is removed only by the instance that bound it.
  if (bound_) unlinkat(folder_fd_, std::string(kSocketName).c_str(), 0);
  bound_ = false;
}

}  // namespace qv::shell
