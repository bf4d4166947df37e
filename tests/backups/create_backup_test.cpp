/*
 * Tests creating backup archives from a live workspace: the archive's name, header, metadata and
 * image, and the inclusive size limit. They also cover failures on an unusable folder or a busy
 * source, pruning to twenty archive names and removal of stale working files. The remaining checks
 * are private file modes, the archive taken before a migration and the router's backup operation.
 * The fixture fills the workspace with 300 rows of 4000 bytes so the copy runs in many steps. A
 * fixed clock pins the timestamps where a test checks them.
 */
#include "backups/archive_format.h"
#include "backups/backup_archive.h"
#include "db/errors.h"
#include "db/schema.h"
#include "lib/router.h"
#include "platform/clock.h"
#include "support/sha256_reference.h"
#include "support/workspace_fixture.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::names_in;

constexpr int kRows = 300;  // about 1.2 MB: the copy takes many steps of 100 pages

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// On a failed query it records a failed expectation and returns -1, so the test goes on and later
// checks fail on that value.
int64_t integer(sqlite::Connection& db, const char* sql) {
  auto value = sqlite::query_integer(db, sql);
  EXPECT_TRUE(value.has_value()) << sql;
  return value.value_or(-1);
}

struct ArchiveParts {
  std::string magic;
  std::string metadata;
  std::string image;
};

// The metadata length is four little-endian bytes at offset 18, after the 18-byte magic line: 2C
// 02 01 00 gives 0x01022C. Too few bytes, or a length past the end, give three empty parts, so
// later checks fail without reading out of range.
ArchiveParts split_archive(const std::string& bytes) {
  if (bytes.size() < 22) return {};
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[18 + i])) << (8 * i);
  if (bytes.size() < 22 + size_t{length}) return {};
  return {bytes.substr(0, 18), bytes.substr(22, length), bytes.substr(22 + length)};
}

// A real workspace with enough rows that the online copy needs many steps.
class BackupCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create_backup is handed to the opening as the function it backs up with, as the migration
    // test below relies on.
    auto db = open_workspace_database(folder_.path() / "workspace.sqlite", "owner-1", create_backup);
    ASSERT_TRUE(db.has_value()) << db.error();
    db_ = std::move(*db);
    // All rows go in within one transaction through one prepared statement, which is reset after
    // each row so it can be bound again.
    auto transaction = sqlite::Transaction::begin(db_);
    auto insert = db_.prepare("INSERT INTO bulk_requests(id, result) VALUES (?, ?)");
    ASSERT_TRUE(transaction && insert);
    for (int i = 0; i < kRows; ++i) {
      ASSERT_TRUE(insert->bind_all("row-" + std::to_string(i), std::string(4000, static_cast<char>('a' + i % 26))));
      ASSERT_TRUE(insert->run());
      insert->reset();
    }
    ASSERT_TRUE(transaction->commit());
  }

  // page_count times page_size is the size of the database image, which the archive's image must
  // equal.
  int64_t image_size() { return integer(db_, "PRAGMA page_count") * integer(db_, "PRAGMA page_size"); }

  test::TempFolder folder_;
  WorkspaceDb db_;
  // Declared after folder_, so folder_ exists when this path is formed. The folder itself is not
  // created here.
  fs::path backups_ = folder_.path() / "backups";
};

TEST_F(BackupCreateTest, ArchiveHoldsSortedMetadataAndTheOnlineCopy) {
  // The owner mixes a quote, a slash and UTF-8 bytes, so the metadata must escape them and carry
  // them back intact.
  const std::string owner = "owner \"1\"/\xC3\xA9";
  // 2025-03-01T09:30:12.5Z
  platform::FixedClock clock(std::chrono::sys_days(std::chrono::March / 1 / 2025) + std::chrono::hours(9) +
                             std::chrono::minutes(30) + std::chrono::milliseconds(12'500));
  platform::ScopedClock use(clock);
  // The two readings bracket the call. Under the fixed clock both equal the same instant.
  const auto before = platform::now();
  auto archive = create_backup(db_, backups_, owner, "manual");
  const auto after = platform::now();
  ASSERT_TRUE(archive.has_value()) << archive.error();

  // Name: UTC start second, label, a fresh v4 identifier; nothing else left in the folder.
  EXPECT_EQ(archive->parent_path(), backups_);
  const std::string name = archive->filename().string();
  std::smatch parts;
  // The identifier pattern requires lower-case hex, version digit 4 and a variant digit of 8, 9, a
  // or b.
  ASSERT_TRUE(std::regex_match(
      name, parts,
      std::regex(R"(^(\d{8}T\d{6})-manual-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.qvbk$)")))
      << name;
  EXPECT_GE(parts[1].str(), archive_timestamp(before));
  EXPECT_LE(parts[1].str(), archive_timestamp(after));
  EXPECT_EQ(parts[1].str(), "20250301T093012");
  // Only the archive is left, so every working file of the copy must be gone.
  EXPECT_EQ(names_in(backups_), std::set<std::string>{name});

  const std::string bytes = read_bytes(*archive);
  ArchiveParts split = split_archive(bytes);
  EXPECT_EQ(split.magic, "QUORVALE-BACKUP-1\n");
  auto metadata = parse_json(split.metadata);
  ASSERT_TRUE(metadata && metadata->is_object()) << split.metadata;
  // Re-serialising a parsed object sorts and compacts it: equal text means it was both already.
  EXPECT_EQ(dump_json(*metadata), split.metadata);
  std::vector<std::string> keys;
  for (const auto& item : metadata->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "format", "owner", "schemaVersion", "sha256", "size"}));
  EXPECT_EQ(dump_json(metadata->at("format")), "1");
  EXPECT_EQ(metadata->at("owner"), owner);
  EXPECT_EQ(dump_json(metadata->at("schemaVersion")), "3");
  // size is compared as JSON text, so it must be written as an integer equal to the image's
  // length.
  EXPECT_EQ(dump_json(metadata->at("size")), std::to_string(split.image.size()));
  EXPECT_EQ(metadata->at("sha256"), sha256_hex(split.image));
  EXPECT_EQ(static_cast<int64_t>(split.image.size()), image_size());
  const std::string created_at = metadata->at("createdAt").get<std::string>();
  EXPECT_TRUE(std::regex_match(created_at,
                               std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)")))
      << created_at;
  // Same-second texts compare in time order, so the stored time lies between the two readings.
  EXPECT_GE(created_at, rfc3339_utc(std::chrono::floor<std::chrono::seconds>(before), 0).value());
  // after is not floored, so under the fixed clock its text equals created_at and the bound holds
  // with equality.
  EXPECT_LE(created_at, rfc3339_utc(after).value());
  EXPECT_EQ(created_at, "2025-03-01T09:30:12.500+00:00");

  // The image is, byte for byte, what SQLite's online backup makes of the workspace with a plain
  // destination (whatever the archive's own copy does to be quick), and a whole database with the
  // rows and the schema version.
  const fs::path reference = folder_.path() / "reference.sqlite";
  {
    auto target = sqlite::Connection::open(reference.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(target.has_value());
    // The reference is copied in one step (-1 copies every page) into a plain file. The step must
    // report done and finish must return OK.
    sqlite3_backup* copy = sqlite3_backup_init(target->raw(), "main", db_.raw(), "main");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(sqlite3_backup_step(copy, -1), SQLITE_DONE);
    EXPECT_EQ(sqlite3_backup_finish(copy), SQLITE_OK);
  }
  EXPECT_GT(split.image.size(), size_t{1} << 20) << "the image should span several pieces of the copy";
  // EXPECT_TRUE on == keeps a failure from printing two strings of over a megabyte.
  EXPECT_TRUE(split.image == read_bytes(reference)) << "the image differs from the online backup";
  const fs::path image = folder_.path() / "image.sqlite";
  write_bytes(image, split.image);
  auto copy = sqlite::Connection::open(image.string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(copy.has_value());
  // Written out and opened read-only, the image must pass integrity_check and hold every row at
  // full length: 300 × 4000 = 1,200,000 bytes.
  EXPECT_EQ(sqlite::query_text(*copy, "PRAGMA integrity_check").value_or(""), "ok");
  EXPECT_EQ(integer(*copy, "SELECT count(*) FROM bulk_requests"), kRows);
  EXPECT_EQ(integer(*copy, "SELECT sum(length(result)) FROM bulk_requests"), int64_t{kRows} * 4000);
  EXPECT_EQ(integer(*copy, "PRAGMA user_version"), 3);

  // The workspace connection is left as it was: usable, with its own busy timeout.
  EXPECT_EQ(integer(db_, "PRAGMA busy_timeout"), 5000);
  EXPECT_TRUE(db_.exec("INSERT INTO bulk_requests(id, result) VALUES ('after', '')"));
}

// A limit equal to image_size() writes the archive, and one byte less refuses it. Each case gets
// its own folder named after its limit, so the refused case can be checked for leftover files.
TEST_F(BackupCreateTest, ImageLimitIncludesTheLimitItself) {
  const int64_t size = image_size();
  struct Case {
    int64_t limit;
    bool written;
  };
  for (const Case c : {Case{size, true}, Case{size - 1, false}}) {
    const fs::path folder = backups_ / std::to_string(c.limit);
    auto archive = create_backup_within(db_, folder, "owner-1", "manual", static_cast<uint64_t>(c.limit));
    if (c.written) {
      ASSERT_TRUE(archive.has_value()) << archive.error();
      EXPECT_EQ(names_in(folder), std::set<std::string>{archive->filename().string()});
    } else {
      EXPECT_EQ(archive, std::unexpected(std::string("Backup exceeds size limit")));
      EXPECT_EQ(names_in(folder), std::set<std::string>{}) << "working files or an archive remain";
    }
  }
}

TEST_F(BackupCreateTest, FolderThatCannotBeMadeIsAnAccessError) {
  // A plain file stands where the folder should be, and in the second case it stands as the
  // folder's parent. Neither folder can be made.
  write_bytes(folder_.path() / "plain-file", "x");
  for (const fs::path& folder : {folder_.path() / "plain-file", folder_.path() / "plain-file" / "backups"}) {
    EXPECT_EQ(create_backup(db_, folder, "owner-1", "manual"), std::unexpected(std::string(kBackupAccessError)))
        << folder;
  }
}

TEST_F(BackupCreateTest, BusySourceFailsAtOnceAndLeavesNoCopy) {
  // The online backup reports busy while its own source connection holds a write transaction.
  ASSERT_TRUE(db_.exec("BEGIN; INSERT INTO bulk_requests(id, result) VALUES ('pending', '');"));
  EXPECT_EQ(create_backup(db_, backups_, "owner-1", "manual"), std::unexpected(std::string(kBackupAccessError)));
  EXPECT_EQ(names_in(backups_), std::set<std::string>{});
  ASSERT_TRUE(db_.exec("ROLLBACK"));
  // After the rollback the same connection backs up, so the failed attempt left nothing in the
  // way.
  EXPECT_TRUE(create_backup(db_, backups_, "owner-1", "manual").has_value());
}

std::string stamped(const char* stamp, int i) {
  char name[64];
  // Two-digit indexes keep names of one stamp in index order, 09 before 10.
  std::snprintf(name, sizeof name, "%s-manual-%02d.qvbk", stamp, i);
  return name;
}

std::vector<std::string> stamped_range(const char* stamp, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back(stamped(stamp, i));
  return names;
}

// Joins name lists so cases can combine ranges and extra names.
std::vector<std::string> operator+(std::vector<std::string> left, const std::vector<std::string>& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

TEST_F(BackupCreateTest, PruningKeepsTheTwentyLastNamesOfArchivesOnly) {
  const char* past = "20200101T000000";
  const char* future = "99991231T235959";  // as after the clock was set back
  const std::vector<std::string> never_counted = {
      "0.QVBK", "0.qvbK", "0.qvbk.bak", "0qvbk", ".qvbk",
      "0000000A-0000-4000-8000-000000000000.pending", "00000000-0000-1000-8000-000000000000.sqlite.tmp"};
  // removed lists the entries expected gone. fails marks a case whose call must answer the access
  // error while still leaving the new archive.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;  // named like archives
    std::vector<std::string> removed;
    bool fails;
  };
  // With the new archive, 20 old names make 21 entries and past-00 goes; 19 make exactly 20 and
  // none goes. "backup.qvbk" sorts after every digit stamp, so it counts as newest. With 20 future
  // names the new archive's name sorts oldest, yet future-00 goes, so the new archive is never
  // pruned. In the last case 20 files, a folder and the new archive make 22. past-00 is removed,
  // but past-01 is a folder, so its removal fails.
  const Case cases[] = {
      {"twenty present", stamped_range(past, 0, 19), {}, {stamped(past, 0)}, false},
      {"nineteen present", stamped_range(past, 0, 18), {}, {}, false},
      {"other names never count", stamped_range(past, 0, 19) + never_counted, {}, {stamped(past, 0)}, false},
      {"a name without timestamp is newest", stamped_range(past, 0, 18) + std::vector<std::string>{"backup.qvbk"}, {},
       {stamped(past, 0)}, false},
      {"folders count", stamped_range(past, 0, 18), {stamped(future, 0)}, {stamped(past, 0)}, false},
      {"twenty newer names keep the new archive", stamped_range(future, 0, 19), {}, {stamped(future, 0)}, false},
      {"a folder to remove stops the pruning", stamped_range(past, 0, 0) + stamped_range(past, 2, 20),
       {stamped(past, 1)}, {stamped(past, 0)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = backups_ / c.name;
    fs::create_directories(folder);
    for (const auto& file : c.files) write_bytes(folder / file, "old");
    for (const auto& sub : c.folders) fs::create_directory(folder / sub);

    auto archive = create_backup(db_, folder, "owner-1", "manual");
    if (c.fails) {
      EXPECT_EQ(archive, std::unexpected(std::string(kBackupAccessError)));
    } else {
      ASSERT_TRUE(archive.has_value()) << archive.error();
      EXPECT_EQ(archive->parent_path(), folder);
    }
    std::set<std::string> expected(c.files.begin(), c.files.end());
    expected.insert(c.folders.begin(), c.folders.end());
    for (const auto& gone : c.removed) expected.erase(gone);
    const std::set<std::string> after = names_in(folder);
    std::vector<std::string> added;
    // set_difference needs both sides sorted, which std::set gives. What is left are the entries
    // that appeared during the call.
    std::ranges::set_difference(after, expected, std::back_inserter(added));
    // The new archive is in place even when the pruning failed after writing it.
    ASSERT_EQ(added.size(), 1u);
    // The stamp is 15 characters (eight digits, T, six digits), so the label starts at offset 15.
    EXPECT_EQ(added[0].find("-manual-"), 15u) << added[0];
    if (archive) {
      EXPECT_EQ(added[0], archive->filename().string());
    }
    expected.insert(added[0]);
    EXPECT_EQ(after, expected);
  }
}

// A backup killed midway leaves its working files; the next one removes exactly those, and nothing
// that only resembles them.
TEST_F(BackupCreateTest, StaleWorkingFilesOfThisProgramAreRemovedBeforeTheNextBackup) {
  const std::string id = "3f2b8c1e-9d4a-4e6f-a1b2-c3d4e5f60718";
  // Only exact working-file names count: a lower-case version-4 identifier followed by
  // .sqlite.tmp, .sqlite.tmp-journal or .pending.
  const std::vector<std::string> ours = {id + ".sqlite.tmp", id + ".sqlite.tmp-journal", id + ".pending"};
  const std::vector<std::string> others = {
      "3F2B8C1E-9D4A-4E6F-A1B2-C3D4E5F60718.pending",  // not the form this program writes
      "3f2b8c1e-9d4a-1e6f-a1b2-c3d4e5f60718.pending",  // not version 4
      "x" + id + ".pending",   id + ".pending.bak", id + ".sqlite.tmp-wal", "notes.sqlite.tmp", ".pending",
      id + ".sqlite.tmpx"};
  fs::create_directories(backups_);
  for (const auto& name : ours) write_bytes(backups_ / name, "left over");
  for (const auto& name : others) write_bytes(backups_ / name, "keep");
  // A folder named like a pending file and a symbolic link named like a temporary file must both
  // survive, and the link's target must keep its bytes.
  fs::create_directory(backups_ / ("4a2b8c1e-9d4a-4e6f-a1b2-c3d4e5f60718" + std::string(".pending")));
  write_bytes(folder_.path() / "outside", "keep");
  fs::create_symlink(folder_.path() / "outside", backups_ / ("5a2b8c1e-9d4a-4e6f-a1b2-c3d4e5f60718.sqlite.tmp"));

  auto archive = create_backup(db_, backups_, "owner-1", "manual");
  ASSERT_TRUE(archive.has_value()) << archive.error();
  std::set<std::string> expected(others.begin(), others.end());
  expected.insert({"4a2b8c1e-9d4a-4e6f-a1b2-c3d4e5f60718.pending", "5a2b8c1e-9d4a-4e6f-a1b2-c3d4e5f60718.sqlite.tmp",
                   archive->filename().string()});
  EXPECT_EQ(names_in(backups_), expected);
  EXPECT_EQ(read_bytes(folder_.path() / "outside"), "keep");
}

// Archives and their folder are the user's alone, whatever the umask lets others have.
TEST_F(BackupCreateTest, ArchivesArePrivate) {
  // Under umask 022, plain creation would give 0644 and 0755, so the expected 0600 and 0700 cannot
  // come from the umask. The umask is restored before any assertion can return.
  const mode_t saved = ::umask(022);
  auto archive = create_backup(db_, backups_, "owner-1", "manual");
  ::umask(saved);
  ASSERT_TRUE(archive.has_value()) << archive.error();
  struct stat info {};
  ASSERT_EQ(::stat(archive->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(backups_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The archive taken before a migration holds the file as it was before it, and the opening that
// took it goes on to migrate: the copy is read through a connection of its own while the opening
// holds the write lock. Archives named after the clock never take its place.
TEST(MigrationBackup, HoldsTheFileAsItWasBeforeTheMigration) {
  // Runs once with an empty backups folder and once with 20 archive names stamped at the range's
  // far end, which sort newer than any real stamp.
  for (const int future_archives : {0, 20}) {
    SCOPED_TRACE(future_archives);
    test::TempFolder folder;
    const fs::path path = folder.path() / "workspace.sqlite";
    {
      auto db = sqlite::Connection::open(path.string(), kWorkspaceOpenFlags);
      // A version-1 workspace with one employee, left for the opening below to migrate.
      ASSERT_TRUE(db->exec(kSchemaV1Script));
      ASSERT_TRUE(db->exec("INSERT INTO profile VALUES(1,'me');"
                           "INSERT INTO employees VALUES('e1','Ann','Cook','','',NULL,NULL,1)"));
    }
    fs::create_directory(folder.path() / "backups");
    for (int i = 0; i < future_archives; ++i) {
      write_bytes(folder.path() / "backups" / stamped("99991231T235959", i), "");
    }
    auto db = open_workspace_database(path, "me", create_backup);
    ASSERT_TRUE(db.has_value()) << db.error();
    EXPECT_EQ(integer(*db, "PRAGMA user_version"), 3);
    auto names = names_in(folder.path() / "backups");
    // With 20 future names the new archive makes 21. Pruning removes a future name, not the new
    // archive, which leaves 20.
    EXPECT_EQ(names.size(), future_archives == 0 ? 1u : 20u);
    // Keeps only names carrying the pre-migration label, and exactly one must be there.
    std::erase_if(names, [](const std::string& name) { return !name.contains("-pre-migration-v2-"); });
    ASSERT_EQ(names.size(), 1u);
    ArchiveParts split = split_archive(read_bytes(folder.path() / "backups" / *names.begin()));
    write_bytes(folder.path() / "image.sqlite", split.image);
    auto image = sqlite::Connection::open((folder.path() / "image.sqlite").string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(image.has_value());
    // The image still reads user_version 1 with its one employee, and its metadata says
    // schemaVersion 1, though the workspace itself opened at 3.
    EXPECT_EQ(integer(*image, "PRAGMA user_version"), 1);
    EXPECT_EQ(integer(*image, "SELECT count(*) FROM employees"), 1);
    EXPECT_EQ(dump_json(parse_json(split.metadata).value().at("schemaVersion")), "1");
  }
}

TEST(BackupOperation, AnswersThePathAndIgnoresThePayload) {
  test::TempFolder data;
  ScriptedFileDialogs dialogs;
  SharedState shared(data.path(), dialogs);
  // Payloads of several JSON kinds, including one naming another path and saved:false. None may
  // change the answer.
  const Json payloads[] = {nullptr, Json::object(), Json{{"path", "/elsewhere"}, {"saved", false}}, Json::array({1}),
                           "manual"};
  std::set<std::string> written;
  for (const Json& payload : payloads) {
    SCOPED_TRACE(dump_json(payload));
    auto answer = dispatch_command(shared, Json{{"request", {{"op", "backup"}, {"payload", payload}}}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // The answer must have exactly two members, and it is then compared as text with {path,
    // saved:true}.
    ASSERT_TRUE(answer->is_object() && answer->size() == 2 && answer->at("path").is_string());
    const fs::path path = answer->at("path").get<std::string>();
    EXPECT_EQ(dump_json(*answer), dump_json(Json{{"path", path.string()}, {"saved", true}}));
    EXPECT_EQ(path.parent_path().filename(), "backups");
    // The archive lies in a backups folder beside workspace.sqlite, inside a folder under the data
    // folder's profiles.
    EXPECT_EQ(path.parent_path().parent_path().parent_path(), data.path() / "profiles");
    EXPECT_TRUE(fs::exists(path.parent_path().parent_path() / "workspace.sqlite"));
    EXPECT_NE(path.filename().string().find("-manual-"), std::string::npos);
    EXPECT_EQ(read_bytes(path).substr(0, 18), "QUORVALE-BACKUP-1\n");
    written.insert(path.filename().string());
  }
  // Five calls give five distinct file names, since the test keeps every name it saw.
  EXPECT_EQ(written.size(), std::size(payloads));
}

}  // namespace
}  // namespace qv
