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

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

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
}  // namespace

int main() {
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
  std::string line;
  while (std::getline(std::cin, line)) {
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
  }
  return 0;
}
