// The checks of a staged backup database: each case changes one thing in a copy of a valid
// workspace (as a damaged or hostile file would) and expects the first failing check's message.

#include "backups/backup_validation.h"
#include "db/errors.h"
#include "db/schema.h"
#include "location_schedule/week_fixture.h"
#include "rules/time_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Turns a local wall time in the fixture's zone into UTC seconds. When the time occurs twice, fold
// picks its earliest or latest instant.
int64_t instant(const std::string& local, const char* fold = "earliest") {
  return rules::local_to_utc(local, test::WeekFixture::kZone, fold).value();
}

// Writes a shift row as raw SQL with every column in table order. It takes the stored instants
// apart from the local texts, so a case can make them disagree. The zone is fixed to
// Europe/Berlin, the role to Cook, and the location defaults to North.
std::string shift_row(const std::string& id, const std::string& employee, const std::string& start_local,
                      const std::string& end_local, int64_t start_utc, int64_t end_utc,
                      const std::string& location = "North") {
  return "INSERT INTO shifts VALUES('" + id + "','" + employee + "'," + std::to_string(start_utc) + "," +
         std::to_string(end_utc) + ",'Europe/Berlin','" + start_local + "','" + end_local + "',0,'Cook','','" +
         location + "','')";
}

// The consistent form: the instants are derived from the local texts, taking the earliest instant
// of a repeated time.
std::string shift_row(const std::string& id, const std::string& employee, const std::string& start_local,
                      const std::string& end_local, const std::string& location = "North") {
  return shift_row(id, employee, start_local, end_local, instant(start_local), instant(end_local), location);
}

class BackupValidationTest : public test::WeekFixture {
 protected:
  // Builds one of each record the checks look at: an inactive location with an address, shifts at
  // two locations, weekly availability, an unavailable period, a template at the inactive location
  // and a staffing requirement.
  void SetUp() override {
    WeekFixture::SetUp();
    set_up_company();
    ok("location_save", Json{{"name", "Old"}, {"active", false}, {"address", "gone"}});
    save_shift(ann_, "2025-03-03T09:00", "2025-03-03T17:00", "North");
    save_shift(bob_, "2025-03-03T09:00", "2025-03-03T17:00", "South");
    exec("INSERT INTO employee_availability VALUES('a-1','" + ann_ + "',0,'09:00','00:00')");
    exec("INSERT INTO availability_exceptions VALUES('x-1','" + ann_ + "','2025-03-04','10:00','12:00')");
    exec("INSERT INTO shift_templates VALUES('t-1','Late','14:00','22:00',0,'','Old')");
    exec("INSERT INTO staffing_requirements VALUES('6F9619FF-8B86-D011-B42D-00C04FC964FF','2025-03-03','09:00',"
         "'17:00',30,'Cook','North',1,NULL,NULL,'')");
    // The truncating checkpoint moves every write into the main file and empties the write-ahead
    // log. Copying the single database file then carries every row written above.
    ASSERT_TRUE(db_.exec("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
  }

  // A copy of the workspace changed by `sql` (run with foreign keys off, as a foreign file is written).
  fs::path changed_copy(const std::string& sql) {
    // The counter gives every case a file of its own, so no case sees another's change.
    const fs::path copy = folder_.path() / ("case-" + std::to_string(++copies_) + ".sqlite");
    fs::copy_file(database_path(), copy);
    auto db = sqlite::Connection::open(copy.string(), SQLITE_OPEN_READWRITE);
    EXPECT_TRUE(db.has_value());
    // Foreign keys are off so a case can write dangling references. The script text is streamed on
    // failure to show which change broke.
    EXPECT_TRUE(db->exec(("PRAGMA foreign_keys=OFF;" + sql).c_str()).has_value()) << sql;
    return copy;
  }

  std::string outcome(const std::string& sql, int64_t version = 3) {
    // Version 3 by default, matching the fixture's workspace. Success and failure fold into one
    // string, so each case compares a single value: the error message, or "counts
    // employees/shifts".
    auto counts = validate_backup_database(changed_copy(sql), "owner", version);
    if (!counts) return counts.error();
    return "counts " + std::to_string(counts->employees) + "/" + std::to_string(counts->shifts);
  }

  int copies_ = 0;
};

TEST_F(BackupValidationTest, EachCheckAnswersItsMessage) {
  constexpr const char* kStructure = "Backup database structure is unsupported or unsafe";
  constexpr const char* kMismatch = "Backup owner or schema mismatch";
  const std::string repeated_start = "2025-10-26T02:30";
  // Each case holds its name, the SQL run on a fresh copy, and the exact answer expected from
  // outcome() at the default version.
  struct Case {
    const char* name;
    std::string sql;
    std::string expected;
  };
  // The unchanged copy answers 3/2, so cases that add a valid shift expect 3/3. Any extra schema
  // object, or table text that differs only in spacing, is a structure error. The 31-day shift
  // passes and one second more fails, so that limit includes itself. Touching shifts pass and a
  // one-minute overlap fails. hex(zeroblob(41)) gives 82 characters, cut to 81; hex(zeroblob(251))
  // gives 502, beyond 500.
  const Case cases[] = {
      {"unchanged", "", "counts 3/2"},
      {"extra index", "CREATE INDEX extra ON employees(name)", kStructure},
      {"trigger", "CREATE TRIGGER t AFTER INSERT ON employees BEGIN SELECT 1; END", kStructure},
      {"view", "CREATE VIEW v AS SELECT 1", kStructure},
      {"table text differs in spacing only",
       "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql,'owner TEXT','owner  TEXT') "
       "WHERE name='profile'",
       kStructure},
      // A read-only connection knows no CHECK constraints: these are counted apart.
      {"broken CHECK", "PRAGMA ignore_check_constraints=ON; UPDATE employees SET active=7 WHERE name='Cid'",
       "SQLite integrity check failed"},
      {"broken CHECK of staffing",
       "PRAGMA ignore_check_constraints=ON; UPDATE staffing_requirements SET headcount=0",
       "SQLite integrity check failed"},
      {"NULL under NOT NULL",
       "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql,'name TEXT NOT NULL','name TEXT') "
       "WHERE name='employees'; PRAGMA writable_schema=RESET; UPDATE employees SET name=NULL WHERE name='Cid'; "
       "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql,'name TEXT,','name TEXT NOT NULL,') "
       "WHERE name='employees'; PRAGMA writable_schema=RESET",
       "SQLite integrity check failed"},
      {"other owner", "UPDATE profile SET owner='Owner'", kMismatch},
      {"other version", "PRAGMA user_version=2", kMismatch},
      {"a migration of its version not recorded", "DELETE FROM schema_migrations WHERE version=2", kStructure},
      {"dangling reference", "INSERT INTO employee_roles VALUES('ghost','Cook')", "Backup has invalid record references"},
      {"phone of 81 characters", "UPDATE employees SET phone=substr(hex(zeroblob(41)),1,81) WHERE name='Cid'",
       "Backup contains unsupported employee or shift fields"},
      {"NUL in a name", "UPDATE employees SET name='A'||char(0)||'B' WHERE name='Cid'",
       "Backup contains unsupported employee or shift fields"},
      {"company name not text", "UPDATE company_settings SET name=x'41'", "Invalid company settings"},
      {"blank company name", "UPDATE company_settings SET name=' '||char(12288)", "Invalid company name in backup"},
      {"unknown zone", "UPDATE company_settings SET timezone='Mars/Base'", "Invalid workplace timezone"},
      {"shifts without settings", "DELETE FROM company_settings", "Invalid workplace or shift duration in backup"},
      {"unavailable period without settings",
       "DELETE FROM company_settings; DELETE FROM shifts; DELETE FROM staffing_requirements",
       "Backup unavailable period has no workplace timezone"},
      {"shift of exactly 31 days", shift_row("s-31", cid_, "2025-01-01T09:00", "2025-02-01T09:00"), "counts 3/3"},
      {"shift one second longer",
       shift_row("s-31", cid_, "2025-01-01T09:00", "2025-02-01T09:00", instant("2025-01-01T09:00"),
                 instant("2025-02-01T09:00") + 1),
       "Invalid workplace or shift duration in backup"},
      {"shift in another zone", "UPDATE shifts SET timezone='Europe/Paris'",
       "Invalid workplace or shift duration in backup"},
      {"repeated time at its later instant",
       shift_row("s-r", cid_, repeated_start, "2025-10-26T05:00", instant(repeated_start, "latest"),
                 instant("2025-10-26T05:00")),
       "counts 3/3"},
      {"repeated time at neither instant",
       shift_row("s-r", cid_, repeated_start, "2025-10-26T05:00", instant(repeated_start, "latest") + 60,
                 instant("2025-10-26T05:00")),
       "Backup shift local time disagrees with its stored instant"},
      {"start in the skipped hour",
       shift_row("s-s", cid_, "2025-03-30T02:30", "2025-03-30T05:00", instant("2025-03-30T01:30"),
                 instant("2025-03-30T05:00")),
       rules::kSkippedTimeError},
      {"unavailable period ending before it starts", "UPDATE availability_exceptions SET end='09:00'",
       "Invalid unavailable period in backup"},
      {"weekly availability of no length", "UPDATE employee_availability SET end='09:00'",
       "Invalid weekly availability in backup"},
      {"weekly availability end unreadable", "UPDATE employee_availability SET start='x', end='9:00'",
       "Invalid time"},
      {"shifts that touch", shift_row("s-t", ann_, "2025-03-03T17:00", "2025-03-03T18:00"), "counts 3/3"},
      {"shifts that overlap by a minute", shift_row("s-o", ann_, "2025-03-03T16:59", "2025-03-03T18:00"),
       "Backup contains overlapping employee shifts"},
      {"unnamed role", "INSERT INTO roles VALUES('   ',1)", "Backup has unnamed catalog entries"},
      {"address over 500 characters", "UPDATE locations SET address=hex(zeroblob(251)) WHERE name='Old'",
       "Invalid address"},
      {"shift at no location", "UPDATE shifts SET location='Nowhere' WHERE employee_id='" + bob_ + "'",
       kLocalDbError},
      {"staffing id not an identifier", "UPDATE staffing_requirements SET id='x'", "Invalid staffing ID in backup"},
      {"staffing interval of a whole day", "UPDATE staffing_requirements SET end='09:00'",
       "Staffing interval must be shorter than 24 hours"},
      {"staffing role unknown", "UPDATE staffing_requirements SET role='Chef'", kLocalDbError},
  };
  // The case name goes into the failure message, since the copies themselves carry only a number.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.sql), c.expected) << c.name;
  }
}

TEST_F(BackupValidationTest, VersionOfTheArchiveDecidesTheReferenceAndTheStaffingChecks) {
  // A version-3 file claimed as version 2 fails on its structure. A claimed version 4 is refused
  // as unsupported.
  EXPECT_EQ(outcome("", 2), "Backup database structure is unsupported or unsafe");
  EXPECT_EQ(outcome("", 4), "Unsupported schema version");

  // Version 0: the version-1 structure without a version, and no staffing tables to check.
  test::TempFolder folder;
  const fs::path path = folder.path() / "v0.sqlite";
  {
    // A version-1 schema with the owner, then user_version cleared, as a version-0 file would have
    // it.
    auto db = sqlite::Connection::open(path.string(), kWorkspaceOpenFlags);
    ASSERT_TRUE(db && test::apply_schema_v1_with_owner(*db, "owner"));
    ASSERT_TRUE(db->exec("PRAGMA user_version=0"));
  }
  // Version 0 has no staffing tables to check, and this empty file counts zero employees and zero
  // shifts.
  auto counts = validate_backup_database(path, "owner", 0);
  ASSERT_TRUE(counts.has_value()) << counts.error();
  EXPECT_EQ(counts->employees, 0);
  EXPECT_EQ(counts->shifts, 0);
  // Both the stored version and the owner must match what the archive claims.
  EXPECT_EQ(validate_backup_database(path, "owner", 1).error(), "Backup owner or schema mismatch");
  EXPECT_EQ(validate_backup_database(path, "other", 0).error(), "Backup owner or schema mismatch");

  // The migrations recorded are exactly those of the version: restored, a version-2 file that
  // already records version 3 fails its migration to version 3.
  const fs::path v2 = folder.path() / "v2.sqlite";
  {
    auto db = sqlite::Connection::open(v2.string(), kWorkspaceOpenFlags);
    ASSERT_TRUE(db && test::apply_schema_v1_with_owner(*db, "owner") && migrate_to_v2(*db));
  }
  EXPECT_TRUE(validate_backup_database(v2, "owner", 2).has_value());
  // Both files get an extra recorded migration 3. Each is then rejected as a structure problem,
  // though the version-2 file passed just before.
  for (const auto& [file, version] : {std::pair{v2, 2}, std::pair{path, 0}}) {
    {
      auto db = sqlite::Connection::open(file.string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(db && db->exec("INSERT INTO schema_migrations VALUES(3,'2025-03-01 09:30:12')"));
    }
    EXPECT_EQ(validate_backup_database(file, "owner", version).error(),
              "Backup database structure is unsupported or unsafe")
        << file;
  }

  // Not a database at all.
  std::ofstream(folder.path() / "noise.sqlite") << std::string(4096, 'x');
  // Bytes that are not a database fail with the local database error, not with a validation
  // message.
  EXPECT_EQ(validate_backup_database(folder.path() / "noise.sqlite", "owner", 3).error(), kLocalDbError);
}

TEST_F(BackupValidationTest, NothingIsWrittenToTheStagedFile) {
  // An unchanged copy. Its bytes are read in full before validation runs.
  const fs::path copy = changed_copy("");
  std::ifstream before_in(copy, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(before_in), {}};
  ASSERT_TRUE(validate_backup_database(copy, "owner", 3).has_value());
  std::ifstream after_in(copy, std::ios::binary);
  // Comparing the whole file catches any write the validator makes, not only changes to rows.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after_in), {}), before);
}

// The one-pass search answers exactly what comparing every pair of an employee's shifts answers.
TEST(OverlapSearch, AgreesWithThePairwiseComparison) {
  // A version-1 reference schema with foreign keys off, so shifts can name employees that do not
  // exist. The insert fills only the columns the overlap search reads.
  auto db = build_reference_schema(1);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->exec("PRAGMA foreign_keys=OFF"));
  auto insert = db->prepare("INSERT INTO shifts VALUES(?,?,?,?,'Z','','',0,'','')");
  ASSERT_TRUE(insert.has_value());
  // The fixed seed makes all 400 trials the same on every run.
  std::mt19937 random(7);
  int overlapping = 0;
  for (int trial = 0; trial < 400; ++trial) {
    ASSERT_TRUE(db->exec("DELETE FROM shifts"));
    // One to eight shifts per trial, starting at minute 0 to 19 and lasting 1 to 6 minutes, among
    // three employees. For example, a 5-minute shift at minute 3 and one starting at minute 8 only
    // touch.
    const int shifts = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < shifts; ++i) {
      // Few employees and a short range of whole minutes: equal starts, touching and nested shifts occur often.
      const int64_t start = 60 * static_cast<int64_t>(random() % 20);
      const int64_t length = 60 * (1 + static_cast<int64_t>(random() % 6));
      ASSERT_TRUE(insert->bind_all("s" + std::to_string(i), "e" + std::to_string(random() % 3), start, start + length));
      ASSERT_TRUE(insert->run());
      insert->reset();
    }
    // a.id<b.id counts each pair once, and the shifts are compared as half-open, so a shift ending
    // as another starts is no overlap.
    auto pairwise = db->prepare(
        "SELECT 1 FROM shifts a JOIN shifts b ON a.employee_id=b.employee_id AND a.id<b.id AND "
        "a.start_utc<b.end_utc AND a.end_utc>b.start_utc LIMIT 1");
    ASSERT_TRUE(pairwise.has_value());
    const bool expected = pairwise->step().value();
    overlapping += expected;
    auto found = has_overlapping_shifts(*db);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(*found, expected) << "trial " << trial;
  }
  // The bounds make both answers occur often, so agreement is tested on overlapping and
  // non-overlapping sets alike.
  EXPECT_GT(overlapping, 50);
  EXPECT_LT(overlapping, 350);
}

}  // namespace
}  // namespace qv
