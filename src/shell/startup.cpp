#include "shell/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "lib/shared_state.h"
#include "platform/data_folder.h"
#include "platform/process_memory.h"
#include "shell/app_config.h"
#include "shell/desktop_shell.h"
#include "shell/main_thread_dialogs.h"
#include "shell/rendering.h"
#include "shell/single_instance.h"
#include "shell/worker_pool.h"

namespace qv::shell {
namespace {

constexpr int kStartupFailed = 101;
constexpr size_t kStartupStack = 8 * 1024 * 1024;
// Operations run one at a time under the state lock; a few workers only keep a queue of waiting
// calls from ever blocking the main loop.
constexpr size_t kWorkers = 2;

struct ContextJob {
  const EmbeddedWebFiles* files;
  std::optional<AppConfig> config;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->config = create_generated_context(*job->files);
  } catch (...) {
    job->config.reset();
  }
  return nullptr;
}

// The configuration, built on a thread of its own with an 8 MiB stack; nullopt after the message
// and status are settled in `status`.
std::optional<AppConfig> create_context_on_startup_thread(int& status) {
  ContextJob job{&embedded_web_files(), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, kStartupStack) == 0 &&
                 pthread_create(&thread, &attributes, build_context, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    status = kStartupFailed;
    return std::nullopt;
  }
  pthread_setname_np(thread, "create-context");
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::cerr << "the generated context failed during creation\n";
    status = kStartupFailed;
  }
  return std::move(job.config);
}

constexpr std::string_view kUsage =
    "Usage: quorvale-schedule [-h | --help | --version]\n"
    "Plans the shifts of a company's staff in a desktop window. All data stay in one workspace in\n"
    "your data folder; quorvale-schedule(1) says where (FILES, ENVIRONMENT).\n"
    "\n"
    "  -h, --help  show this help and end\n"
    "  --version   show the version and end\n";

// --help and --version are answered before anything else happens: no display, no data folder. Any
// other argument goes to the hand-over, as before. The first of the two wins; nullopt for neither.
std::optional<int> answer_information_option(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage << std::flush;
      return 0;
    }
    if (argument == "--version") {
      std::cout << kPackageName << ' ' << kProgramVersion << std::endl;
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace

int run(int argc, char** argv) {
  if (std::optional<int> status = answer_information_option(argc, argv)) return *status;
  platform::keep_freed_heap();
  sqlite::count_no_allocations();
  auto data_folder = platform::app_data_folder();
  if (!data_folder) {
    std::cerr << data_folder.error() << "\n";
    return kStartupFailed;
  }
  if (auto secured = secure_data_folder(*data_folder); !secured) {
    std::cerr << "Unable to run " << kProductName << ": " << secured.error() << '\n';
    return kStartupFailed;
  }

  HandOver this_launch;
  for (int i = 1; i < argc; ++i) this_launch.arguments.emplace_back(argv[i]);
  std::error_code cwd_error;
  this_launch.working_folder = std::filesystem::current_path(cwd_error).string();
  for (const char* token_variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* token = std::getenv(token_variable); token != nullptr && *token != '\0') {
      this_launch.activation_token = token;
      break;
    }
  }
  auto guard = std::make_unique<InstanceGuard>(*data_folder);
  switch (guard->acquire(this_launch)) {
    case InstanceGuard::Outcome::handed_over:
      return 0;
    // Nobody took the hand-over: whatever holds the folder (a driver whose note of itself was
    // removed, or a window that never listens) keeps it, and this start is refused.
    case InstanceGuard::Outcome::unanswered:
    case InstanceGuard::Outcome::held_elsewhere:
      std::cerr << "Unable to run " << kProductName << ": " << platform::open_elsewhere_message(guard->holder())
                << '\n';
      return kStartupFailed;
    case InstanceGuard::Outcome::lock_unavailable:
      std::cerr << "Unable to run " << kProductName << ": " << guard->unavailable_message() << '\n';
      return kStartupFailed;
    case InstanceGuard::Outcome::primary:
    case InstanceGuard::Outcome::unreachable:
      break;
  }
  // Before any thread of ours starts: the toolkit and WebKit read what it sets.
  choose_rendering();

  // The state lives until the process ends. Held by statics, so it stays reachable after run()
  // returns (a leak checker then sees no leak).
  static auto* dialogs = new MainThreadFileDialogs(nullptr, open_native_file_dialog);
  static auto* shared = new SharedState(*data_folder, *dialogs);
  shared->guard_with(guard->lock());

  int status = 0;
  std::optional<AppConfig> config = create_context_on_startup_thread(status);
  if (!config) return status;

  WorkerPool workers(kWorkers);
  DesktopShell shell(*config, *shared, workers);
  guard->listen([](HandOver hand_over) {
    auto* pending = new HandOver(std::move(hand_over));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          focus_main_window(*static_cast<HandOver*>(data));
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<HandOver*>(data); });
  });
  std::string error;
  const bool ran = shell.run(error) == 0;
  // From here on a new launch waits for this instance to end instead of handing over to it.
  guard->stop_listening();
  // The main loop has ended: a dialog still open can never be answered now.
  dialogs->close();
  workers.stop();
  // The last operation has finished. Closed, the workspace file alone holds every change (none
  // left in its log), so a copy of that one file is whole.
  shared->close();
  // Another process may work on the data folder now.
  guard.reset();
  if (!ran) {
    std::cerr << "Unable to run " << kProductName << ": " << error << '\n';
    return kStartupFailed;
  }
  return 0;
}

}  // namespace qv::shell
