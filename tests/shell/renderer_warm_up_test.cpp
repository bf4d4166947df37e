// The renderer's warm-up copy: it is started when there is one to start, whoever waits for it hears
// once when it has ended, and it never outlives the wait, whether it is stopped or its owner goes.

#include <gtest/gtest.h>
#include <glib.h>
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

TEST(RendererWarmUp, StartsOnlyACopyThatCanStart) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    bool started;
  };
  const std::vector<Case> cases{
      {"nothing to warm up", {}, false},
      {"a copy that cannot start", {"/nonexistent/quorvale-schedule", "--warm-up-renderer"}, false},
      {"a copy that ends at once", {"/bin/true"}, true},
      {"a copy that fails", {"/bin/false"}, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    RendererWarmUp warm_up(each.command);
    EXPECT_EQ(warm_up.started(), each.started);
    int ended = 0;
    warm_up.when_ended([&] { ++ended; });
    // Without a copy there is nothing to wait for.
    EXPECT_EQ(ended, each.started ? 0 : 1);
    EXPECT_TRUE(spin_until([&] { return ended > 0; }));
    // Stopping one that has ended, or twice, does nothing.
    warm_up.stop();
    warm_up.stop();
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(ended, 1);
  }
}

TEST(RendererWarmUp, ACopyStillRunningEndsWhenStoppedOrWhenItsOwnerGoes) {
  const std::filesystem::path pid_file = std::filesystem::path(::testing::TempDir()) / "qv-warm-up-pid";
  for (bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "owner gone");
    std::filesystem::remove(pid_file);
    auto warm_up = std::make_unique<RendererWarmUp>(
        std::vector<std::string>{"/bin/sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 600"});
    ASSERT_TRUE(warm_up->started());
    // Whoever waited is told when a stopped copy has ended, and never once its warm-up is gone.
    bool ended = false;
    warm_up->when_ended([&] { ended = true; });
    pid_t pid = 0;
    ASSERT_TRUE(spin_until([&] { return static_cast<bool>(std::ifstream(pid_file) >> pid); }));
    if (stopped)
      warm_up->stop();
    else
      warm_up.reset();
    EXPECT_TRUE(spin_until([&] { return process_ended(pid); }));
    if (stopped) {
      EXPECT_TRUE(spin_until([&] { return ended; }));
    } else {
      for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
      EXPECT_FALSE(ended);
    }
  }
}
