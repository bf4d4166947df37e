#pragma once
// The dispatch driver as a child process, spoken to one line at a time, so a test can stop it at a
// chosen point and start it again on the same data folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace qv::test {

class CrashableDriver {
 public:
  // `crash_at` names the point where the driver kills itself (QV_CRASH_AT); empty for none.
  // `environment` is set in the driver besides (an empty value unsets the name).
  CrashableDriver(const std::filesystem::path& local_app_data, const std::string& crash_at,
                  const std::map<std::string, std::string>& environment = {}) {
    ::signal(SIGPIPE, SIG_IGN);  // writing to a driver that died must not end the test
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], STDIN_FILENO);
      ::dup2(from_child[1], STDOUT_FILENO);
      ::setenv("LOCALAPPDATA", local_app_data.c_str(), 1);
      if (crash_at.empty()) {
        ::unsetenv("QV_CRASH_AT");
      } else {
        ::setenv("QV_CRASH_AT", crash_at.c_str(), 1);
      }
      for (const auto& [name, value] : environment) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      ::execl(QV_DISPATCH_BINARY, QV_DISPATCH_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = ::fdopen(from_child[0], "r");
  }

  ~CrashableDriver() { wait(); }
  CrashableDriver(const CrashableDriver&) = delete;
  CrashableDriver& operator=(const CrashableDriver&) = delete;

  // Hands the driver one request line without waiting for its answer.
  bool post(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // The answer line, or nullopt when the driver ended before answering.
  std::optional<std::string> send(const std::string& line) {
    if (!post(line)) return std::nullopt;
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length = ::getline(&buffer, &capacity, output_);
    std::optional<std::string> answer;
    if (length > 0) answer.emplace(buffer, static_cast<size_t>(length) - 1);
    std::free(buffer);
    return answer;
  }

  // Ends the driver at once, as a power cut would.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

  // Closes the driver's input and waits for it; the wait status.
  int wait() {
    if (input_ >= 0) ::close(std::exchange(input_, -1));
    if (output_ != nullptr) std::fclose(std::exchange(output_, nullptr));
    if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), &status_, 0);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
  int status_ = 0;
};

}  // namespace qv::test
