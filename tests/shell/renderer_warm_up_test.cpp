// The renderer's warm-up as the window waits for it: the window is shown exactly once, when the
// copy ends, when the bound passes or when told to stop waiting, and no copy outlives the wait.

#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/renderer_warm_up.h"

using namespace qv::shell;

namespace {

// Turns the default main loop until `ready` holds, for at most a generous while (then the test fails
// instead of hanging).
template <typename Ready>
bool spin_until(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// True once the process is gone or is a zombie left to be collected.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  return !(stat >> pid_field >> name >> state) || state == "Z" || state == "X";
}

}  // namespace

class WarmUpCommand : public ::testing::Test {
 protected:
  std::filesystem::path pid_file = std::filesystem::path(::testing::TempDir()) / "qv-warm-up-pid";
  void SetUp() override { std::filesystem::remove(pid_file); }
  // A copy that never ends on its own and notes its process id.
  std::vector<std::string> endless() const {
    return {"/bin/sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 600"};
  }
  pid_t endless_pid() const {
    pid_t pid = 0;
    EXPECT_TRUE(spin_until([&] { return static_cast<bool>(std::ifstream(pid_file) >> pid); }));
    return pid;
  }
};

TEST_F(WarmUpCommand, TheWindowIsShownOnceWhenTheCopyEndsOrCannotStart) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    bool at_once;
  };
  const std::vector<Case> cases{
      {"nothing to warm up", {}, true},
      {"a copy that cannot start", {"/nonexistent/quorvale-schedule", "--warm-up-renderer"}, true},
      {"a copy that ends", {"/bin/true"}, false},
      {"a copy that fails", {"/bin/false"}, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    RendererWarmUp warm_up(each.command);
    int shown = 0;
    warm_up.when_done(600000, [&] { ++shown; });
    EXPECT_EQ(shown, each.at_once ? 1 : 0);
    EXPECT_TRUE(spin_until([&] { return shown > 0; }));
    warm_up.finish();
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(shown, 1);
  }
}

TEST_F(WarmUpCommand, ACopyStillRunningIsEndedWhenTheWaitEnds) {
  enum class End { bound, finish, destroyed };
  for (End end : {End::bound, End::finish, End::destroyed}) {
    SCOPED_TRACE(static_cast<int>(end));
    std::filesystem::remove(pid_file);
    int shown = 0;
    auto warm_up = std::make_unique<RendererWarmUp>(endless());
    warm_up->when_done(end == End::bound ? 50 : 600000, [&] { ++shown; });
    const pid_t pid = endless_pid();
    ASSERT_GT(pid, 0);
    if (end == End::finish) warm_up->finish();
    if (end == End::destroyed) warm_up.reset();
    EXPECT_TRUE(spin_until([&] { return process_ended(pid); }));
    EXPECT_EQ(shown, end == End::destroyed ? 0 : 1);
    if (warm_up) warm_up->finish();
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(shown, end == End::destroyed ? 0 : 1);
  }
}
