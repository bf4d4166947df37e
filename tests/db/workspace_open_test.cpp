/*
 * Checks open_workspace_database end to end: it creates a new workspace, adopts a current one,
 * migrates version 1, version 2 and unversioned legacy files to version 3 with a labelled backup
 * before the guarded migration, and refuses foreign owners, newer versions, unsupported legacy
 * structures and shift data, and anything at the path that is not a file. Test files are written
 * straight from the schema scripts by prepare_file, and RecordingBackupWriter collects the labels
 * the opener asks to back up under. A refused open must leave the folder and the file as they
 * were. Further tests cover two processes opening at once, file modes, the reference schema dump,
 * the migration scripts and the counts of stored data that breaks the limits.
 */
#include "db/schema.h"
#include "db/workspace.h"
#include "platform/file_descriptor.h"
#include "support/processes.h"
#include "support/workspace_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <type_traits>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::exec;
using test::RecordingBackupWriter;
using test::TempFolder;

// Writes a workspace file as an older program version left it.
void prepare_file(const std::filesystem::path& path, const std::function<void(sqlite::Connection&)>& fill) {
  // Uses the same flags as the opener so the file is written in the form the program itself would
  // leave.
  auto db = sqlite::Connection::open(path.string(), kWorkspaceOpenFlags);
  ASSERT_TRUE(db.has_value());
  fill(*db);
}

// The owner is pasted into the SQL between single quotes, so it must contain none; the owners used
// here have none.
void v1_with_owner(sqlite::Connection& db, const std::string& owner) {
  exec(db, kSchemaV1Script);
  exec(db, "INSERT INTO profile VALUES(1,'" + owner + "')");
}

// Shared by every case whose shift rows the opener must refuse.
constexpr const char* kLegacyShifts = "Unsupported legacy shift data; preserve data and contact support";

// A version-1 file of "me" with employee e1 and one shift of `owner` between the two stored values
// (written as SQL literals).
template <class Start, class End>
void v1_with_shift(sqlite::Connection& db, const std::string& owner, Start start, End end) {
  // Numbers become their decimal text and anything else is pasted as given, so a text value must
  // bring its own quotes, as "'3600x'" does; 0.5 becomes "0.500000", which SQLite stores as a
  // real.
  auto literal = [](const auto& value) {
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(value)>>) {
      return std::to_string(value);
    } else {
      return std::string(value);
    }
  };
  v1_with_owner(db, "me");
  exec(db, "INSERT INTO employees VALUES('e1','Ann','Cook','','',NULL,NULL,1)");
  // Every other column of the shift is fixed; only the employee and the two stored instants vary
  // between cases.
  exec(db, "INSERT INTO shifts VALUES('s1','" + owner + "'," + literal(start) + "," + literal(end) +
               ",'UTC','1970-01-01T00:00','1970-01-01T01:00',0,'','')");
}

int64_t user_version(sqlite::Connection& db) { return sqlite::query_integer(db, "PRAGMA user_version").value(); }

// Both steps are assumed to succeed, so a failure here ends the test.
std::vector<SchemaObject> reference_dump(uint32_t version) {
  auto reference = build_reference_schema(version);
  return dump_schema_structure(*reference).value();
}

// One row of the open table: a file written by fill, or an entry made by put, the owner to open
// as, the backup labels expected in order, and the expected error.
struct OpenCase {
  const char* name;
  std::function<void(sqlite::Connection&)> fill;
  const char* owner;
  std::vector<std::string> backup_labels;
  const char* error;  // nullptr: opens at version 3; "{path}" stands for the workspace path
  // What stands at the workspace path instead of a file written by `fill`.
  std::function<void(const std::filesystem::path&)> put = {};
};

// Every entry under `folder` with its kind, links not followed.
std::map<std::string, std::filesystem::file_type> entries_of(const std::filesystem::path& folder) {
  // symlink_status keeps a link's own kind, so a link replaced by a file, or a new target created
  // behind it, changes the snapshot.
  std::map<std::string, std::filesystem::file_type> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    entries[entry.path().string()] = entry.symlink_status().type();
  }
  return entries;
}

// Each case gets its own temp folder with the workspace at the same name inside it.
TEST(OpenWorkspace, CreatesAdoptsMigratesOrRefuses) {
  const OpenCase cases[] = {
      {"new file", [](auto&) {}, "me", {}, nullptr},
      {"version 3, same owner",
       [](auto& db) {
         v1_with_owner(db, "me");
         exec(db, kSchemaV2Script);
         exec(db, kSchemaV3Script);
       },
       "me", {}, nullptr},
      {"version 1", [](auto& db) { v1_with_owner(db, "me"); }, "me", {"pre-migration-v2"}, nullptr},
      {"version 2",
       [](auto& db) {
         v1_with_owner(db, "me");
         exec(db, kSchemaV2Script);
       },
       "me", {"pre-migration-v3"}, nullptr},
      {"legacy without version",
       [](auto& db) {
         v1_with_owner(db, "me");
         // Version 0 turns a version-1 file into the unversioned legacy form, which migrates under
         // the plain "pre-migration" label.
         exec(db, "PRAGMA user_version=0");
       },
       "me", {"pre-migration"}, nullptr},
      {"legacy with an extra index",
       [](auto& db) {
         v1_with_owner(db, "me");
         // One index beyond the known structure is enough to refuse a legacy file, and no backup
         // is taken for it.
         exec(db, "CREATE INDEX extra ON employees(name); PRAGMA user_version=0");
       },
       "me", {}, "Unsupported legacy database structure; preserve data and contact support"},
      {"legacy with ANALYZE's statistics",
       [](auto& db) {
         v1_with_owner(db, "me");
         // ANALYZE adds SQLite's statistics table, which the legacy check accepts, unlike the
         // extra index above.
         exec(db, "ANALYZE; PRAGMA user_version=0");
       },
       "me", {"pre-migration"}, nullptr},
      {"legacy with a long statistics value",
       [](auto& db) {
         v1_with_owner(db, "me");
         // SQLite's printf repeats a %c by its precision, so the statistics value is a run of
         // 100000 '1' characters; that length alone makes the file refused.
         exec(db, "ANALYZE; INSERT INTO sqlite_stat1 VALUES('employees',NULL,printf('%.*c',100000,'1')); "
                  "PRAGMA user_version=0");
       },
       "me", {}, "Unsupported legacy database structure; preserve data and contact support"},
      {"legacy of a foreign owner",
       [](auto& db) {
         v1_with_owner(db, "someone else");
         exec(db, "PRAGMA user_version=0");
       },
       "me", {}, "Local workspace ownership mismatch"},
      {"version 3 of a foreign owner",
       [](auto& db) {
         // The owner is checked for files already at version 3, not only for files that need
         // migrating.
         v1_with_owner(db, "someone else");
         exec(db, kSchemaV2Script);
         exec(db, kSchemaV3Script);
       },
       "me", {}, "Local workspace ownership mismatch"},
      {"version 1 without owner row", [](auto& db) { exec(db, kSchemaV1Script); }, "me", {},
       "Local database operation failed"},
      {"newer version", [](auto& db) { exec(db, "PRAGMA user_version=4"); }, "me", {},
       "Database is from a newer app version"},
      // A write's overlap check looks back 31 days; a week's read finds shifts through their employees
      // and takes only each one's last shift before the week.
      {"version 1 with a shift of 31 days", [](auto& db) { v1_with_shift(db, "e1", 0, 2'678'400); }, "me",
       {"pre-migration-v2"}, nullptr},
      {"version 1 with a longer shift", [](auto& db) { v1_with_shift(db, "e1", 0, 2'678'401); }, "me", {},
       kLegacyShifts},
      {"version 2 with a longer shift",
       [](auto& db) {
         // 2'678'401 seconds is one past 31 days of 86400 seconds (2'678'400, accepted above);
         // such a shift is refused at version 2 as well.
         v1_with_shift(db, "e1", 0, 2'678'401);
         exec(db, kSchemaV2Script);
       },
       "me", {}, kLegacyShifts},
      {"legacy with a longer shift",
       [](auto& db) {
         // The same shift in an unversioned legacy file is refused too, so the check covers all
         // three older forms.
         v1_with_shift(db, "e1", 0, 2'678'401);
         exec(db, "PRAGMA user_version=0");
       },
       "me", {}, kLegacyShifts},
      {"version 1 with a real instant", [](auto& db) { v1_with_shift(db, "e1", 0.5, 3600); }, "me", {}, kLegacyShifts},
      {"version 1 with a text instant", [](auto& db) { v1_with_shift(db, "e1", 0, "'3600x'"); }, "me", {},
       kLegacyShifts},
      {"version 1 with a shift of no employee", [](auto& db) { v1_with_shift(db, "gone", 0, 3600); }, "me", {},
       kLegacyShifts},
      {"version 1 with a shift of no length",
       [](auto& db) {
         // With check constraints off a shift can start and end at 3600; the opener must still
         // refuse it.
         exec(db, "PRAGMA ignore_check_constraints=ON");  // as a hand edit can
         v1_with_shift(db, "e1", 3600, 3600);
       },
       "me", {}, kLegacyShifts},
      // A week's read takes only each employee's last shift starting before the week.
      {"version 1 with overlapping shifts of one employee",
       [](auto& db) {
         v1_with_shift(db, "e1", 0, 7200);
         // Copies s1 as s2 for the same employee from 3600 to 10800 while s1 runs to 7200, so the
         // two overlap by an hour.
         exec(db, "INSERT INTO shifts SELECT 's2',employee_id,3600,10800,timezone,start_local,end_local,break_minutes,"
                  "role,notes FROM shifts");
       },
       "me", {}, kLegacyShifts},
      {"version 1 with touching shifts of one employee",
       [](auto& db) {
         v1_with_shift(db, "e1", 0, 3600);
         // s2 starts at 3600, exactly where s1 ends; touching shifts do not overlap, so this file
         // migrates.
         exec(db, "INSERT INTO shifts SELECT 's2',employee_id,3600,7200,timezone,start_local,end_local,break_minutes,"
                  "role,notes FROM shifts");
       },
       "me", {"pre-migration-v2"}, nullptr},
      // Only a file, or nothing, is opened: what else stands there is refused at once and stays.
      {"FIFO", {}, "me", {}, "Cannot open the workspace: {path} is not a regular file",
       [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"folder", {}, "me", {}, "Cannot open the workspace: {path} is a folder",
       [](const auto& path) { std::filesystem::create_directory(path); }},
      {"link to a file that does not exist", {}, "me", {},
       "Cannot open the workspace: {path} is a link to a file that does not exist",
       [](const auto& path) {
         std::filesystem::create_directory(path.parent_path() / "elsewhere");
         // The link dangles: its folder exists but the file does not, and a refused open must not
         // create it, since the snapshot would show a new entry.
         std::filesystem::create_symlink(path.parent_path() / "elsewhere" / "workspace.sqlite", path);
       }},
      {"link to an empty file", {}, "me", {}, nullptr,
       [](const auto& path) {
         std::ofstream(path.parent_path() / "elsewhere.sqlite");
         // A relative target resolves beside the link, so the link reaches the empty file, which
         // opens as a new workspace.
         std::filesystem::create_symlink("elsewhere.sqlite", path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto path = folder.path() / "workspace.sqlite";
    if (c.put) {
      // These cases have no fill; the entry made by put is all that stands at the path.
      c.put(path);
    } else {
      prepare_file(path, c.fill);
    }
    // A reader at the other end of a FIFO, so that an opening that waits for one fails the row
    // instead of holding the suite.
    struct stat put_there {};
    const bool fifo = ::lstat(path.c_str(), &put_there) == 0 && S_ISFIFO(put_there.st_mode);
    // O_NONBLOCK lets this read-only open of a FIFO return at once with no writer present; every
    // other case holds -1.
    platform::FileDescriptor reader(fifo ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
    // Taken once the entry and the reader are in place, so only what the opener does can differ
    // afterwards.
    const auto before = entries_of(folder.path());
    RecordingBackupWriter backups;
    // backups.labels gathers each label the opener backs up under, in order, for the comparison
    // below.
    auto db = open_workspace_database(path, c.owner, backups.writer());
    EXPECT_EQ(backups.labels, c.backup_labels);
    if (c.error != nullptr) {
      ASSERT_FALSE(db.has_value());
      std::string error = c.error;
      // Only the first "{path}" is replaced; 6 is its length.
      if (auto at = error.find("{path}"); at != std::string::npos) error.replace(at, 6, path.string());
      EXPECT_EQ(db.error(), error);
      // A refused open leaves every entry, name and kind, as it was.
      EXPECT_EQ(entries_of(folder.path()), before);
      continue;
    }
    ASSERT_TRUE(db.has_value()) << db.error();
    EXPECT_EQ(user_version(*db), 3);
    EXPECT_EQ(read_profile_owner(*db).value(), "me");
    // Whichever version a file started at, the opened structure must match the version-3
    // reference.
    EXPECT_TRUE(same_schema_structure(dump_schema_structure(*db).value(), reference_structure(3).value()));
    // Each successful case ends with three rows in schema_migrations.
    EXPECT_EQ(sqlite::query_integer(*db, "SELECT count(*) FROM schema_migrations").value(), 3);
  }
}

TEST(OpenWorkspace, RefusedFilesAreLeftAsTheyWere) {
  TempFolder folder;
  const auto path = folder.path() / "workspace.sqlite";
  // A foreign owner plus one employee, so the checks afterwards can see that neither the version
  // nor the data changed.
  prepare_file(path, [](auto& db) {
    v1_with_owner(db, "someone else");
    exec(db, "INSERT INTO employees VALUES('e1','Ann','Cook','','',NULL,NULL,1)");
  });
  RecordingBackupWriter backups;
  ASSERT_FALSE(open_workspace_database(path, "me", backups.writer()).has_value());
  auto raw = sqlite::Connection::open(path.string(), kWorkspaceOpenFlags);
  // Still version 1 with one employee: the refused open neither migrated nor cleared the file.
  EXPECT_EQ(user_version(*raw), 1);
  EXPECT_EQ(count_employees(*raw).value(), 1);
}

TEST(OpenWorkspace, FailedBackupStopsTheMigrationItGuards) {
  TempFolder folder;
  const auto path = folder.path() / "workspace.sqlite";
  prepare_file(path, [](auto& db) { v1_with_owner(db, "me"); });
  // A writer that always fails; its message must come out of the opener unchanged.
  BackupWriter failing = [](WorkspaceDb&, const std::filesystem::path&, const std::string&,
                            std::string_view) -> Outcome<std::filesystem::path> {
    return std::unexpected(std::string("Cannot access local backup"));
  };
  auto db = open_workspace_database(path, "me", failing);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error(), "Cannot access local backup");
  auto raw = sqlite::Connection::open(path.string(), kWorkspaceOpenFlags);
  // Version 1 shows that the migration guarded by the failed backup never ran.
  EXPECT_EQ(user_version(*raw), 1);
}

TEST(OpenWorkspace, NegativeVersionMigratesWithoutBackupOrFailsCleanly) {
  TempFolder folder;
  const auto path = folder.path() / "workspace.sqlite";
  prepare_file(path, [](auto& db) {
    v1_with_owner(db, "me");
    exec(db, kSchemaV2Script);
    // A negative version on a file that already holds the version-2 tables.
    exec(db, "PRAGMA user_version=-1");
  });
  RecordingBackupWriter backups;
  auto db = open_workspace_database(path, "me", backups.writer());
  ASSERT_FALSE(db.has_value());  // the version-2 tables exist already
  EXPECT_EQ(db.error(), "Local database operation failed");
  // No backup is asked for, and the version afterwards is still -1, so the failed migration left
  // the file as it was.
  EXPECT_TRUE(backups.labels.empty());
  auto raw = sqlite::Connection::open(path.string(), kWorkspaceOpenFlags);
  EXPECT_EQ(user_version(*raw), -1);
}

TEST(OpenWorkspace, CreatesMissingFoldersAndReopensWithoutScripts) {
  TempFolder folder;
  // Neither folder exists yet; the opener creates both.
  const auto path = folder.path() / "a" / "b" / "workspace.sqlite";
  RecordingBackupWriter backups;
  ASSERT_TRUE(open_workspace_database(path, "me", backups.writer()).has_value());
  // Reopening a version-3 file runs no migration, and creating a new one takes no backup, so no
  // label is recorded across both opens.
  auto again = open_workspace_database(path, "me", backups.writer());
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(backups.labels.empty());
  // Checked on the reopen: journal_mode is kept in the file, while foreign_keys belongs to each
  // connection and must be set again on every open.
  EXPECT_EQ(sqlite::query_text(*again, "PRAGMA journal_mode").value(), "wal");
  EXPECT_EQ(sqlite::query_integer(*again, "PRAGMA foreign_keys").value(), 1);
}

TEST(OpenWorkspace, FolderNamedLikeAUriIsAPlainPath) {
  TempFolder folder;
  // The working folder becomes the temp folder, so the relative path below lands inside it.
  std::filesystem::current_path(folder.path());
  RecordingBackupWriter backups;
  // The path looks like an SQLite URI asking for read-only mode; it must be taken as a relative
  // path whose first folder is named "file:x?mode=ro".
  auto db = open_workspace_database("file:x?mode=ro/workspace.sqlite", "me", backups.writer());
  ASSERT_TRUE(db.has_value()) << db.error();
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "file:x?mode=ro" / "workspace.sqlite"));
}

// Two processes opening one file at the same moment: the second waits for the first one's
// transaction and finds the file as it left it, so no script runs twice and one backup guards the
// one migration.
TEST(OpenWorkspace, TwoProcessesOpeningTogetherLeaveOneWorkspace) {
  // Two starting states: a new workspace and a version-1 file that needs migrating.
  const std::pair<const char*, std::function<void(sqlite::Connection&)>> starts[] = {
      {"new file", [](auto&) {}},
      {"version 1", [](auto& db) { v1_with_owner(db, "me"); }},
  };
  for (const auto& [name, fill] : starts) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      TempFolder folder;
      const auto path = folder.path() / "workspace.sqlite";
      // For "new file", even rounds start from an empty database file and odd rounds from no file
      // at all; the version-1 file is prepared in every round.
      if (round % 2 == 0 || std::string(name) != "new file") prepare_file(path, fill);
      auto answers = test::race_in_processes(2, [&](int) {
        RecordingBackupWriter backups;
        auto db = open_workspace_database(path, "me", backups.writer());
        // The answer joins "opened", or the error, with every backup label, so the outcomes also
        // show which process backed up.
        std::string answer = db ? "opened" : db.error();
        for (const auto& label : backups.labels) answer += " " + label;
        return answer;
      });
      // A multiset, because which process wins the race varies from round to round.
      std::multiset<std::string> outcomes(answers.begin(), answers.end());
      if (std::string(name) == "new file") {
        EXPECT_EQ(outcomes, (std::multiset<std::string>{"opened", "opened"}));
      } else {
        // Exactly one process migrates and takes the one backup; the other finds version 3 and
        // opens without one.
        EXPECT_EQ(outcomes, (std::multiset<std::string>{"opened", "opened pre-migration-v2"}));
      }
      auto db = sqlite::Connection::open(path.string(), kWorkspaceOpenFlags);
      EXPECT_EQ(user_version(*db), 3);
      // Three migration rows, as after a single opener, so no script ran twice.
      EXPECT_EQ(sqlite::query_integer(*db, "SELECT count(*) FROM schema_migrations").value(), 3);
      EXPECT_EQ(read_profile_owner(*db).value(), "me");
    }
  }
}

// The database and its journals are the user's alone, whatever the umask lets others have.
TEST(OpenWorkspace, FilesAndFoldersArePrivate) {
  TempFolder folder;
  // 022 would let others read new files; the expected modes must therefore come from the opener,
  // and the old mask is restored right after the open.
  const mode_t saved = ::umask(022);
  const auto path = folder.path() / "new" / "workspace.sqlite";
  RecordingBackupWriter backups;
  auto db = open_workspace_database(path, "me", backups.writer());
  ::umask(saved);
  ASSERT_TRUE(db.has_value()) << db.error();
  auto mode = [](const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    // Only the permission bits are compared.
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode(folder.path() / "new"), 0700u);
  // The -wal and -shm files beside the database must be 0600 as well.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(mode(path.string() + suffix), 0600u) << suffix;
  }
}

TEST(ReferenceSchema, VersionsAndTheDump) {
  // 5 is past the latest version, 3.
  EXPECT_EQ(build_reference_schema(5).error(), "Unsupported schema version");
  // Version 0 builds the same structure as version 1.
  EXPECT_EQ(reference_dump(0), reference_dump(1));
  auto v1 = reference_dump(1);
  // Automatic indexes of keys (sqlite_autoindex_...) are not part of the compared structure.
  for (const auto& object : v1) EXPECT_NE(object.name.rfind("sqlite_", 0), 0u) << object.name;
  EXPECT_EQ(v1.size(), 13u);  // 12 tables and one index
  EXPECT_EQ(reference_dump(3).size(), 18u);  // 17 tables and one index
}

TEST(SchemaScripts, VersionOneScriptIsRepeatableAndMigrationsRunOnce) {
  auto db = build_reference_schema(1).value();
  // Kept so the second run of the version-1 script can be shown to leave this row as it was.
  auto first = sqlite::query_text(db, "SELECT applied_at FROM schema_migrations WHERE version=1").value();
  ASSERT_TRUE(apply_schema_v1(db).has_value());
  EXPECT_EQ(sqlite::query_text(db, "SELECT applied_at FROM schema_migrations WHERE version=1").value(), first);
  ASSERT_TRUE(migrate_to_v2(db).has_value());
  // A second migration to version 2 fails instead of running again.
  EXPECT_EQ(migrate_to_v2(db).error(), "Local database operation failed");
}

TEST(SchemaScripts, VersionTwoFillsTheRoleCatalogueFromRolesInUse) {
  auto db = build_reference_schema(1).value();
  // e2's role is only spaces and s1's role is the upper-case "COOK"; the template brings "Waiter".
  exec(db,
       "INSERT INTO employees VALUES('e1','Ann','Cook','','',NULL,NULL,1);"
       "INSERT INTO employees VALUES('e2','Bob','   ','','',NULL,NULL,1);"
       "INSERT INTO shifts VALUES('s1','e1',0,3600,'UTC','1970-01-01T00:00','1970-01-01T01:00',0,'COOK','');"
       "INSERT INTO shift_templates VALUES('t1','Late','18:00','23:00',0,'Waiter');");
  ASSERT_TRUE(migrate_to_v2(db).has_value());
  auto roles = db.prepare("SELECT name FROM roles ORDER BY name");
  std::vector<std::string> names;
  while (roles->step().value()) names.push_back(roles->text(0).value());
  // The spaces give no entry, and the shift's "COOK" adds none beside e1's "Cook".
  EXPECT_EQ(names, (std::vector<std::string>{"Cook", "Waiter"}));
  // Only e1 gets an employee role; e2's blank role gives none.
  EXPECT_EQ(sqlite::query_integer(db, "SELECT count(*) FROM employee_roles").value(), 1);
  EXPECT_EQ(sqlite::query_text(db, "SELECT role FROM employee_roles WHERE employee_id='e1'").value(), "Cook");
}

TEST(StoredDataChecks, CountInvalidShiftsAndFields) {
  auto db = build_reference_schema(3).value();
  // Rows that break the limits can only come from a hand-edited file: write them past the checks.
  exec(db, "PRAGMA ignore_check_constraints=ON");
  // e3's name is 200 characters with 10081 in the sixth column, s3's end_local carries seconds, s2
  // starts and ends at 7200, and s4's shift_name is 101 characters.
  exec(db,
       "INSERT INTO employees VALUES('e1','  ','Cook','','',NULL,NULL,1);"
       "INSERT INTO employees VALUES('e2','Ann','Cook','','',NULL,NULL,1);"
       "INSERT INTO employees VALUES('e3','" + std::string(200, 'x') + "','','','',10081,NULL,1);"
       "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes)"
       " VALUES('s1','e2',0,3600,'UTC','1970-01-01T00:00','1970-01-01T01:00',60,'','');"
       "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes)"
       " VALUES('s2','e2',7200,7200,'UTC','1970-01-01T02:00','1970-01-01T02:00',0,'','');"
       "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes)"
       " VALUES('s3','e2',9000,12600,'UTC','1970-01-01T02:30','1970-01-01T03:30:00',0,'','');"
       "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,"
       "shift_name) VALUES('s4','e2',14400,18000,'UTC','1970-01-01T04:00','1970-01-01T05:00',0,'','','" +
       std::string(101, 'x') + "');");
  EXPECT_EQ(count_invalid_shifts(db).value(), 2);  // s1 break = length, s2 no length
  // e1 blank name, e3 target, s3 end_local length, and from version 3 on s4's name
  EXPECT_EQ(count_invalid_fields(db, 2).value(), 3);
  // s4's name adds the fourth field only when the checks are those of version 3.
  EXPECT_EQ(count_invalid_fields(db, 3).value(), 4);
  EXPECT_EQ(count_employees(db).value(), 3);
  EXPECT_EQ(count_shifts(db).value(), 4);
  // The rows break the program's limits but not SQLite's own file structure, so the integrity
  // check still answers "ok".
  EXPECT_EQ(run_integrity_check(db).value(), "ok");
}

}  // namespace
}  // namespace qv
