// quorvale-dispatch: the native side without a window, for tests and benchmarks.
// One JSON object per input line: {"request": <as the page sends it>, "dialog": <path or null>};
// one line per input line on output: {"ok": <value>} or {"error": "<text>"}.
// Like the desktop program it works on the data folder only while it holds the folder's instance
// lock; while another process holds it, every request is answered with the same error.

#include "db/json_args.h"
#include "lib/router.h"
#include "platform/data_folder.h"
#include "platform/instance_lock.h"

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  auto data_folder = qv::platform::app_data_folder();
  if (!data_folder) {
    std::cerr << "Windows local application data is required: \"" << data_folder.error() << "\"\n";
    return 101;
  }
  std::ios::sync_with_stdio(false);
  auto lock = qv::platform::InstanceLock::take(*data_folder, qv::platform::kDispatchProgram);
  qv::ScriptedFileDialogs dialogs;
  qv::SharedState shared(*data_folder, dialogs);
  std::string line;
  while (std::getline(std::cin, line)) {
    qv::Json answer;
    auto input = qv::parse_json(line);
    if (!input || !input->is_object()) {
      answer = {{"error", qv::kInvalidRequest}};
    } else if (lock.state() == qv::platform::InstanceLock::State::held_elsewhere && !lock.try_again()) {
      answer = {{"error", qv::platform::open_elsewhere_message(lock.holder())}};
    } else {
      auto dialog = qv::text_key(*input, "dialog");
      dialogs.set_answer(dialog ? std::optional<std::filesystem::path>(std::string(*dialog)) : std::nullopt);
      auto result = qv::dispatch_command(shared, *input);
      answer = result ? qv::Json{{"ok", *result}} : qv::Json{{"error", result.error()}};
    }
    std::cout << qv::dump_json(answer) << '\n' << std::flush;
  }
  return 0;
}
