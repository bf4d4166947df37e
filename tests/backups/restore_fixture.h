#pragma once
// A workspace reached through the router, with one archive of an earlier state: the archive holds
// Ada and her shift; since then Bob was added. Restoring the archive brings back {Ada}.

#include "archive_fixture.h"
#include "backups/archive_format.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace qv::test {

class RestoreFixture : public DispatchTest {
 protected:
  void SetUp() override {
    ok("settings_save", {{"name", "Acme"}, {"timezone", "Europe/Berlin"}, {"weekStart", 0}, {"timeFormat", "24h"}});
    ok("role_save", {{"name", "Cook"}, {"active", true}});
    Json ada = ok("employee_save", {{"name", "Ada"}, {"roles", {"Cook"}}, {"active", true}});
    ok("shift_save", {{"employeeId", ada["id"]}, {"startLocal", "2025-03-03T09:00"}, {"endLocal", "2025-03-03T17:00"},
                      {"breakMinutes", 30}, {"role", "Cook"}, {"notes", ""}, {"location", ""}, {"override", true}});
    archive_ = ok("backup", nullptr)["path"].get<std::string>();
    profile_ = archive_.parent_path().parent_path();
    owner_ = profile_.filename().string();
    ok("employee_save", {{"name", "Bob"}, {"roles", {"Cook"}}, {"active", true}});
  }


  Result preview(const std::optional<std::filesystem::path>& chosen) {
    dialogs_.set_answer(chosen);
    return call("restore_preview", Json::object());
  }
  std::string token_of(const std::filesystem::path& chosen) {
    auto answer = preview(chosen);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer ? answer->value("token", "") : "";
  }
  Result restore(const std::string& token) { return call("restore", {{"confirmed", true}, {"token", token}}); }

  std::set<std::string> employees() {
    std::set<std::string> names;
    const Json week = ok("load", {{"week", "2025-03-03"}});
    for (const Json& employee : week["employees"]) names.insert(employee["name"]);
    return names;
  }

  // File names in a folder of the profile ("" for the profile folder itself), without the journals
  // SQLite keeps beside an open database.
  std::set<std::string> names_in(const std::string& sub) const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(profile_ / sub, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) names.insert(name);
    }
    return names;
  }
  std::filesystem::path workspace_path() const { return profile_ / "workspace.sqlite"; }

  // `archive_` written elsewhere with a change.
  std::filesystem::path variant(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = folder_.path() / (name + ".qvbk");
    write_bytes(path, bytes);
    return path;
  }

  std::filesystem::path archive_;
  std::filesystem::path profile_;
  std::string owner_;
};

}  // namespace qv::test
