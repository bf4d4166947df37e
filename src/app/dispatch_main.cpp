// quorvale-dispatch: the native side without a window, for tests and benchmarks.
// One JSON object per input line: {"request": <as the page sends it>, "dialog": <path or null>};
// one line per input line on output: {"ok": <value>} or {"error": "<text>"}.
// Like the desktop program it works on the data folder only while it holds the folder's instance
// lock; while another process holds it (or, once the folder was moved away, may hold the folder
// now at its path), every request is answered with the same error.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "lib/router.h"
#include "lib/shared_state.h"
#include "platform/crash_points.h"
#include "platform/data_folder.h"
#include "platform/instance_lock.h"
#include "platform/process_memory.h"

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

namespace {
// Crash tests name a point of a backup or a restore in QV_CRASH_AT ("name", or "name@N" for its
// N-th pass); the driver then dies there as abruptly as a power cut leaves it. Unset, no hook is
// installed and the points cost nothing.
//
// The point "statement" is the start of any SQL statement on any connection, counted from the
// request on input line QV_CRASH_FROM_LINE (default 1): "statement@N" dies as the N-th of them
// starts, so a test can stop an operation between any two of its statements.
std::string crash_at;
long crash_countdown = 1;
long input_line = 0;
long counting_from_line = 1;

void crash_here(std::string_view point) {
  if (point == crash_at && --crash_countdown == 0) ::kill(::getpid(), SIGKILL);
}

int statement_started(unsigned, void*, void*, void*) {
  if (input_line >= counting_from_line) qv::platform::crash_point("statement");
  return 0;
}

int watch_statements(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, statement_started, nullptr);
  return SQLITE_OK;
}

void install_crash_hook() {
  const char* wanted = std::getenv("QV_CRASH_AT");
  if (wanted == nullptr || *wanted == '\0') return;
  crash_at = wanted;
  if (auto at = crash_at.find('@'); at != std::string::npos) {
    crash_countdown = std::strtol(crash_at.c_str() + at + 1, nullptr, 10);
    crash_at.resize(at);
  }
  qv::platform::set_crash_hook(crash_here);
  if (crash_at == "statement") {
    if (const char* from = std::getenv("QV_CRASH_FROM_LINE")) counting_from_line = std::strtol(from, nullptr, 10);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch_statements));
  }
}
// The input's lines, one at a time, until the input ends or the driver is asked to end (SIGTERM,
// SIGINT, SIGHUP). Those signals are taken as input rather than left to end the process where it
// stands: the request under way finishes, and the end is the same orderly one as at the end of the
// input, which closes the workspace (no log left beside it), removes a staged restore copy, and
// then gives up the data folder.
class InputLines {
 public:
  InputLines() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal_number);
    // Blocked before any thread starts, so that every thread leaves them to the descriptor.
    if (::sigprocmask(SIG_BLOCK, &ending, nullptr) == 0) signals_ = ::signalfd(-1, &ending, SFD_CLOEXEC);
  }
  ~InputLines() {
    if (signals_ >= 0) ::close(signals_);
  }
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line without its line feed; nullopt at the end. A last line without a line feed counts.
  std::optional<std::string> next() {
    // Lines already read wait: the signal came after them, but the driver is to end now.
    if (signalled()) return std::nullopt;
    for (;;) {
      // Only what came since the last look is searched: a long line arrives in many reads.
      if (size_t end = buffered_.find('\n', searched_); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        searched_ = 0;
        return line;
      }
      searched_ = buffered_.size();
      if (ended_) return last_line();
      if (!fill()) ended_ = true;
    }
  }

 private:
  std::optional<std::string> last_line() {
    searched_ = 0;
    if (buffered_.empty()) return std::nullopt;
    return std::exchange(buffered_, std::string());
  }

  // Whether an ending signal has come.
  bool signalled() const {
    if (signals_ < 0) return false;
    pollfd watched{signals_, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
  }

  // Reads what the input holds; false once it has ended, failed, or an ending signal came.
  bool fill() {
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_, POLLIN, 0}};
    const nfds_t count = signals_ >= 0 ? 2 : 1;
    if (::poll(watched, count, -1) < 0) return errno == EINTR;
    if (count == 2 && (watched[1].revents & POLLIN) != 0) {
      buffered_.clear();  // a line cut off by the signal is no request
      searched_ = 0;
      return false;
    }
    char chunk[65536];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    buffered_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int signals_ = -1;
  std::string buffered_;
  size_t searched_ = 0;
  bool ended_ = false;
};
}  // namespace

int main() {
  // First of all, so that a signal that comes at once ends the driver in order too.
  InputLines input_lines;
  // A reader that closed the output makes the next answer's write fail, which ends the driver in
  // order, instead of the signal ending it where it stands.
  ::signal(SIGPIPE, SIG_IGN);
  qv::platform::keep_freed_heap();
  qv::sqlite::count_no_allocations();
  auto data_folder = qv::platform::app_data_folder();
  if (!data_folder) {
    std::cerr << data_folder.error() << "\n";
    return 101;
  }
  if (auto secured = qv::secure_data_folder(*data_folder); !secured) {
    std::cerr << secured.error() << "\n";
    return 101;
  }
  std::ios::sync_with_stdio(false);
  auto lock = qv::platform::InstanceLock::take(*data_folder, qv::platform::kDispatchProgram);
  install_crash_hook();
  qv::ScriptedFileDialogs dialogs;
  qv::SharedState shared(*data_folder, dialogs);
  shared.guard_with(lock);
  while (std::optional<std::string> next_line = input_lines.next()) {
    const std::string& line = *next_line;
    ++input_line;
    auto error = [](const std::string& text) { return qv::dump_json(qv::Json{{"error", text}}); };
    std::string answer;
    auto input = qv::parse_json(line);
    if (!input || !input->is_object()) {
      answer = error(qv::kInvalidRequest);
    } else if (lock.state() == qv::platform::InstanceLock::State::unavailable) {
      // Working unguarded could let a second process write the same workspace.
      answer = error(lock.unavailable_message());
    } else if (lock.state() == qv::platform::InstanceLock::State::held_elsewhere && !lock.try_again()) {
      answer = error(qv::platform::open_elsewhere_message(lock.holder()));
    } else {
      auto dialog = qv::text_key(*input, "dialog");
      dialogs.set_answer(dialog ? std::optional<std::filesystem::path>(std::string(*dialog)) : std::nullopt);
      // {"ok": ...} written around the answer's own text, not built as a second tree around a copy.
      answer = "{\"ok\":";
      auto result = qv::dispatch_command_text(shared, *input, answer);
      if (result) {
        answer += '}';
      } else {
        answer = error(result.error());
      }
    }
    std::cout << answer << '\n' << std::flush;
    if (!std::cout) break;  // nobody reads the answers any more
  }
  shared.close();
  return 0;
}
