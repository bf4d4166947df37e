// The single-instance guard: lock, hand-over of arguments and working folder, and recovery after
// an instance that ended (or crashed and left its socket file behind).

#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using qv::shell::HandOver;
using qv::shell::InstanceGuard;

namespace {

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("qv-guard-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<HandOver> received;

  void put(HandOver hand_over) {
    std::lock_guard lock(mutex);
    received = std::move(hand_over);
    arrived.notify_all();
  }
  std::optional<HandOver> wait() {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(5), [&] { return received.has_value(); });
    return received;
  }
};

TEST_F(GuardTest, SecondLaunchHandsItsArgumentsAndFolderToTheFirst) {
  InstanceGuard first(folder_);
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  Inbox inbox;
  first.listen([&](HandOver hand_over) { inbox.put(std::move(hand_over)); });

  InstanceGuard second(folder_);
  HandOver launch{{"--week", "2024-06-03", "ünïcode"}, "/some/where", "token-123"};
  EXPECT_EQ(second.acquire(launch), InstanceGuard::Outcome::handed_over);
  auto received = inbox.wait();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->arguments, launch.arguments);
  EXPECT_EQ(received->working_folder, "/some/where");
  EXPECT_EQ(received->activation_token, "token-123");
}

TEST_F(GuardTest, AnotherDataFolderIsAnotherInstance) {
  fs::create_directories(folder_ / "one");
  InstanceGuard first(folder_ / "one");
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  InstanceGuard other(folder_ / "two");
  EXPECT_EQ(other.acquire({}), InstanceGuard::Outcome::primary);
}

TEST_F(GuardTest, NextLaunchAfterTheFirstEndedRunsItself) {
  {
    InstanceGuard first(folder_);
    ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  }
  // A crashed instance leaves its socket file; the lock went with the process.
  std::ofstream(folder_ / "instance.sock") << "stale";
  InstanceGuard next(folder_);
  ASSERT_EQ(next.acquire({}), InstanceGuard::Outcome::primary);
  Inbox inbox;
  next.listen([&](HandOver hand_over) { inbox.put(std::move(hand_over)); });
  InstanceGuard later(folder_);
  EXPECT_EQ(later.acquire({{"x"}, "/", ""}), InstanceGuard::Outcome::handed_over);
  EXPECT_TRUE(inbox.wait().has_value());
}

TEST_F(GuardTest, HoldingTheLockWithoutListeningLeavesTheLaunchUnanswered) {
  InstanceGuard first(folder_);
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  // Connections queue but nobody reads them.
  InstanceGuard second(folder_);
  EXPECT_NE(second.acquire({}, std::chrono::milliseconds(200)), InstanceGuard::Outcome::primary);
}

TEST_F(GuardTest, WorksInAFolderDeeperThanASocketAddressHolds) {
  fs::path deep = folder_;
  while (deep.string().size() < 150) deep /= "a-rather-long-folder-name";
  fs::create_directories(deep);
  InstanceGuard first(deep);
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  Inbox inbox;
  first.listen([&](HandOver hand_over) { inbox.put(std::move(hand_over)); });
  InstanceGuard second(deep);
  EXPECT_EQ(second.acquire({{"deep"}, "/", ""}), InstanceGuard::Outcome::handed_over);
  EXPECT_TRUE(inbox.wait().has_value());
}

// A launch over ssh, sudo or cron has another runtime folder or none; it is the same data folder.
TEST_F(GuardTest, TheRuntimeFolderPlaysNoPart) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_value = saved != nullptr ? saved : "";
  fs::create_directories(folder_ / "runtime-1");
  setenv("XDG_RUNTIME_DIR", (folder_ / "runtime-1").c_str(), 1);
  InstanceGuard first(folder_ / "data");
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  Inbox inbox;
  first.listen([&](HandOver hand_over) { inbox.put(std::move(hand_over)); });
  unsetenv("XDG_RUNTIME_DIR");
  InstanceGuard second(folder_ / "data");
  EXPECT_EQ(second.acquire({{"again"}, "/", ""}), InstanceGuard::Outcome::handed_over);
  EXPECT_TRUE(inbox.wait().has_value());
  EXPECT_TRUE(fs::is_empty(folder_ / "runtime-1"));
  if (saved != nullptr) setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
}

// The dispatch driver holds the data folder: a launch is told so at once instead of waiting for a
// hand-over that never comes.
TEST_F(GuardTest, ADriverHoldingTheDataFolderIsNamedAtOnce) {
  auto driver = qv::platform::InstanceLock::take(folder_, qv::platform::kDispatchProgram);
  ASSERT_TRUE(driver.held());
  InstanceGuard launch(folder_);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(launch.acquire({}, std::chrono::seconds(10)), InstanceGuard::Outcome::held_elsewhere);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  auto holder = launch.holder();
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->program, "quorvale-dispatch");
  EXPECT_EQ(holder->pid, getpid());
}

// A lock that cannot be taken refuses the start instead of letting it run unguarded; a link in the
// lock file's place is never followed (the file it points to was truncated and written).
TEST_F(GuardTest, ALockThatCannotBeTakenRefusesTheStart) {
  const fs::path lock = folder_ / "instance.lock";
  const fs::path target = folder_ / "someone-elses-file";
  std::ofstream(target) << "kept";
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder", [&] { fs::create_directory(lock); }, "is a folder"},
      {"a link", [&] { fs::create_symlink(target, lock); }, "is a symbolic link"},
      {"a link to nowhere", [&] { fs::create_symlink(folder_ / "missing", lock); }, "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(lock);
    c.plant();
    InstanceGuard launch(folder_);
    EXPECT_EQ(launch.acquire({}), InstanceGuard::Outcome::lock_unavailable);
    EXPECT_EQ(launch.unavailable_message(),
              "Cannot guard the data folder against a second process: " + lock.string() + " " + c.reason);
  }
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

// A lock file removed while held lets no second process in: the data folder itself stays locked.
// Once the holder ends, exactly one of those that waited takes the lock, also the one that opened
// the removed file (it opens the new one afresh).
TEST_F(GuardTest, ALockFileRemovedWhileHeldLetsNoSecondProcessIn) {
  auto first = std::make_unique<qv::platform::InstanceLock>(
      qv::platform::InstanceLock::take(folder_, qv::platform::kDispatchProgram));
  ASSERT_TRUE(first->held());
  auto waiting = qv::platform::InstanceLock::take(folder_, qv::platform::kDispatchProgram);
  ASSERT_EQ(waiting.state(), qv::platform::InstanceLock::State::held_elsewhere);
  fs::remove(folder_ / "instance.lock");
  auto later = qv::platform::InstanceLock::take(folder_, qv::platform::kDispatchProgram);
  EXPECT_EQ(later.state(), qv::platform::InstanceLock::State::held_elsewhere);
  EXPECT_TRUE(first->still_holds());
  first.reset();
  EXPECT_TRUE(waiting.try_again());
  EXPECT_FALSE(later.try_again());
  EXPECT_EQ(later.state(), qv::platform::InstanceLock::State::held_elsewhere);
}

// The lock outlives the hand-overs: after stop_listening a launch finds nobody to hand over to
// and waits, and it runs itself once the instance has let go.
TEST_F(GuardTest, AnEndingInstanceKeepsTheDataFolderUntilItLetsGo) {
  auto first = std::make_unique<InstanceGuard>(folder_);
  ASSERT_EQ(first->acquire({}), InstanceGuard::Outcome::primary);
  first->listen([](HandOver) {});
  first->stop_listening();
  EXPECT_EQ(InstanceGuard(folder_).acquire({}, std::chrono::milliseconds(200)), InstanceGuard::Outcome::unanswered);
  std::thread ending([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first.reset();
  });
  InstanceGuard next(folder_);
  EXPECT_EQ(next.acquire({}, std::chrono::seconds(5)), InstanceGuard::Outcome::primary);
  ending.join();
}

}  // namespace
