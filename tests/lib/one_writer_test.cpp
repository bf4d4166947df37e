// One data folder, several processes: the profile is chosen once, one process works on the folder
// at a time, and every acknowledged change is there after a restart.

#include "lib/shared_state.h"
#include "platform/instance_lock.h"
#include "support/processes.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::names_in;

std::string employee_payload(const std::string& name) {
  return R"({"name":")" + name + R"(","roles":[],"active":true})";
}

TEST(ProfileId, ProcessesStartingTogetherChooseOne) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    test::TempFolder folder;
    const fs::path data = folder.path() / "Quorvale/Schedule";
    // A choice that was killed before it took its name leaves its pending file.
    fs::create_directories(data);
    std::ofstream(data / "6e1c7f0a-2b3d-4c5e-8f90-a1b2c3d4e5f6.pending") << "local-lost\n";
    // Each chooses once it holds the folder, as the program and the driver do before any operation.
    auto ids = test::race_in_processes(3, [&](int) {
      auto lock = platform::InstanceLock::take(data, "test");
      while (!lock.held()) {
        if (lock.state() == platform::InstanceLock::State::unavailable) return "error: " + lock.unavailable_message();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.try_again();
      }
      AppState state;
      state.data_folder = data;
      auto id = local_profile_id(state);
      return id ? *id : "error: " + id.error();
    });
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u) << ids[0] << " " << ids[1] << " " << ids[2];
    EXPECT_EQ(ids[0].rfind("local-", 0), 0u) << ids[0];
    EXPECT_EQ(names_in(data), (std::set<std::string>{"instance.lock", "profile-id"}));
  }
}

// The issue this guards against: two drivers started at once on an empty folder worked in two
// workspaces, or ran the schema scripts over each other, and acknowledged saves went missing.
TEST(InstanceLock, TwoDriversOnOneFolderWorkOneAfterTheOther) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    test::TempFolder folder;
    const fs::path data = folder.path() / "Quorvale/Schedule";
    std::set<std::string> acknowledged;
    {
      test::DriverProcess first(folder.path());
      test::DriverProcess second(folder.path());
      std::string answers[2] = {first.call("employee_save", employee_payload("First")),
                                second.call("employee_save", employee_payload("Second"))};
      int working = 0;
      for (int i = 0; i < 2; ++i) {
        auto answer = parse_json(answers[i]);
        ASSERT_TRUE(answer.has_value()) << answers[i];
        if (answer->contains("ok")) {
          ++working;
          acknowledged.insert(answer->at("ok").at("name").get<std::string>());
        } else {
          // The driver that lost names the one that holds the folder.
          EXPECT_EQ(answer->at("error").get<std::string>().rfind(
                        "Workspace is open in another process (quorvale-dispatch, process ", 0),
                    0u)
              << answers[i];
        }
      }
      EXPECT_EQ(working, 1);
      // Once the holder has ended, the other one works on.
      test::DriverProcess& loser = acknowledged.contains("First") ? second : first;
      test::DriverProcess& winner = acknowledged.contains("First") ? first : second;
      EXPECT_EQ(winner.finish(), 0);
      auto later = parse_json(loser.call("employee_save", employee_payload("Later")));
      ASSERT_TRUE(later && later->contains("ok")) << later->dump();
      acknowledged.insert("Later");
    }
    test::DriverProcess restarted(folder.path());
    auto loaded = parse_json(restarted.call("load"));
    ASSERT_TRUE(loaded && loaded->contains("ok"));
    std::set<std::string> names;
    for (const auto& employee : loaded->at("ok").at("employees")) names.insert(employee.at("name").get<std::string>());
    EXPECT_EQ(names, acknowledged);
    EXPECT_EQ(names_in(data / "profiles").size(), 1u);
  }
}

// Whatever is removed or moved while a process holds the data folder, two processes never both
// write: a removed lock file frees nothing (the folder itself is locked), and a data folder moved
// away, once another process works in the one made at its path, stops the holder, whose paths now
// lead there.
TEST(InstanceLock, NothingRemovedOrMovedLetsTwoProcessesWrite) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& data)> change;
    bool holder_works;
  };
  const Case cases[] = {
      {"lock file removed", [](const fs::path& data) { fs::remove(data / "instance.lock"); }, true},
      {"lock file removed, profiles folder moved",
       [](const fs::path& data) {
         fs::remove(data / "instance.lock");
         fs::rename(data / "profiles", data / "moved");
       },
       true},
      {"data folder moved away", [](const fs::path& data) { fs::rename(data, data.parent_path() / "Moved"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    test::DriverProcess holder(folder.path());
    ASSERT_NE(holder.call("employee_save", employee_payload("Before")).find("\"ok\""), std::string::npos);
    c.change(folder.path() / "Quorvale/Schedule");
    test::DriverProcess second(folder.path());
    const std::string answers[] = {second.call("employee_save", employee_payload("Second")),
                                   holder.call("employee_save", employee_payload("Holder"))};
    int working = 0;
    for (const std::string& text : answers) {
      auto answer = parse_json(text);
      ASSERT_TRUE(answer.has_value()) << text;
      if (answer->contains("ok")) {
        ++working;
      } else {
        EXPECT_EQ(answer->at("error").get<std::string>().rfind("Workspace is open in another process", 0), 0u) << text;
      }
    }
    EXPECT_EQ(working, 1) << answers[0] << " " << answers[1];
    EXPECT_EQ(answers[1].starts_with("{\"ok\""), c.holder_works) << answers[1];
  }
}

// With no other process working at the data folder's path, the holder says what happened to its
// folder instead of naming a process that does not exist.
TEST(InstanceLock, AMovedOrRemovedDataFolderIsSaidSo) {
  const std::pair<const char*, std::function<void(const fs::path& home, const fs::path& data)>> cases[] = {
      {"moved away", [](const fs::path&, const fs::path& data) { fs::rename(data, data.parent_path() / "Moved"); }},
      {"removed", [](const fs::path&, const fs::path& data) { fs::remove_all(data); }},
      {"moved away, and a new one used by a process that has ended",
       [](const fs::path& home, const fs::path& data) {
         fs::rename(data, data.parent_path() / "Moved");
         test::DriverProcess later(home);
         EXPECT_NE(later.call("load").find("\"ok\""), std::string::npos);
         EXPECT_EQ(later.finish(), 0);
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    test::TempFolder folder;
    test::DriverProcess holder(folder.path());
    ASSERT_NE(holder.call("employee_save", employee_payload("Before")).find("\"ok\""), std::string::npos);
    change(folder.path(), folder.path() / "Quorvale/Schedule");
    EXPECT_EQ(holder.call("load"), std::string(R"({"error":")") + platform::kDataFolderMoved + "\"}");
  }
}

// An orderly end closes the workspace, so that its file alone holds every change, also after
// another process was refused meanwhile, and removes the copy a restore preview staged.
TEST(InstanceLock, EveryOrderlyEndOfTheDriverClosesTheWorkspace) {
  using End = std::function<int(test::DriverProcess&)>;
  const std::pair<const char*, End> ends[] = {
      {"end of input", [](test::DriverProcess& driver) { return driver.finish(); }},
      {"SIGTERM", [](test::DriverProcess& driver) { return driver.end_with(SIGTERM); }},
      {"SIGINT", [](test::DriverProcess& driver) { return driver.end_with(SIGINT); }},
      {"SIGHUP", [](test::DriverProcess& driver) { return driver.end_with(SIGHUP); }},
      // The reader went away: the next answer cannot be written.
      {"output closed",
       [](test::DriverProcess& driver) { return driver.end_with_output_closed(R"({"request":{"op":"load"}})"); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    test::TempFolder folder;
    const fs::path profiles = folder.path() / "Quorvale/Schedule/profiles";
    test::DriverProcess holder(folder.path());
    ASSERT_NE(holder.call("employee_save", employee_payload("Kept")).find("\"ok\""), std::string::npos);
    const std::string archive = parse_json(holder.call("backup")).value()["ok"]["path"];
    ASSERT_NE(holder.send(R"({"request":{"op":"restore_preview"},"dialog":")" + archive + "\"}").find("token"),
              std::string::npos);
    test::DriverProcess second(folder.path());
    EXPECT_EQ(second.call("load").rfind(R"({"error":"Workspace is open in another process)", 0), 0u);
    const fs::path profile = profiles / *names_in(profiles).begin();
    ASSERT_TRUE(names_in(profile).contains("workspace.sqlite-wal"));
    ASSERT_FALSE(names_in(profile / "staging").empty());
    EXPECT_EQ(end(holder), 0);
    EXPECT_EQ(names_in(profile), (std::set<std::string>{"workspace.sqlite", "backups", "staging"}));
    EXPECT_EQ(names_in(profile / "staging"), std::set<std::string>{});
    // The one that was refused works on once the holder has ended.
    EXPECT_NE(second.call("load").find("\"Kept\""), std::string::npos);
  }
}

TEST(InstanceLock, TheWindowProgramHoldingTheFolderIsNamed) {
  test::TempFolder folder;
  auto window = platform::InstanceLock::take(folder.path() / "Quorvale/Schedule", platform::kWindowProgram);
  ASSERT_TRUE(window.held());
  test::DriverProcess driver(folder.path());
  for (int request = 0; request < 2; ++request) {
    EXPECT_EQ(driver.call("load"), "{\"error\":\"Workspace is open in another process (quorvale-schedule, process " +
                                       std::to_string(getpid()) + ")\"}");
  }
  // Lines that are no request are answered as such whoever holds the folder.
  EXPECT_EQ(driver.send("not json"), std::string(R"({"error":")") + kInvalidRequest + "\"}");
}

// The driver does no work without the lock: a lock file that cannot be taken is named in every
// answer, and no workspace is made.
TEST(InstanceLock, TheDriverWorksOnlyUnderTheLock) {
  test::TempFolder folder;
  const fs::path data = folder.path() / "Quorvale/Schedule";
  fs::create_directories(data / "instance.lock");
  test::DriverProcess driver(folder.path());
  EXPECT_EQ(driver.call("load"), "{\"error\":\"Cannot guard the data folder against a second process: " +
                                     (data / "instance.lock").string() + " is a folder\"}");
  EXPECT_EQ(names_in(data), std::set<std::string>{"instance.lock"});
}

}  // namespace
}  // namespace qv
