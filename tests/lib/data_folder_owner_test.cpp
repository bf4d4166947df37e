// A data folder found at start as something else left it: folders open to other accounts are made
// private, and folders or a profile id that another account owns or may change refuse the start,
// so that no other account can choose the workspace the program opens.

#include "lib/shared_state.h"
#include "support/processes.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 54321;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A data folder as an earlier start left it: a profile id and its profile folder.
void make_data_folder(const fs::path& data) {
  fs::create_directories(data / "profiles" / "local-kept");
  std::ofstream(data / "profile-id") << "local-kept\n";
}

TEST(DataFolderOwner, FoldersOpenToOthersAreMadePrivateAtStart) {
  test::TempFolder folder;
  const fs::path data = folder.path() / "Quorvale/Schedule";
  make_data_folder(data);
  const fs::path folders[] = {data.parent_path(), data, data / "profiles", data / "profiles" / "local-kept"};
  for (const fs::path& path : folders) ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
  // The folders above the program's own are the user's to keep as they like.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  test::DriverProcess driver(folder.path());
  // The kept profile is the one opened.
  EXPECT_NE(driver.call("load", R"({"week":"2025-03-03"})").find("/profiles/local-kept/workspace.sqlite\""),
            std::string::npos);
  EXPECT_EQ(driver.finish(), 0);
  for (const fs::path& path : folders) EXPECT_EQ(mode_of(path), 0700u) << path;
  EXPECT_EQ(mode_of(folder.path()), 0755u);
  EXPECT_TRUE(fs::exists(data / "profiles" / "local-kept" / "workspace.sqlite"));
}

TEST(DataFolderOwner, WhatAnotherAccountOwnsOrMayChangeRefusesTheStart) {
  struct Case {
    const char* name;
    const char* path;  // in the data folder ("" for the folder itself, ".." for the one above it)
    mode_t mode;       // given to it; 0: given to another user instead
    const char* says;
  };
  constexpr const char* kFolder = " belongs to another user: the program keeps its data only in folders of its own user";
  constexpr const char* kId = " belongs to another user or others may change it: the program does not trust it";
  const Case cases[] = {
      {"folder above the data folder of another user", "..", 0, kFolder},
      {"data folder of another user", "", 0, kFolder},
      {"profiles folder of another user", "profiles", 0, kFolder},
      {"profile folder of another user", "profiles/local-kept", 0, kFolder},
      {"profile id of another user", "profile-id", 0, kId},
      {"profile id anyone may write", "profile-id", 0602, kId},
      {"profile id its group may write", "profile-id", 0620, kId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode == 0 && ::geteuid() != 0) {
      std::cout << "skipped (giving a file to another user needs root): " << c.name << "\n";
      continue;
    }
    test::TempFolder folder;
    const fs::path data = folder.path() / "Quorvale/Schedule";
    make_data_folder(data);
    const std::string_view path = c.path;
    const fs::path target = path.empty() ? data : path == ".." ? data.parent_path() : data / path;
    if (c.mode == 0) {
      ASSERT_EQ(::chown(target.c_str(), kOtherUser, kOtherUser), 0);
    } else {
      ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    }
    auto secured = secure_data_folder(data);
    ASSERT_FALSE(secured.has_value());
    EXPECT_EQ(secured.error(), target.string() + c.says);
    // The driver refuses to start as the window does, and reads and writes nothing there.
    const std::set<std::string> before = test::names_in(data);
    test::DriverProcess driver(folder.path());
    EXPECT_EQ(driver.call("load", R"({"week":"2025-03-03"})"), "");
    EXPECT_EQ(driver.finish(), 101);
    EXPECT_EQ(test::names_in(data), before);
    EXPECT_EQ(test::names_in(data / "profiles" / "local-kept"), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace qv
