// A power cut in the middle of a backup or a restore: the driver kills itself (SIGKILL) at a named
// point, then starts again on the same data folder. The workspace must open, pass SQLite's
// integrity check and hold either the data before or the restored data, and every archive in
// the backups folder must be whole.

#include "archive_fixture.h"
#include "backups/archive_reader.h"
#include "db/schema.h"
#include "db/workspace.h"
#include "support/crashable_driver.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kBefore = {"Ada", "Bob"};
const std::set<std::string> kArchived = {"Ada"};
const std::set<std::string> kVersionOne = {"Vera"};

Json request(const std::string& op, const Json& payload, const std::optional<fs::path>& dialog = std::nullopt) {
  return Json{{"request", {{"op", op}, {"payload", payload}}},
              {"dialog", dialog ? Json(dialog->string()) : Json(nullptr)}};
}

Json answered(test::CrashableDriver& driver, const Json& line) {
  auto answer = driver.send(dump_json(line));
  EXPECT_TRUE(answer.has_value()) << dump_json(line);
  auto parsed = parse_json(answer.value_or("null"));
  EXPECT_TRUE(parsed && parsed->contains("ok")) << answer.value_or("(no answer)");
  return parsed && parsed->contains("ok") ? (*parsed)["ok"] : Json();
}

// One data folder prepared once: an archive of {Ada}, then Bob added; and an archive of schema
// version 1 holding {Vera}, whose restore migrates with archives of its own.
class CrashTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new test::TempFolder;
    test::CrashableDriver driver(base_->path(), "");
    answered(driver, request("settings_save", {{"name", "Acme"}, {"timezone", "Europe/Berlin"}, {"weekStart", 0},
                                               {"timeFormat", "24h"}}));
    answered(driver, request("role_save", {{"name", "Cook"}, {"active", true}}));
    Json ada = answered(driver, request("employee_save", {{"name", "Ada"}, {"roles", {"Cook"}}, {"active", true}}));
    answered(driver, request("shift_save", {{"employeeId", ada["id"]}, {"startLocal", "2025-03-03T09:00"},
                                            {"endLocal", "2025-03-03T17:00"}, {"breakMinutes", 30}, {"role", "Cook"},
                                            {"notes", ""}, {"location", ""}, {"override", true}}));
    const fs::path archive = answered(driver, request("backup", Json::object()))["path"].get<std::string>();
    answered(driver, request("employee_save", {{"name", "Bob"}, {"roles", {"Cook"}}, {"active", true}}));
    driver.wait();
    profile_ = fs::relative(archive, base_->path()).parent_path().parent_path();
    // Chosen from outside the backups folder, where a run's pruning may take the original.
    archive_ = "ada.qvbk";
    fs::copy_file(archive, base_->path() / archive_);

    const fs::path scratch = base_->path() / "v1.sqlite";
    {
      auto db = sqlite::Connection::open(scratch.string(), kWorkspaceOpenFlags);
      ASSERT_TRUE(db && test::apply_schema_v1_with_owner(*db, profile_.filename().string()));
      ASSERT_TRUE(db->exec("INSERT INTO company_settings VALUES(1,'Old Acme','Europe/Berlin',0,'24h');"
                           "INSERT INTO employees VALUES('e-1','Vera','Cook','','',NULL,NULL,1)"));
    }
    test::Archive v1{{{"createdAt", "2024-01-01T00:00:00+00:00"}, {"format", 1},
                      {"owner", profile_.filename().string()}, {"schemaVersion", 1}},
                     test::read_bytes(scratch)};
    test::write_bytes(base_->path() / "v1.qvbk", v1.with_image(v1.image).bytes());
    fs::remove(scratch);
  }
  static void TearDownTestSuite() { delete base_; }

  // A copy of the prepared data folder for one run.
  static fs::path copy_into(const test::TempFolder& folder) {
    fs::copy(base_->path(), folder.path(), fs::copy_options::recursive);
    return folder.path();
  }

  // The driver dies at `point` while running `lines` (each line may use the answer before it).
  void run_until_killed(const fs::path& data, const std::string& point,
                        const std::function<void(test::CrashableDriver&)>& lines) {
    test::CrashableDriver driver(data, point);
    lines(driver);
    const int status = driver.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point << " was never reached";
  }

  // The pre-restore archives in the profile's backups folder: a restore's way back.
  std::set<std::string> pre_restore_archives(const fs::path& data) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(data / profile_ / "backups")) {
      const std::string name = entry.path().filename().string();
      if (name.find("-pre-restore-") != std::string::npos) found.insert(name);
    }
    return found;
  }

  // Twenty archives whose names sort after any written now, as once the clock was set back.
  void plant_archives_named_after_the_clock(const fs::path& data) {
    for (int i = 10; i < 30; ++i) {
      const std::string name = "99991231T2359" + std::to_string(i) + "-manual-" + profile_.filename().string();
      fs::copy_file(data / archive_, data / profile_ / "backups" / (name + ".qvbk"));
    }
  }

  // After the restart: a sound workspace whose employees are `expected`, the pre-restore archives the
  // killed run wrote still there, whole archives only, and a restore that works again.
  void expect_whole_after_restart(const fs::path& data, const std::set<std::string>& expected) {
    const fs::path profile = data / profile_;
    const std::set<std::string> ways_back = pre_restore_archives(data);
    {
      test::CrashableDriver driver(data, "");
      Json week = answered(driver, request("load", {{"week", "2025-03-03"}}));
      std::set<std::string> names;
      for (const Json& employee : week["employees"]) names.insert(employee["name"]);
      EXPECT_EQ(names, expected);
    }
    for (const std::string& name : ways_back) EXPECT_TRUE(fs::exists(profile / "backups" / name)) << name;
    {
      auto db = sqlite::Connection::open((profile / "workspace.sqlite").string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(db.has_value());
      EXPECT_EQ(run_integrity_check(*db).value_or("failed"), "ok");
      EXPECT_EQ(sqlite::query_integer(*db, "PRAGMA user_version").value_or(0), 3);
    }
    for (const auto& entry : fs::directory_iterator(profile / "backups")) {
      if (entry.path().extension() != ".qvbk") continue;
      const std::string bytes = test::read_bytes(entry.path());
      auto parsed = parse_backup_archive(bytes, profile_.filename().string());
      EXPECT_TRUE(parsed.has_value()) << entry.path() << ": " << parsed.error();
    }
    test::CrashableDriver driver(data, "");
    Json preview = answered(driver, request("restore_preview", Json::object(), data / archive_));
    // The start has cleared the rollback copy the killed run left, and the preview its staged files.
    std::set<std::string> staged;
    for (const auto& entry : fs::directory_iterator(profile / "staging")) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) staged.insert(name);
    }
    EXPECT_EQ(staged, std::set<std::string>{"restore-" + preview["token"].get<std::string>() + ".sqlite"});
    for (const auto& entry : fs::directory_iterator(profile)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "backups" || name == "staging" || name.starts_with("workspace.sqlite")) << name;
    }
    EXPECT_EQ(answered(driver, request("restore", {{"confirmed", true}, {"token", preview["token"]}})),
              Json({{"ok", true}}));
  }

  static inline test::TempFolder* base_ = nullptr;
  static inline fs::path archive_;  // relative to the data folder
  static inline fs::path profile_;  // relative to the data folder
};

TEST_F(CrashTest, RestoreKilledAtAnyPointLeavesTheOldOrTheRestoredWorkspace) {
  struct Case {
    const char* point;
    const char* archive;  // relative to the data folder
    std::set<std::string> expected;
    // Run on the workspace file after the kill, before the start.
    const char* spoil = nullptr;
    bool clock_set_back = false;
  };
  const Case cases[] = {
      {"backup:copy-step", nullptr, kBefore},  // the pre-restore archive
      {"backup:pending-written", nullptr, kBefore},
      {"restore:pre-restore-written", nullptr, kBefore},
      {"restore:closed", nullptr, kBefore},
      {"restore:rollback-kept", nullptr, kBefore},
      {"restore:staged-in-place", nullptr, kArchived},
      // The restored file in place no longer opens: the start puts the replaced original back.
      {"restore:staged-in-place", nullptr, kBefore, "UPDATE profile SET owner='someone else'"},
      {"restore:reopened", nullptr, kArchived},
      {"restore:rollback-removed", nullptr, kArchived},
      // An older archive migrates after it is in place: killed before and during its migration.
      {"restore:staged-in-place", "v1.qvbk", kVersionOne},
      {"backup:archive-in-place@2", "v1.qvbk", kVersionOne},
      // Its migration at the next start writes archives of its own; the pre-restore archive, which
      // then sorts first, is the only way back once the start removes the replaced original.
      {"restore:staged-in-place", "v1.qvbk", kVersionOne, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.archive ? std::string(" of ") + c.archive : "") +
                 (c.clock_set_back ? ", clock set back" : ""));
    const test::TempFolder folder;
    const fs::path data = copy_into(folder);
    const fs::path chosen = c.archive ? data / c.archive : data / archive_;
    if (c.clock_set_back) plant_archives_named_after_the_clock(data);
    run_until_killed(data, c.point, [&](test::CrashableDriver& driver) {
      Json preview = answered(driver, request("restore_preview", Json::object(), chosen));
      EXPECT_FALSE(driver.send(dump_json(request("restore", {{"confirmed", true}, {"token", preview["token"]}}))));
    });
    if (c.spoil != nullptr) {
      auto db = sqlite::Connection::open((data / profile_ / "workspace.sqlite").string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(db && db->exec(c.spoil));
    }
    expect_whole_after_restart(data, c.expected);
  }
}

TEST_F(CrashTest, BackupKilledAtAnyPointLeavesTheWorkspaceAndWholeArchivesOnly) {
  for (const char* point : {"backup:copy-step", "backup:pending-written", "backup:archive-in-place"}) {
    SCOPED_TRACE(point);
    const test::TempFolder folder;
    const fs::path data = copy_into(folder);
    run_until_killed(data, point, [](test::CrashableDriver& driver) {
      EXPECT_FALSE(driver.send(dump_json(request("backup", Json::object()))));
    });
    expect_whole_after_restart(data, kBefore);
  }
}

}  // namespace
}  // namespace qv
