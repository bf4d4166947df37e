// Reading a chosen archive: every check of its bytes in order, the staged file, and the pending
// restore that a preview leaves (or drops).

#include "backups/archive_reader.h"
#include "db/errors.h"
#include "platform/uuid.h"
#include "restore_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

namespace fs = std::filesystem;

// The owner the archives are written for. The owner check is case-sensitive: "Owner-1" is refused.
constexpr const char* kOwner = "owner-1";

test::Archive valid_archive() {
  // The image is plain text, not a database. It passes the byte checks, but reading it from a file
  // then fails at the database validation, which is why a passing case expects kLocalDbError from
  // read_backup_archive.
  test::Archive archive{Json{{"createdAt", "2025-03-01T09:30:12+00:00"},
                             {"format", 1},
                             {"owner", kOwner},
                             {"schemaVersion", 3}},
                        "not checked here"};
  // Passing the archive's own image back through with_image yields metadata that also holds the
  // "sha256" and "size" keys, which the digest and size cases then change.
  return archive.with_image(archive.image);
}

// Only the metadata is changed; the image and the digest stay. Each case thus differs from a
// passing archive in one key, and a key set to test::kAbsent stands for one left out.
test::Archive with(Json changes) {
  test::Archive archive = valid_archive();
  archive.metadata = test::changed(archive.metadata, changes);
  return archive;
}

// Builds an archive by hand: the magic, then the length as four bytes, least significant first,
// then the metadata and the image as given, so that the length and the content can disagree.
// Example: 8192 (0x2000) is written as 0x00, 0x20, 0x00, 0x00.
std::string with_length(uint32_t length, const std::string& metadata, const std::string& image) {
  std::string bytes(kArchiveMagic);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
  return bytes + metadata + image;
}

// One bit changed at `at`; a negative position counts from the end.
std::string flipped(std::string bytes, long at) {
  // For a negative `at` the unsigned sum wraps, so -1 gives size() - 1. at() throws on a position
  // outside the bytes.
  char& byte = bytes.at(at < 0 ? bytes.size() + at : static_cast<size_t>(at));
  // Toggling the lowest bit makes the byte differ from before in every case.
  byte = static_cast<char>(byte ^ 0x01);
  return bytes;
}

// The magic takes 18 bytes and the length 4, so 22 bytes is the smallest size that passes the size
// check. From there on the metadata decides the message: with a length of 0 there is no JSON value
// to read.
TEST(ArchiveChecks, FirstFailingCheckDecidesTheMessage) {
  const std::string good = valid_archive().bytes();
  const std::string metadata = dump_json(valid_archive().metadata);
  // The same digest in capitals; the digest is compared as exact text, so only the case differs
  // and it still fails.
  const std::string upper_digest = [] {
    std::string digest = valid_archive().metadata["sha256"];
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
  }();
  // Spaces after the JSON value pad the metadata to exactly 8192 bytes, the largest length
  // accepted. One more space, with a length of 8193, is refused. Whitespace after the value is
  // accepted, while a second value or a NUL is not.
  const std::string padded = metadata + std::string(8192 - metadata.size(), ' ');
  // Longer than the pieces a file is read in, with a length that is no multiple of them.
  const test::Archive large = valid_archive().with_image(std::string((size_t{3} << 20) + 5, 'x'));
  // The offset of the first image byte: the 22 header bytes plus the metadata length.
  const long large_image_at = static_cast<long>(large.bytes().size() - large.image.size());
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // "" when the archive passes
  };
  // The order of the checks shows in the cases. A metadata array gets the schema message rather
  // than the format or owner one, and a foreign owner with a damaged image gets the owner message,
  // not the digest one. schemaVersion must be an integer from 0 to 3, and format the integer 1,
  // not 1.0. createdAt needs a real date, a time and an offset; lower-case letters, a leap second,
  // a space separator and a fraction are accepted.
  const Case cases[] = {
      {"valid", good, ""},
      {"21 bytes", good.substr(0, 21), "Invalid backup size"},
      {"22 bytes", with_length(0, "", ""), "Invalid backup metadata"},
      {"magic line ending in CR LF", "QUORVALE-BACKUP-1\r\n" + good.substr(18), "Unsupported backup format"},
      {"flipped magic byte", flipped(good, 3), "Unsupported backup format"},
      {"length reaching past the image", with_length(uint32_t(good.size()), metadata, "x"), "Invalid backup metadata"},
      {"metadata of 8192 bytes", with_length(8192, padded, "not checked here"), ""},
      {"metadata of 8193 bytes", with_length(8193, padded + " ", "not checked here"), "Invalid backup metadata"},
      {"flipped metadata byte", flipped(good, 22), "Invalid backup metadata"},
      {"two JSON values", with_length(uint32_t(metadata.size() + 3), metadata + " {}", "x"), "Invalid backup metadata"},
      {"text after a NUL byte", with_length(uint32_t(metadata.size() + 4), metadata + std::string("\0{{{", 4), "x"),
       "Invalid backup metadata"},
      {"byte order mark", with_length(uint32_t(metadata.size() + 3), "\xEF\xBB\xBF" + metadata, "x"),
       "Invalid backup metadata"},
      {"metadata an array", with_length(2, "[]", "x"), "Unsupported newer or incompatible schema"},
      {"schema 4", with({{"schemaVersion", 4}}).bytes(), "Unsupported newer or incompatible schema"},
      {"schema -1", with({{"schemaVersion", -1}}).bytes(), "Unsupported newer or incompatible schema"},
      {"schema 3.0", with({{"schemaVersion", 3.0}}).bytes(), "Unsupported newer or incompatible schema"},
      {"schema text", with({{"schemaVersion", "3"}}).bytes(), "Unsupported newer or incompatible schema"},
      {"schema 0", with({{"schemaVersion", 0}}).bytes(), ""},
      {"format 2", with({{"format", 2}}).bytes(), "Unsupported backup format"},
      {"format 1.0", with({{"format", 1.0}}).bytes(), "Unsupported backup format"},
      {"format text", with({{"format", "1"}}).bytes(), "Unsupported backup format"},
      {"owner in other case", with({{"owner", "Owner-1"}}).bytes(), "Backup belongs to a different account"},
      {"owner missing", with({{"owner", test::kAbsent}}).bytes(), "Backup belongs to a different account"},
      {"other owner and damaged image", flipped(with({{"owner", "x"}}).bytes(), -1),
       "Backup belongs to a different account"},
      {"date without time", with({{"createdAt", "2025-03-01"}}).bytes(), "Invalid backup creation date"},
      {"time without offset", with({{"createdAt", "2025-03-01T09:30:12"}}).bytes(), "Invalid backup creation date"},
      {"day that does not exist", with({{"createdAt", "2025-02-29T09:30:12Z"}}).bytes(), "Invalid backup creation date"},
      {"lower-case letters and a fraction", with({{"createdAt", "2024-02-29t23:59:60.5z"}}).bytes(), ""},
      {"other offset", with({{"createdAt", "2025-03-01 09:30:12-05:30"}}).bytes(), ""},
      {"flipped image byte", flipped(good, -1), "Backup integrity verification failed"},
      {"truncated image", good.substr(0, good.size() - 1), "Backup integrity verification failed"},
      {"size one more", with({{"size", valid_archive().image.size() + 1}}).bytes(), "Backup integrity verification failed"},
      {"size as text", with({{"size", std::to_string(valid_archive().image.size())}}).bytes(),
       "Backup integrity verification failed"},
      {"digest in upper case", with({{"sha256", upper_digest}}).bytes(), "Backup integrity verification failed"},
      {"image of several pieces", large.bytes(), ""},
      {"image of several pieces, last byte flipped", flipped(large.bytes(), -1),
       "Backup integrity verification failed"},
      {"image of several pieces, first byte flipped", flipped(large.bytes(), large_image_at),
       "Backup integrity verification failed"},
  };
  // The same checks in the same order whether the bytes are in memory or read from the chosen file;
  // an archive that passes them all reaches the validation of its database (these images are no
  // databases), and nothing stays staged either way.
  test::TempFolder folder;
  const fs::path staging = folder.path() / "staging";
  for (const Case& c : cases) {
    auto parsed = parse_backup_archive(c.bytes, kOwner);
    // An empty text stands for a pass, so one comparison covers both passing and failing cases.
    EXPECT_EQ(parsed ? std::string() : parsed.error(), c.expected) << c.name;
    const fs::path file = folder.path() / "chosen.qvbk";
    test::write_bytes(file, c.bytes);
    // The same bytes read from a file must fail with the same message. A passing case fails only
    // at the database validation, because these images are no databases.
    auto staged = read_backup_archive(file, staging, kOwner);
    ASSERT_FALSE(staged.has_value()) << c.name;
    EXPECT_EQ(staged.error(), c.expected.empty() ? std::string(kLocalDbError) : c.expected) << c.name;
    // The staging folder may not exist, but if it does it must be empty after each failure.
    EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging)) << c.name;
  }
}

// Keys the format does not know are kept as read, a nested object with a null included. The image
// is exactly the bytes after the metadata.
TEST(ArchiveChecks, KeysBeyondTheFormatAreKeptAndTheImageIsEverythingAfterTheMetadata) {
  test::Archive archive = with({{"note", {{"b", 1}, {"a", nullptr}}}});
  const std::string bytes = archive.bytes();
  auto parsed = parse_backup_archive(bytes, kOwner);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->metadata, archive.metadata);
  EXPECT_EQ(parsed->schema_version, 3);
  EXPECT_EQ(std::string(parsed->image.begin(), parsed->image.end()), archive.image);
}

TEST(ArchiveChecks, FilesThatCannotBeReadAndFilesOfTheWrongSize) {
  test::TempFolder folder;
  const fs::path staging = folder.path() / "staging";
  test::write_bytes(folder.path() / "short.qvbk", valid_archive().bytes().substr(0, 21));
  fs::create_directory(folder.path() / "folder.qvbk");
  // A missing file and a folder both give kBackupAccessError, not a message about the bytes.
  EXPECT_EQ(read_backup_archive(folder.path() / "missing.qvbk", staging, kOwner).error(), kBackupAccessError);
  EXPECT_EQ(read_backup_archive(folder.path() / "folder.qvbk", staging, kOwner).error(), kBackupAccessError);
  EXPECT_EQ(read_backup_archive(folder.path() / "short.qvbk", staging, kOwner).error(), "Invalid backup size");
  // Every failure here comes before staging, so the staging folder is never made.
  EXPECT_FALSE(fs::exists(staging));
}

class RestorePreviewTest : public test::RestoreFixture {};

// The answer holds the metadata keys plus employeeCount, shiftCount and token, in sorted key
// order. A "token" key in the file is replaced by the generated one.
TEST_F(RestorePreviewTest, AnswersTheMetadataWithCountsAndAToken) {
  test::Archive archive = test::Archive::read(archive_);
  archive.metadata["note"] = Json::array({1, "two"});
  archive.metadata["token"] = "from the file";
  auto answer = preview(variant("noted", archive.bytes()));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  std::vector<std::string> keys;
  for (const auto& item : answer->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "employeeCount", "format", "note", "owner", "schemaVersion",
                                            "sha256", "shiftCount", "size", "token"}));
  // Both counts are compared as dumped text: the archive holds Ada and her one shift, and "1"
  // rules out a real number.
  EXPECT_EQ(dump_json((*answer)["employeeCount"]), "1");
  EXPECT_EQ(dump_json((*answer)["shiftCount"]), "1");
  EXPECT_EQ((*answer)["note"], archive.metadata["note"]);
  for (const char* key : {"createdAt", "format", "owner", "schemaVersion", "sha256", "size"}) {
    // Compared as dumped text, so an integer that came back as a real number would differ.
    EXPECT_EQ(dump_json((*answer)[key]), dump_json(archive.metadata[key])) << key;
  }
  const std::string token = (*answer)["token"];
  // 36 characters with '4' at index 14 is the layout of a version 4 UUID.
  EXPECT_TRUE(platform::is_uuid_text(token) && token.size() == 36 && token[14] == '4') << token;
  // The staged file is the image byte for byte (SQLite may keep its journals beside it).
  EXPECT_EQ(test::read_bytes(profile_ / "staging" / ("restore-" + token + ".sqlite")), archive.image);
}

TEST_F(RestorePreviewTest, OnlyTheNewestPreviewStaysPending) {
  const std::string first = token_of(archive_);
  const fs::path first_staged = profile_ / "staging" / ("restore-" + first + ".sqlite");
  ASSERT_TRUE(fs::exists(first_staged));

  // Cancelling keeps it; choosing another archive replaces it.
  EXPECT_EQ(preview(std::nullopt), Result(Json(nullptr)));
  const std::string second = token_of(archive_);
  EXPECT_FALSE(fs::exists(first_staged));
  // A new preview removes the earlier staged file, and the earlier token is then refused as
  // expired.
  EXPECT_EQ(restore(first).error(), "Restore preview expired");

  // A file that fails its checks drops the pending restore too.
  EXPECT_EQ(preview(variant("short", "QUORVALE")).error(), "Invalid backup size");
  EXPECT_EQ(restore(second).error(), "Choose and preview a backup first");
  EXPECT_EQ(names_in("staging"), std::set<std::string>{});
}

// A run killed while a preview was pending leaves its staged copy; the next preview removes it, and
// so does the next start, which may be a long while before any preview.
TEST_F(RestorePreviewTest, StagedFilesLeftByAnEarlierRunGoAtTheNextPreviewOrStart) {
  const fs::path staging = profile_ / "staging";
  // A staged name of the exact form "restore-<lower-case UUID>.sqlite"; the files in `foreign`
  // differ by case, name or ending and must be kept.
  const std::string stale = "restore-6e1b5a70-4c2e-4f5e-9a55-0d7b7c1c2f3a.sqlite";
  const std::set<std::string> foreign = {"restore-6E1B5A70-4C2E-4F5E-9A55-0D7B7C1C2F3A.sqlite", "notes.txt",
                                         "restore-6e1b5a70-4c2e-4f5e-9a55-0d7b7c1c2f3a.sqlite.bak"};
  struct Case {
    const char* name;
    std::function<std::set<std::string>()> next;  // answers the staged files it made
  };
  const Case cases[] = {
      {"the next preview", [&] { return std::set<std::string>{"restore-" + token_of(archive_) + ".sqlite"}; }},
      {"the next start",
       [&] {
         // The shared state is closed before a new one opens the same profile folder, as at a
         // restart.
         shared_.close();
         SharedState restarted(folder_.path() / "Quorvale/Schedule", dialogs_);
         const Json load = {{"request", {{"op", "load"}, {"payload", {{"week", "2025-03-03"}}}}}};
         // The cleanup is done by the time this first command after the start is answered; the
         // start itself stages nothing.
         EXPECT_TRUE(dispatch_command(restarted, load).has_value());
         return std::set<std::string>{};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(staging);
    for (const std::string& name : foreign) test::write_bytes(staging / name, "keep");
    // The journal endings go too. names_in hides "-wal" and "-shm", so those two are checked
    // directly below, while a "-journal" left behind would show in names_in.
    for (const char* ending : {"", "-wal", "-shm", "-journal"}) test::write_bytes(staging / (stale + ending), "stale");
    std::set<std::string> expected = foreign;
    expected.merge(c.next());
    EXPECT_EQ(names_in("staging"), expected);
    for (const char* ending : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(staging / (stale + ending))) << ending;
  }
}

// Backups crafted to pass every check of the archive's bytes while holding what the program never
// writes: each is refused with the message of the check that names it, nothing is staged, and the
// workspace stays as it was. Restored, each of them broke every later save or load.
TEST_F(RestorePreviewTest, RefusesBackupsHoldingWhatTheProgramNeverWrites) {
  constexpr const char* kStructure = "Backup database structure is unsupported or unsafe";
  constexpr const char* kFields = "Backup contains unsupported employee or shift fields";
  // A trigger that, on each insert into shifts, deletes every other shift.
  const std::string wipe = " AFTER INSERT ON shifts BEGIN DELETE FROM shifts WHERE id<>new.id; END";
  auto snapshot = [](const std::string& value) {
    return "INSERT INTO published_schedule_snapshots VALUES('p-1','2025-03-03','2025-03-04T10:00:00Z'," + value + ")";
  };
  auto stored_result = [](const std::string& value) {
    return "INSERT INTO bulk_requests VALUES('1b4e28ba-2fa1-41d2-883f-0016d3cca427'," + value + ")";
  };
  // A statistics table of the file's own definition, which SQLite reads whenever it loads the schema:
  // the `stored` columns, filled by `fill` (an insert into x), then a `computed` column. The column
  // is added to the definition last, as neither the insert nor a load of the schema here runs it.
  auto planted_statistics = [](const std::string& stored, const std::string& computed, const std::string& fill) {
    return "CREATE TABLE x(" + stored + "); " + fill +
           "; PRAGMA writable_schema=ON; UPDATE sqlite_master SET name='sqlite_stat1',tbl_name='sqlite_stat1',"
           "sql='CREATE TABLE sqlite_stat1(" + stored + "," + computed + ")' WHERE name='x'; "
           "PRAGMA writable_schema=RESET";
  };
  // Each row calls like() 390 times over a text of 3,000 bytes.
  std::string like_calls = "like(p,t)";
  for (int i = 1; i < 390; ++i) like_calls += "+like(p,t)";
  // Each column names the one before twice.
  std::string doubling = "a1 AS (a0+a0)";
  for (int i = 2; i <= 20; ++i) {
    const std::string before = "a" + std::to_string(i - 1);
    doubling += ",a" + std::to_string(i) + " AS (" + before + "+" + before + ")";
  }
  struct Case {
    const char* name;
    std::string sql;
    std::string expected;
  };
  // Schema objects named outside what the program creates are refused whatever their case or way
  // in, as are schema text longer than any the program writes and statistics other than the rows
  // ANALYZE writes for this schema. Wrong value types in employees and shifts give the fields
  // message; in other tables, the error of the check that reads them.
  const Case cases[] = {
      {"trigger whose name the old pattern matched", "CREATE TRIGGER sqlitex_wipe" + wipe, kStructure},
      {"trigger named so in capitals", "CREATE TRIGGER SQLITEXWIPE" + wipe, kStructure},
      {"view whose name the old pattern matched", "CREATE VIEW sqlite1v AS SELECT 1", kStructure},
      {"schema text longer than any the program writes",
       "CREATE VIEW padded AS SELECT '" + std::string(5000, 'x') + "'", kStructure},
      {"trigger written into the schema table under the reserved prefix",
       "PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES('trigger','sqlite_evil','shifts',0,"
       "'CREATE TRIGGER sqlite_evil" + wipe + "'); PRAGMA writable_schema=RESET",
       kStructure},
      {"real number of target minutes", "UPDATE employees SET target_minutes=12.5", kFields},
      {"real number of break minutes", "UPDATE shifts SET break_minutes=15.5", kFields},
      {"instants stored as text",
       "UPDATE shifts SET start_utc=start_utc||'x', end_utc=end_utc||'x'", kFields},
      {"bytes for an e-mail address", "UPDATE employees SET email=x'41'", kFields},
      {"real number in a template's break",
       "INSERT INTO shift_templates VALUES('t-1','Late','14:00','22:00',2.5,'Cook','')", kLocalDbError},
      {"week key left NULL", "INSERT INTO schedule_weeks VALUES(NULL,'Draft')", kLocalDbError},
      {"snapshot stored as bytes", snapshot("x'7b7d'"), kLocalDbError},
      {"snapshot cut short", snapshot("'{\"week\":\"2025-03-03\",\"shifts\":['"), "Invalid published snapshot"},
      {"snapshot of another shape", snapshot("'[\"2025-03-03\"]'"), "Invalid published snapshot"},
      {"statistics table read through a computed column",
       planted_statistics("tbl,idx,st", "stat AS (hex(zeroblob(10000000)))",
                          "INSERT INTO x(tbl,idx,st) VALUES('shifts','shifts_employee_time','1 1 1'),('shifts',NULL,'1')"),
       kStructure},
      {"statistics rows too many to load, read through a computed column",
       planted_statistics("tbl,idx,st", "stat AS (hex(zeroblob(400)))",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
                          "INSERT INTO x(tbl,idx,st) SELECT 'shifts',NULL,'1' FROM n"),
       kStructure},
      {"statistics read through hundreds of like() calls over long values",
       planted_statistics("tbl,idx,t,p", "stat AS (" + like_calls + ")",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50) "
                          "INSERT INTO x(tbl,idx,t,p) SELECT 'shifts',NULL,printf('%.*c',3000,'a'),"
                          "'%'||printf('%.*c',1058,'a')||'b' FROM n"),
       kStructure},
      {"statistics read through a computed column whose program doubles with each column it names",
       planted_statistics("tbl,idx,a0", doubling + ",stat AS (a20)", "INSERT INTO x VALUES('shifts',NULL,1)"),
       kStructure},
      // Statistics are read at every start: only rows as ANALYZE writes them for this schema pass.
      {"statistics value of a megabyte",
       "ANALYZE; INSERT INTO sqlite_stat1 VALUES('shifts',NULL,printf('%.*c',1000000,'1'))", kStructure},
      {"statistics value longer than any index gives",
       "ANALYZE; INSERT INTO sqlite_stat1 VALUES('shifts',NULL,printf('%.*c',200,'1'))", kStructure},
      {"statistics of words", "ANALYZE; INSERT INTO sqlite_stat1 VALUES('shifts',NULL,'10 unordered')", kStructure},
      {"statistics stored as bytes", "ANALYZE; INSERT INTO sqlite_stat1 VALUES('shifts',NULL,x'3130')", kStructure},
      {"statistics of a table the schema lacks", "ANALYZE; INSERT INTO sqlite_stat1 VALUES('elsewhere',NULL,'10')",
       kStructure},
      {"more statistics rows than ANALYZE writes",
       "ANALYZE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100) "
       "INSERT INTO sqlite_stat1 SELECT 'shifts',NULL,'1' FROM n",
       kStructure},
      {"statistics of another table's index",
       "ANALYZE; INSERT INTO sqlite_stat1 VALUES('employees','shifts_employee_time','10 1 1 1')", kStructure},
      {"sequence table that no table of the schema has",
       "PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES('table','sqlite_sequence','sqlite_sequence',0,"
       "'CREATE TABLE sqlite_sequence(name,seq)'); PRAGMA writable_schema=RESET",
       kStructure},
      {"statistics table this library never writes",
       "PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES('table','sqlite_stat4','sqlite_stat4',0,"
       "'CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)'); PRAGMA writable_schema=RESET",
       kStructure},
      {"migrations recorded beyond the archive's version",
       "INSERT INTO schema_migrations VALUES(4,'2026-01-01 00:00:00'),(99,'2026-01-01 00:00:00')", kStructure},
      {"shift name longer than a save takes", "UPDATE shifts SET shift_name=printf('%.*c',101,'x')", kFields},
      {"requirement's shift name longer than a save takes",
       "INSERT INTO staffing_requirements VALUES('0b4e28ba-2fa1-41d2-883f-0016d3cca427','2025-03-04','09:00',"
       "'17:00',0,'Cook','',1,NULL,NULL,printf('%.*c',101,'x'))",
       "Invalid name"},
      {"stored result of another shape", stored_result("'[1]'"), kStoredResultError},
      {"stored result of a megabyte", stored_result("'{\"count\":1'||printf('%.*c',1000000,' ')||'}'"),
       kStoredResultError},
      // A break as long as its shift also breaks a CHECK constraint: the shift check names it first.
      {"break as long as its shift", "PRAGMA ignore_check_constraints=ON; UPDATE shifts SET break_minutes=480",
       "Backup contains invalid shifts"},
  };
  // The control: the archive as the program made it passes, through the same path.
  const test::Archive made = test::Archive::read(archive_);
  // The archive as the program made it, rewritten through the scratch file with no change, must
  // pass, so any refusal below comes from the crafted SQL alone.
  ASSERT_TRUE(preview(variant("made", made.with_database_change(folder_.path() / "scratch", "").bytes())));
  // SQLite's own statistics as it writes them, and a stored result as a bulk operation writes it.
  ASSERT_TRUE(preview(variant("analysed", made.with_database_change(folder_.path() / "scratch",
                                                                    "ANALYZE; " + stored_result("'{\"count\":3}'"))
                                              .bytes())));
  // The week and the profile's file names are taken before the cases; each refused preview must
  // leave both as they were.
  const Json week_before = ok("load", {{"week", "2025-03-03"}});
  const std::set<std::string> profile_before = names_in("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = preview(variant("crafted", made.with_database_change(folder_.path() / "scratch", c.sql).bytes()));
    // "passed" stands for a successful preview, so a case that passes shows up as a mismatch
    // against its expected message.
    EXPECT_EQ(answer ? std::string("passed") : answer.error(), c.expected);
    EXPECT_EQ(names_in("staging"), std::set<std::string>{});
    EXPECT_EQ(ok("load", {{"week", "2025-03-03"}}), week_before);
    EXPECT_EQ(names_in(""), profile_before);
  }
}

}  // namespace
}  // namespace qv
