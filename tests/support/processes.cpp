/*
 * Runs test work in forked children and drives the dispatch driver binary over a pair of pipes.
 * race_in_processes holds every child on one shared pipe until the parent closes its write end,
 * then collects each child's result pipe in creation order. DriverProcess owns the child's pid and
 * its pipe ends. send keeps unread output in buffered_ so that one read may hold several answer
 * lines. finish, end_with and end_with_output_closed each reap the child once and set pid_ to -1,
 * so a later finish from the destructor does nothing.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace qv::test {

namespace {
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or any error other than EINTR ends the loop with the rest of the text
    // unwritten.
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file arrives only after every write end is closed, which is why the parent closes
    // result[1] right after each fork.
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}
}  // namespace

std::vector<std::string> race_in_processes(int count, const std::function<std::string(int)>& work) {
  int go[2];
  if (::pipe(go) != 0) throw std::runtime_error("pipe");
  std::vector<pid_t> children;
  std::vector<int> results;
  for (int child = 0; child < count; ++child) {
    int result[2];
    if (::pipe(result) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    // The child closes its copy of go[1] so that the parent's copy is the only one keeping every
    // child waiting.
    if (pid == 0) {
      ::close(go[1]);
      ::close(result[0]);
      char ignored;
      (void)!::read(go[0], &ignored, 1);  // returns when the parent closes its end: all start together
      write_all(result[1], work(child));
      ::_exit(0);
    }
    ::close(result[1]);
    children.push_back(pid);
    results.push_back(result[0]);
  }
  ::close(go[0]);
  ::close(go[1]);
  std::vector<std::string> answers;
  // Pipes are drained one child at a time in creation order, so a later child whose answer exceeds
  // the pipe buffer stays blocked in its write until the parent reaches it.
  for (size_t i = 0; i < children.size(); ++i) {
    answers.push_back(read_to_end(results[i]));
    ::close(results[i]);
    int status = 0;
    ::waitpid(children[i], &status, 0);
  }
  return answers;
}

DriverProcess::DriverProcess(const std::filesystem::path& local_app_data) {
  int in[2];
  int out[2];
  // Close-on-exec: a driver started later must not hold this one's input open.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  // After dup2 the child closes all four original ends, leaving the pipes only on descriptors 0
  // and 1.
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("LOCALAPPDATA", local_app_data.c_str(), 1);
    // As a shell starts it: this process ignores the signal, and the driver would inherit that.
    ::signal(SIGPIPE, SIG_DFL);
    ::execl(QV_DISPATCH_BINARY, QV_DISPATCH_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_driver_ = in[1];
  from_driver_ = out[0];
  ::signal(SIGPIPE, SIG_IGN);
}

DriverProcess::~DriverProcess() { finish(); }

std::string DriverProcess::send(const std::string& line) {
  write_all(to_driver_, line + "\n");
  for (;;) {
    // Answers left over from an earlier read are returned before reading again, so a read that
    // brought several lines loses none.
    if (size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string answer = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return answer;
    }
    char buffer[65536];
    ssize_t n = ::read(from_driver_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error gives the empty answer, and any partial line stays in buffered_.
    if (n <= 0) return "";
    buffered_.append(buffer, static_cast<size_t>(n));
  }
}

std::string DriverProcess::call(const std::string& op, const std::string& payload_json) {
  // op and payload_json are pasted in unescaped, so payload_json must already be a JSON value;
  // call("ping") sends {"request":{"op":"ping","payload":{}}}.
  return send(R"({"request":{"op":")" + op + R"(","payload":)" + payload_json + "}}");
}

int DriverProcess::end_with(int signal_number) {
  if (pid_ < 0) return -1;
  ::kill(pid_, signal_number);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  ::close(to_driver_);
  ::close(from_driver_);
  // A child ended by the signal is not WIFEXITED, so SIGKILL, for one, answers -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int DriverProcess::end_with_output_closed(const std::string& line) {
  if (pid_ < 0) return -1;
  ::close(from_driver_);
  write_all(to_driver_, line + "\n");
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  ::close(to_driver_);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int DriverProcess::finish() {
  if (pid_ < 0) return -1;
  ::close(to_driver_);
  ::close(from_driver_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qv::test
