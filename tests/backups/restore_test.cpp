// The restore as the page drives it: confirmation and token, the replacement with its pre-restore
// archive, archives refused before anything changes, and the way back when the restored file fails.

#include "backups/restore.h"
#include "db/errors.h"
#include "db/schema.h"
#include "platform/crash_points.h"
#include "restore_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Runs `action` at a named point of the restore, in this process, for the length of one test.
class AtPoint {
 public:
  AtPoint(std::string point, std::function<void()> action) {
    point_ = std::move(point);
    action_ = std::move(action);
    platform::set_crash_hook([](std::string_view reached) {
      if (reached == point_) action_();
    });
  }
  ~AtPoint() { platform::set_crash_hook(nullptr); }

 private:
  static inline std::string point_;
  static inline std::function<void()> action_;
};

// A database image whose header names `page_size` (bytes 16 and 17, big-endian) for pages of
// another size.
std::string with_page_size_field(std::string image, int page_size) {
  image.at(16) = static_cast<char>(page_size >> 8);
  image.at(17) = static_cast<char>(page_size & 0xff);
  return image;
}

class RestoreTest : public test::RestoreFixture {
 protected:
  // What the page can see of the workspace, and the files beside it.
  std::string snapshot() {
    Json files = {{"profile", names_in("")}, {"backups", names_in("backups")}, {"staging", names_in("staging")}};
    return dump_json(ok("load", {{"week", "2025-03-03"}})) + dump_json(files);
  }

  size_t archives_labelled(const std::string& label) {
    std::set<std::string> names = names_in("backups");
    return std::ranges::count_if(names, [&](const std::string& name) { return name.find("-" + label + "-") == 15; });
  }

  // Twenty archives whose names sort after any written now, as once the clock was set back.
  void plant_archives_named_after_the_clock() {
    for (int i = 10; i < 30; ++i) {
      const std::string name = "99991231T2359" + std::to_string(i) + "-manual-" + owner_ + ".qvbk";
      fs::copy_file(archive_, profile_ / "backups" / name);
    }
  }

  // An archive of a version-1 workspace that holds the employee Vera.
  fs::path version_one_archive() {
    const fs::path scratch = folder_.path() / "v1.sqlite";
    fs::remove(scratch);
    {
      auto db = sqlite::Connection::open(scratch.string(), kWorkspaceOpenFlags);
      EXPECT_TRUE(db && test::apply_schema_v1_with_owner(*db, owner_));
      EXPECT_TRUE(db->exec("INSERT INTO company_settings VALUES(1,'Old Acme','Europe/Berlin',0,'24h');"
                           "INSERT INTO employees VALUES('e-1','Vera','Cook','','',NULL,NULL,1)"));
    }
    test::Archive v1{
        {{"createdAt", "2024-01-01T00:00:00+00:00"}, {"format", 1}, {"owner", owner_}, {"schemaVersion", 1}},
        test::read_bytes(scratch)};
    return variant("v1", v1.with_image(v1.image).bytes());
  }
};

TEST_F(RestoreTest, ReplacesTheWorkspaceAndKeepsWhatItReplaced) {
  const std::string token = token_of(archive_);
  EXPECT_EQ(restore(token), Result(Json{{"ok", true}}));
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada"}));
  EXPECT_EQ(names_in(""), (std::set<std::string>{"backups", "staging", "workspace.sqlite"}));
  EXPECT_EQ(names_in("staging"), std::set<std::string>{});
  ASSERT_EQ(archives_labelled("pre-restore"), 1u);
  EXPECT_EQ(restore(token).error(), "Choose and preview a backup first");

  // The pre-restore archive brings the replaced state back.
  const std::set<std::string> backups = names_in("backups");
  const auto pre_restore = std::ranges::find_if(backups, [](const std::string& name) {
    return name.find("-pre-restore-") != std::string::npos;
  });
  EXPECT_EQ(restore(token_of(profile_ / "backups" / *pre_restore)), Result(Json{{"ok", true}}));
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob"}));
}

TEST_F(RestoreTest, OnlyAnExplicitConfirmationAndTheRightTokenRestore) {
  const std::string token = token_of(archive_);
  const Json refused[] = {Json::object(), {{"confirmed", "true"}, {"token", token}}, {{"confirmed", 1}, {"token", token}},
                          {{"confirmed", false}, {"token", token}}};
  for (const Json& payload : refused) EXPECT_EQ(error("restore", payload), "Restore requires explicit confirmation");
  EXPECT_EQ(error("restore", {{"confirmed", true}}), "Missing token");
  EXPECT_EQ(error("restore", {{"confirmed", true}, {"token", token + "0"}}), "Invalid token");
  EXPECT_EQ(restore("00000000-0000-4000-8000-000000000000").error(), "Restore preview expired");
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob"}));
  EXPECT_TRUE(restore(token).has_value());
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada"}));
}

TEST_F(RestoreTest, DamagedOrForeignArchivesAreRefusedBeforeAnythingChanges) {
  const test::Archive good = test::Archive::read(archive_);
  const std::string bytes = good.bytes();
  const fs::path scratch = folder_.path() / "scratch.sqlite";
  auto flipped = [&](size_t at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    return changed;
  };
  test::Archive foreign = good, newer = good;
  foreign.metadata["owner"] = "local-someone-else";
  newer.metadata["schemaVersion"] = 4;
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"truncated header", bytes.substr(0, 20), "Invalid backup size"},
      {"truncated image", bytes.substr(0, bytes.size() - 4096), "Backup integrity verification failed"},
      {"flipped header byte", flipped(5), "Unsupported backup format"},
      {"flipped metadata byte", flipped(23), "Invalid backup metadata"},
      {"flipped image byte", flipped(bytes.size() - 100), "Backup integrity verification failed"},
      {"foreign owner", foreign.bytes(), "Backup belongs to a different account"},
      {"newer schema", newer.bytes(), "Unsupported newer or incompatible schema"},
      {"extra index", good.with_database_change(scratch, "CREATE INDEX extra ON shifts(notes)").bytes(),
       "Backup database structure is unsupported or unsafe"},
      {"overlapping shifts",
       good.with_database_change(scratch, "INSERT INTO shifts SELECT 'copy',employee_id,start_utc+3600,end_utc+3600,"
                                          "timezone,'2025-03-03T10:00','2025-03-03T18:00',0,role,notes,location,"
                                          "shift_name FROM shifts").bytes(),
       "Backup contains overlapping employee shifts"},
      // Hostile databases behind a correct digest: objects that would run or hide code, rows far
      // beyond any field's limit, and a header whose page size does not match its pages.
      {"trigger", good.with_database_change(scratch, "CREATE TRIGGER wipe AFTER INSERT ON shifts BEGIN "
                                                     "DELETE FROM employees; END").bytes(),
       "Backup database structure is unsupported or unsafe"},
      {"view", good.with_database_change(scratch, "CREATE VIEW everyone AS SELECT * FROM employees").bytes(),
       "Backup database structure is unsupported or unsafe"},
      {"huge employee name",
       good.with_database_change(scratch, "UPDATE employees SET name=hex(zeroblob(4000000))").bytes(),
       "Backup contains unsupported employee or shift fields"},
      {"huge shift notes", good.with_database_change(scratch, "UPDATE shifts SET notes=hex(zeroblob(4000000))").bytes(),
       "Backup contains unsupported employee or shift fields"},
      {"page size the header misstates", good.with_image(with_page_size_field(good.image, 8192)).bytes(),
       "Local database operation failed"},
      {"the archive as written", good.bytes(), ""},
      // Another page size is still the same database: nothing in it is refused.
      {"another page size",
       good.with_database_change(scratch, "PRAGMA journal_mode=DELETE; PRAGMA page_size=1024; VACUUM; "
                                          "PRAGMA journal_mode=WAL").bytes(),
       ""},
  };
  token_of(archive_);  // the staging folder exists from the first preview on
  ASSERT_FALSE(preview(variant("empty", "")));
  const std::string before = snapshot();
  for (const Case& c : cases) {
    // A pending preview of the good archive is dropped by every refusal.
    const std::string pending = token_of(archive_);
    auto answer = preview(variant(c.name, c.bytes));
    if (c.expected.empty()) {
      EXPECT_TRUE(answer.has_value()) << c.name;
      continue;
    }
    EXPECT_EQ(answer ? std::string("accepted") : answer.error(), c.expected) << c.name;
    EXPECT_EQ(restore(pending).error(), "Choose and preview a backup first") << c.name;
    EXPECT_EQ(snapshot(), before) << c.name;
  }
}

// A staged file whose bytes changed since the preview no longer matches it; one that is gone has
// no size to read. Either way nothing is restored and no pre-restore archive is written.
TEST_F(RestoreTest, AStagedFileChangedOrRemovedSinceThePreviewIsRefused) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& staged);
    const char* expected;
  };
  const Case cases[] = {
      {"one bit flipped",
       [](const fs::path& staged) {
         std::string bytes = test::read_bytes(staged);
         bytes[bytes.size() / 2] ^= 1;
         test::write_bytes(staged, bytes);
       },
       "Restore preview changed; choose the backup again"},
      {"removed", [](const fs::path& staged) { fs::remove(staged); }, "Cannot access local backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = token_of(archive_);
    const fs::path staged = profile_ / "staging" / ("restore-" + token + ".sqlite");
    c.change(staged);
    EXPECT_EQ(restore(token).error(), c.expected);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(archives_labelled("pre-restore"), 0u);
    EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob"}));
  }
}

// Links where the program keeps its working files are refused, never followed: a staged file
// replaced by a link to a copy of itself (moved into place, the workspace became that link), and
// backups and staging folders that lead elsewhere (files were written and pruned there).
TEST_F(RestoreTest, LinksAmongTheWorkingFilesAreRefused) {
  const fs::path elsewhere = folder_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path chosen = folder_.path() / "chosen.qvbk";
  fs::copy_file(archive_, chosen);

  const std::string token = token_of(chosen);
  const fs::path staged = profile_ / "staging" / ("restore-" + token + ".sqlite");
  fs::copy_file(staged, elsewhere / "copy.sqlite");
  fs::remove(staged);
  fs::create_symlink(elsewhere / "copy.sqlite", staged);
  EXPECT_EQ(restore(token).error(), "Restore preview changed; choose the backup again");
  EXPECT_FALSE(fs::is_symlink(workspace_path()));
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob"}));

  // A file of a staged name and one archive: what pruning and clearing would have removed there.
  const std::set<std::string> kept = {"copy.sqlite", "restore-6e1b5a70-4c2e-4f5e-9a55-0d7b7c1c2f3a.sqlite",
                                      "2020-01-01T000000Z-manual-6e1b5a70-4c2e-4f5e-9a55-0d7b7c1c2f3a.qvbk"};
  for (const std::string& name : kept) {
    if (name != "copy.sqlite") test::write_bytes(elsewhere / name, "not the program's");
  }
  for (const char* sub : {"staging", "backups"}) {
    SCOPED_TRACE(sub);
    fs::remove_all(profile_ / sub);
    fs::create_directory_symlink(elsewhere, profile_ / sub);
    const std::string refused = "Cannot access local backup: " + (profile_ / sub).string() +
                                " is a link or not a folder of this user";
    EXPECT_EQ(std::string_view(sub) == "staging" ? preview(chosen).error() : error("backup", nullptr), refused);
    EXPECT_EQ(test::names_in(elsewhere), kept);
  }
}

TEST_F(RestoreTest, AVersionOneArchiveIsMigratedWithItsOwnArchive) {
  auto answer = preview(version_one_archive());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(dump_json((*answer)["employeeCount"]), "1");
  EXPECT_TRUE(restore((*answer)["token"]).has_value());
  EXPECT_EQ(employees(), (std::set<std::string>{"Vera"}));
  EXPECT_EQ(archives_labelled("pre-restore"), 1u);
  EXPECT_EQ(archives_labelled("pre-migration-v2"), 1u);
  auto restored = sqlite::Connection::open(workspace_path().string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(sqlite::query_integer(*restored, "PRAGMA user_version").value_or(0), 3);
  EXPECT_EQ(sqlite::query_text(*restored, "SELECT group_concat(name) FROM roles").value_or(""), "Cook");
}

// Archives named after the clock (it was set back, or ran ahead when they were written) sort after
// every new one: the pre-restore archive stays all the same, and the way back it promises works.
TEST_F(RestoreTest, ArchivesNamedAfterTheClockLeaveThePreRestoreArchive) {
  plant_archives_named_after_the_clock();
  EXPECT_TRUE(restore(token_of(archive_)).has_value());
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada"}));
  EXPECT_EQ(names_in("backups").size(), 20u);
  const std::set<std::string> backups = names_in("backups");
  const auto pre_restore = std::ranges::find_if(backups, [](const std::string& name) {
    return name.find("-pre-restore-") != std::string::npos;
  });
  ASSERT_NE(pre_restore, backups.end());
  EXPECT_EQ(restore(token_of(profile_ / "backups" / *pre_restore)), Result(Json{{"ok", true}}));
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob"}));
  EXPECT_EQ(archives_labelled("pre-restore"), 1u);
  EXPECT_EQ(names_in("backups").size(), 20u);
}

// Restoring an older version writes a pre-migration archive as the restored file opens; with the
// clock set back, its pruning would take the pre-restore archive, which sorts first among the others.
TEST_F(RestoreTest, TheMigrationOfARestoredArchiveLeavesThePreRestoreArchive) {
  plant_archives_named_after_the_clock();
  auto answer = preview(version_one_archive());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(restore((*answer)["token"]).has_value());
  EXPECT_EQ(archives_labelled("pre-restore"), 1u);
  EXPECT_EQ(archives_labelled("pre-migration"), 1u);
  EXPECT_EQ(names_in("backups").size(), 20u);
}

TEST_F(RestoreTest, ARestoredFileThatCannotBeOpenedGivesTheOriginalBack) {
  const std::string token = token_of(archive_);
  AtPoint junk("restore:staged-in-place", [this] { test::write_bytes(workspace_path(), std::string(8192, 'j')); });
  EXPECT_EQ(restore(token).error(), kLocalDbError);
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob"}));
  EXPECT_EQ(names_in(""), (std::set<std::string>{"backups", "staging", "workspace.sqlite"}));
  EXPECT_EQ(names_in("staging"), std::set<std::string>{});
  EXPECT_EQ(restore(token).error(), "Choose and preview a backup first");
}

TEST_F(RestoreTest, AnOriginalThatCannotBePutBackLocksTheWorkspaceAndIsNamed) {
  const std::string token = token_of(archive_);
  // The restored file becomes a folder: it cannot be opened, and the original cannot move onto it.
  AtPoint blocked("restore:staged-in-place", [this] {
    fs::remove(workspace_path());
    fs::create_directories(workspace_path() / "in-the-way");
  });
  const std::string message = restore(token).error();
  const std::string prefix = "Restore failed; original database is preserved at ";
  ASSERT_TRUE(message.starts_with(prefix)) << message;
  const fs::path rollback = message.substr(prefix.size());
  EXPECT_EQ(rollback.parent_path(), profile_);
  EXPECT_TRUE(rollback.filename().string().ends_with(".rollback.sqlite"));
  auto kept = sqlite::Connection::open(rollback.string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(sqlite::query_integer(*kept, "SELECT count(*) FROM employees").value_or(0), 2);
  for (const char* op : {"load", "backup", "restore_preview"}) EXPECT_EQ(error(op, Json::object()), "Workspace is locked");
}

TEST_F(RestoreTest, AWorkspaceThatCannotBeClosedStaysOpen) {
  // A statement still alive on the connection makes SQLite refuse to close it.
  std::optional<sqlite::Statement> busy;
  const std::string token = token_of(archive_);
  ASSERT_TRUE(shared_.run_locked([&](AppState& state, FileDialogs&) -> Result {
    busy.emplace(*state.open_workspace->prepare("SELECT 1"));
    return Json();
  }));
  EXPECT_EQ(restore(token).error(), "Cannot close workspace for restore");
  busy.reset();
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob"}));

  // Another connection keeps the log beside the file after the close: the workspace is reopened.
  auto other = sqlite::Connection::open(workspace_path().string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(sqlite::query_integer(*other, "SELECT count(*) FROM employees"));
  EXPECT_EQ(restore(token_of(archive_)).error(), "Cannot close workspace for restore");
  ok("employee_save", {{"name", "Cy"}, {"roles", {"Cook"}}, {"active", true}});
  EXPECT_EQ(employees(), (std::set<std::string>{"Ada", "Bob", "Cy"}));
  EXPECT_EQ(names_in(""), (std::set<std::string>{"backups", "staging", "workspace.sqlite"}));
}

}  // namespace
}  // namespace qv
