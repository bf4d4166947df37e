#include "db/workspace.h"

#include "db/errors.h"
#include "db/schema.h"
#include "platform/data_folder.h"

namespace qv {

namespace {
Outcome<void> configure_connection(WorkspaceDb& db) {
  if (!db.exec("PRAGMA foreign_keys=ON")) return fail(kLocalDbError);
  auto mode = sqlite::query_text(db, "PRAGMA journal_mode=WAL");
  if (!mode || *mode != "wal") return fail(kLocalDbError);
  if (sqlite3_busy_timeout(db.raw(), 5000) != SQLITE_OK) return fail(kLocalDbError);
  // Week views scan the shifts table; mapped reads spare copying every page through the page cache.
  (void)db.exec("PRAGMA mmap_size=268435456");
  return {};
}

Outcome<void> check_owner(WorkspaceDb& db, const std::string& owner) {
  auto stored = read_profile_owner(db);
  if (!stored) return fail(kLocalDbError);
  if (*stored != owner) return fail("Local workspace ownership mismatch");
  return {};
}

// A file with tables but no schema version is adopted only when it is exactly version 1.
Outcome<void> check_legacy_structure(WorkspaceDb& db) {
  auto reference = build_reference_schema(1);
  if (!reference) return std::unexpected(reference.error());
  auto found = dump_schema_structure(db);
  auto expected = dump_schema_structure(*reference);
  if (!found || !expected) return fail(kLocalDbError);
  if (!same_schema_structure(*found, *expected)) {
    return fail("Unsupported legacy database structure; preserve data and contact support");
  }
  return {};
}

Outcome<void> bring_up_to_date(WorkspaceDb& db, const std::filesystem::path& backups, const std::string& owner,
                               const BackupWriter& write_backup) {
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
      if (auto saved = write_backup(db, backups, owner, "pre-migration"); !saved) {
        return std::unexpected(saved.error());
      }
    }
    if (auto created = apply_schema_v1_with_owner(db, owner); !created) return created;
  }
  if (auto owned = check_owner(db, owner); !owned) return owned;
  if (v < 2) {
    if (v == 1) {
      if (auto saved = write_backup(db, backups, owner, "pre-migration-v2"); !saved) {
        return std::unexpected(saved.error());
      }
    }
    if (auto migrated = migrate_to_v2(db); !migrated) return migrated;
  }
  if (v < 3) {
    if (v == 2) {
      if (auto saved = write_backup(db, backups, owner, "pre-migration-v3"); !saved) {
        return std::unexpected(saved.error());
      }
    }
    if (auto migrated = migrate_to_v3(db); !migrated) return migrated;
  }
  return {};
}
}  // namespace

Outcome<WorkspaceDb> open_workspace_database(const std::filesystem::path& path, const std::string& owner,
                                             const BackupWriter& write_backup) {
  // Made absolute so that a folder beginning with "file:" is never read as a URI with options.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return fail("Cannot create local data directory");
  if (absolute.has_parent_path() && !platform::create_private_folders(absolute.parent_path())) {
    return fail("Cannot create local data directory");
  }
  auto db = sqlite::Connection::open(absolute.string(), kWorkspaceOpenFlags);
  if (!db) return fail(kLocalDbError);
  if (auto configured = configure_connection(*db); !configured) return std::unexpected(configured.error());
  auto ready = bring_up_to_date(*db, absolute.parent_path() / "backups", owner, write_backup);
  if (!ready) return std::unexpected(ready.error());  // dropping the connection rolls back a failed script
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

sqlite::DbResult<int64_t> count_workspace_tables(sqlite::Connection& db) {
  return sqlite::query_integer(db, "SELECT count(*) FROM sqlite_master WHERE type='table'");
}

}  // namespace qv
