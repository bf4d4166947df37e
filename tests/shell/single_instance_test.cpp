// The single-instance guard: lock, hand-over of arguments and working folder, and recovery after
// an instance that ended (or crashed and left its socket file behind).

#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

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

}  // namespace

TEST_F(GuardTest, SecondLaunchHandsItsArgumentsAndFolderToTheFirst) {
  InstanceGuard first(folder_, "com.example.Test");
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  Inbox inbox;
  first.listen([&](HandOver hand_over) { inbox.put(std::move(hand_over)); });

  InstanceGuard second(folder_, "com.example.Test");
  HandOver launch{{"--week", "2024-06-03", "ünïcode"}, "/some/where", "token-123"};
  EXPECT_EQ(second.acquire(launch), InstanceGuard::Outcome::handed_over);
  auto received = inbox.wait();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->arguments, launch.arguments);
  EXPECT_EQ(received->working_folder, "/some/where");
  EXPECT_EQ(received->activation_token, "token-123");
}

TEST_F(GuardTest, AnotherKeyIsAnotherInstance) {
  InstanceGuard first(folder_, "com.example.One");
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  InstanceGuard other(folder_, "com.example.Two");
  EXPECT_EQ(other.acquire({}), InstanceGuard::Outcome::primary);
}

TEST_F(GuardTest, NextLaunchAfterTheFirstEndedRunsItself) {
  {
    InstanceGuard first(folder_, "com.example.Test");
    ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  }
  // A crashed instance leaves its socket file; the lock went with the process.
  std::ofstream(folder_ / "com.example.Test.sock") << "stale";
  InstanceGuard next(folder_, "com.example.Test");
  ASSERT_EQ(next.acquire({}), InstanceGuard::Outcome::primary);
  Inbox inbox;
  next.listen([&](HandOver hand_over) { inbox.put(std::move(hand_over)); });
  InstanceGuard later(folder_, "com.example.Test");
  EXPECT_EQ(later.acquire({{"x"}, "/", ""}), InstanceGuard::Outcome::handed_over);
  EXPECT_TRUE(inbox.wait().has_value());
}

TEST_F(GuardTest, HoldingTheLockWithoutListeningLeavesTheLaunchUnanswered) {
  InstanceGuard first(folder_, "com.example.Test");
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  // Connections queue but nobody reads them.
  InstanceGuard second(folder_, "com.example.Test");
  EXPECT_NE(second.acquire({}, std::chrono::milliseconds(200)), InstanceGuard::Outcome::primary);
}

TEST_F(GuardTest, WorksInAFolderDeeperThanASocketAddressHolds) {
  fs::path deep = folder_;
  while (deep.string().size() < 150) deep /= "a-rather-long-folder-name";
  fs::create_directories(deep);
  InstanceGuard first(deep, "com.example.Test");
  ASSERT_EQ(first.acquire({}), InstanceGuard::Outcome::primary);
  Inbox inbox;
  first.listen([&](HandOver hand_over) { inbox.put(std::move(hand_over)); });
  InstanceGuard second(deep, "com.example.Test");
  EXPECT_EQ(second.acquire({{"deep"}, "/", ""}), InstanceGuard::Outcome::handed_over);
  EXPECT_TRUE(inbox.wait().has_value());
}

TEST_F(GuardTest, KeysUnderTheRuntimeFolderElseTheDataFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_value = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  EXPECT_EQ(qv::shell::instance_folder("/data"), folder_);
  setenv("XDG_RUNTIME_DIR", (folder_ / "missing").c_str(), 1);
  EXPECT_EQ(qv::shell::instance_folder("/data"), fs::path("/data"));
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(qv::shell::instance_folder("/data"), fs::path("/data"));
  if (saved != nullptr) setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
}
