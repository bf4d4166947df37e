#include "db/workspace.h"

#include "db/data_tree.h"
#include "db/errors.h"
#include "db/schema.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "rules/time_model.h"

#include <chrono>
#include <thread>

namespace qv {

namespace {
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);

// Switching a file to WAL needs the file to itself for a moment, and SQLite answers busy at once
// instead of waiting when another connection is reading or opening it; so the wait is here.
sqlite::DbResult<std::string> switch_to_wal(WorkspaceDb& db) {
  const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
  for (;;) {
    auto mode = sqlite::query_text(db, "PRAGMA journal_mode=WAL");
    if (mode || (mode.error().code & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return mode;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Outcome<void> configure_connection(WorkspaceDb& db) {
  // The wait for another connection's lock comes first, so that a second opener of a new file
  // waits for the first one's switch to WAL instead of failing on it.
  if (sqlite3_busy_timeout(db.raw(), static_cast<int>(kBusyTimeout.count())) != SQLITE_OK) {
    return fail(kLocalDbError);
  }
  if (!db.exec("PRAGMA foreign_keys=ON")) return fail(kLocalDbError);
  auto mode = switch_to_wal(db);
  if (!mode || *mode != "wal") return fail(kLocalDbError);
  // A week of the largest workspaces touches about 14 MB of the shifts table and its index, and the
  // longer the history, the more index pages a week's entries are spread over. With SQLite's
  // default of 2 MB every load read most of them from the file again, so a week cost more the
  // longer the history. The cache grows only with the pages actually read.
  if (!db.exec("PRAGMA cache_size=-16384")) return fail(kLocalDbError);
  // A statement inside a transaction keeps the pages it changes in a statement journal, to undo
  // itself alone, and in a temporary file that is a system call for every page: a week's copy on the
  // largest workspaces wrote 258,000 pages there for its 50,000 rows, 3.6 times L's for 2.5 times
  // the rows. In memory that journal costs a copy of each page, and it is emptied after each statement.
  if (!db.exec("PRAGMA temp_store=MEMORY")) return fail(kLocalDbError);
  // No mapped reads: a week is read through index ranges, a few pages an employee, and a file
  // mapped whole would stay counted against the process for its lifetime.
  return {};
}

constexpr const char* kUnsupportedLegacyShifts = "Unsupported legacy shift data; preserve data and contact support";

Outcome<void> check_owner(WorkspaceDb& db, const std::string& owner) {
  auto stored = read_profile_owner(db);
  if (!stored) return fail(kLocalDbError);
  if (*stored != owner) return fail("Local workspace ownership mismatch");
  return {};
}

// A file with tables but no schema version is adopted only when it is exactly version 1.
Outcome<void> check_legacy_structure(WorkspaceDb& db) {
  auto expected = reference_structure(1);
  if (!expected) return std::unexpected(expected.error());
  auto found = dump_schema_structure(db);
  if (!found) return fail(kLocalDbError);
  constexpr const char* kUnsupported = "Unsupported legacy database structure; preserve data and contact support";
  if (!same_schema_structure(*found, *expected)) return fail(kUnsupported);
  // Read at every start: only what ANALYZE writes may stay.
  auto foreign_statistics = holds_foreign_statistics(db);
  if (!foreign_statistics) return fail(kLocalDbError);
  if (*foreign_statistics) return fail(kUnsupported);
  return {};
}

// The reads of a week's shifts find shifts through their employees, and take of the shifts that
// start before the week only each employee's last one, which alone can reach into it: a file of an
// older version enters only when each of its shifts names an employee and is a whole number of
// seconds long, at least one and at most the longest a shift may last, and no two shifts of one
// employee overlap, as every write and every restore demands.
Outcome<void> check_legacy_shifts(WorkspaceDb& db) {
  auto stmt = db.prepare(
      "SELECT EXISTS(SELECT 1 FROM shifts WHERE typeof(start_utc)<>'integer' OR typeof(end_utc)<>'integer' OR "
      "end_utc<=start_utc OR end_utc-start_utc>? OR employee_id NOT IN (SELECT id FROM employees))");
  if (!stmt || !stmt->bind(1, rules::kLongestShiftSeconds)) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row || !*row) return fail(kLocalDbError);
  auto found = stmt->integer(0);
  if (!found) return fail(kLocalDbError);
  if (*found != 0) return fail(kUnsupportedLegacyShifts);
  auto overlapping = has_overlapping_shifts(db);
  if (!overlapping) return fail(kLocalDbError);
  if (*overlapping) return fail(kUnsupportedLegacyShifts);
  return {};
}

// The archive before a migration. The opening connection holds the write lock by then, and the
// online backup cannot read through a connection that does; a second connection reads the file as
// it was committed, which nobody else can change while that lock is held.
Outcome<void> backup_before_migration(const std::filesystem::path& path, const std::filesystem::path& backups,
                                      const std::string& owner, std::string_view label,
                                      const BackupWriter& write_backup) {
  auto reader = sqlite::Connection::open(path.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!reader) return fail(kLocalDbError);
  if (sqlite3_busy_timeout(reader->raw(), static_cast<int>(kBusyTimeout.count())) != SQLITE_OK) return fail(kLocalDbError);
  auto saved = write_backup(*reader, backups, owner, label);
  if (!saved) return std::unexpected(saved.error());
  return {};
}

// Decides between creating, adopting and migrating, and does it, inside one immediate
// transaction: a second opener of the same file waits for the first one's commit and then finds
// the file as it left it, instead of running a script over it a second time.
Outcome<void> bring_up_to_date(WorkspaceDb& db, const std::filesystem::path& path, const std::string& owner,
                               const BackupWriter& write_backup) {
  const std::filesystem::path backups = path.parent_path() / kBackupsFolder;
  auto backup = [&](std::string_view label) { return backup_before_migration(path, backups, owner, label, write_backup); };
  // Every early return drops the connection, which rolls the transaction back.
  if (!db.exec("BEGIN IMMEDIATE")) return fail(kLocalDbError);
  auto version = sqlite::query_integer(db, "PRAGMA user_version");
  if (!version) return fail(kLocalDbError);
  int64_t v = *version;
  if (v > 3) return fail("Database is from a newer app version");
  if (v == 0) {
    auto tables = count_workspace_tables(db);
    if (!tables) return fail(kLocalDbError);
    if (*tables > 0) {
      if (auto legacy = check_legacy_structure(db); !legacy) return legacy;
      if (auto owned = check_owner(db, owner); !owned) return owned;
      if (auto shifts = check_legacy_shifts(db); !shifts) return shifts;
      if (auto saved = backup("pre-migration"); !saved) return saved;
    }
    if (auto created = apply_schema_v1_within(db); !created) return created;
    if (auto inserted = insert_profile_owner(db, owner); !inserted) return inserted;
  }
  if (auto owned = check_owner(db, owner); !owned) return owned;
  if (v == 1 || v == 2) {
    if (auto shifts = check_legacy_shifts(db); !shifts) return shifts;
  }
  if (v < 2) {
    if (v == 1) {
      if (auto saved = backup("pre-migration-v2"); !saved) return saved;
    }
    if (auto migrated = migrate_to_v2_within(db); !migrated) return migrated;
  }
  if (v < 3) {
    if (v == 2) {
      if (auto saved = backup("pre-migration-v3"); !saved) return saved;
    }
    if (auto migrated = migrate_to_v3_within(db); !migrated) return migrated;
  }
  if (!db.exec("COMMIT")) return fail(kLocalDbError);
  return {};
}
}  // namespace

Outcome<void> check_workspace_file(const std::filesystem::path& path) {
  auto refused = [&](std::string_view what) {
    return fail("Cannot open the workspace: " + platform::path_text(path) + " " + std::string(what));
  };
  switch (platform::what_path_holds(path)) {
    case platform::PathHolds::folder:
      return refused("is a folder");
    case platform::PathHolds::link_to_nothing:
      return refused("is a link to a file that does not exist");
    case platform::PathHolds::other_kind:
      return refused("is not a regular file");
    case platform::PathHolds::nothing:
    case platform::PathHolds::regular_file:
    case platform::PathHolds::unknown:  // the opening that follows says why it fails
      break;
  }
  return {};
}

Outcome<WorkspaceDb> open_workspace_database(const std::filesystem::path& path, const std::string& owner,
                                             const BackupWriter& write_backup) {
  // Made absolute so that a folder beginning with "file:" is never read as a URI with options.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return fail("Cannot create local data directory");
  if (absolute.has_parent_path() && !platform::create_private_folders(absolute.parent_path())) {
    return fail("Cannot create local data directory");
  }
  if (auto usable = check_workspace_file(absolute); !usable) return std::unexpected(usable.error());
  // Private from the start: SQLite gives the -wal and -shm files the database file's mode.
  if (!platform::create_private_file(absolute)) return fail(kLocalDbError);
  auto db = sqlite::Connection::open(absolute.string(), kWorkspaceOpenFlags);
  if (!db) return fail(kLocalDbError);
  if (auto configured = configure_connection(*db); !configured) return std::unexpected(configured.error());
  auto ready = bring_up_to_date(*db, absolute, owner, write_backup);
  if (!ready) return std::unexpected(ready.error());
  return std::move(*db);
}

Outcome<sqlite::Connection> build_reference_schema(uint32_t version) {
  if (version >= 4) return fail("Unsupported schema version");
  auto db = sqlite::Connection::open(":memory:", kWorkspaceOpenFlags);
  if (!db) return fail(kLocalDbError);
  if (!apply_schema_v1(*db)) return fail(kLocalDbError);
  if (version >= 2 && !migrate_to_v2(*db)) return fail(kLocalDbError);
  if (version >= 3 && !migrate_to_v3(*db)) return fail(kLocalDbError);
  return std::move(*db);
}

Outcome<std::vector<SchemaObject>> reference_structure(uint32_t version) {
  auto reference = build_reference_schema(version);
  if (!reference) return std::unexpected(reference.error());
  // What ANALYZE writes is all SQLite adds to such a file by itself: its statistics table, in the
  // definition this library gives it (no sequence table: no table of the schema counts upwards).
  if (!reference->exec("ANALYZE")) return fail(kLocalDbError);
  return dump_schema_structure(*reference);
}

sqlite::DbResult<int64_t> count_workspace_tables(sqlite::Connection& db) {
  return sqlite::query_integer(db, "SELECT count(*) FROM sqlite_master WHERE type='table'");
}

}  // namespace qv
