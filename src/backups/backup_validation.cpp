#include "backups/backup_validation.h"

#include "backups/storage_classes.h"
#include "db/errors.h"
#include "db/schema.h"
#include "db/workspace.h"
#include "location_schedule/snapshot_text.h"
#include "platform/clock.h"
#include "platform/uuid.h"
#include "rules/time_model.h"
#include "rules/timezones.h"
#include "staffing/catalog.h"
#include "staffing/requirements.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {
Outcome<sqlite::Connection> open_read_only(const std::filesystem::path& staged) {
  // Absolute, so that SQLite never reads the name as a URI.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(staged, error);
  if (error) return fail(kLocalDbError);
  auto db = sqlite::Connection::open(absolute.string(), SQLITE_OPEN_READONLY);
  if (!db) return fail(kLocalDbError);
  // The file comes from outside: no statement may change the file's internals behind SQLite's back
  // (defensive mode), and no function or virtual table may run from what its schema says.
  int defensive = 0;
  if (sqlite3_db_config(db->raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || defensive != 1) {
    return fail(kLocalDbError);
  }
  if (!db->exec("PRAGMA trusted_schema=OFF")) return fail(kLocalDbError);
  // The checks read every page, most of them more than once: mapped, the pages are read where the
  // system keeps the file instead of being copied through a small page cache one call at a time.
  // The staged file is the program's own, in a private folder, and nothing writes it meanwhile. A
  // refused mapping only makes the checks slower.
  (void)db->exec("PRAGMA mmap_size=268435456");
  return std::move(*db);
}

// Runs `each` on every row `sql` yields, until it fails; a statement that cannot be prepared or
// stepped is a database failure.
template <class Each>
Outcome<void> for_each_row(sqlite::Connection& db, std::string_view sql, Each&& each) {
  auto stmt = db.prepare(sql);
  if (!stmt) return fail(kLocalDbError);
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) return {};
    if (auto done = each(*stmt); !done) return done;
  }
}

// Loading a file's schema also reads its statistics table, through whatever definition the file
// gives that table: a computed column there ran at every load (seconds and gigabytes for a tiny
// archive, and for every later start once restored). Until the structure check has compared that
// definition, the schema is loaded within bounds on what it may cost, because what a read costs is
// neither its steps nor its rows: SQLite looks at the clock only between rows, a row's program can
// call a function hundreds of times, and one call can take milliseconds (a like() over long values).
// So the values are short, which bounds a call; the programs are short, which bounds a row (and a
// computed column that names another twice doubles the program at each level, all of it built
// before it runs); and the rows have a budget of processor time. The time is this thread's own,
// which other work on the machine does not spend, so a busy machine never makes a sound archive look
// like a planted one. SQLite skips statistics whose read fails, so what the bounds cut off only
// leaves the table to the structure check, which refuses it.
class GuardedSchemaLoad {
 public:
  explicit GuardedSchemaLoad(sqlite::Connection& db)
      : db_(db),
        length_(sqlite3_limit(db.raw(), SQLITE_LIMIT_LENGTH, kLongestValue)),
        program_(sqlite3_limit(db.raw(), SQLITE_LIMIT_VDBE_OP, kLongestProgram)),
        deadline_(platform::thread_processor_time() + kProcessorTime) {
    sqlite3_progress_handler(db.raw(), kInstructionsBetweenLooks, &past_budget, this);
  }
  ~GuardedSchemaLoad() {
    sqlite3_progress_handler(db_.raw(), 0, nullptr, nullptr);
    sqlite3_limit(db_.raw(), SQLITE_LIMIT_VDBE_OP, program_);
    sqlite3_limit(db_.raw(), SQLITE_LIMIT_LENGTH, length_);
  }
  GuardedSchemaLoad(const GuardedSchemaLoad&) = delete;
  GuardedSchemaLoad& operator=(const GuardedSchemaLoad&) = delete;

  // Whether a read under the guard failed because a bound stopped it: a value too long, a program
  // too long (which SQLite reports as memory it cannot have), or the budget spent.
  static bool stopped(const sqlite::DbError& error) {
    const int code = error.code & 0xFF;
    return code == SQLITE_TOOBIG || code == SQLITE_NOMEM || code == SQLITE_INTERRUPT;
  }

 private:
  // The longest schema text the program writes is under 500 bytes.
  static constexpr int kLongestValue = 1024;
  // The guarded reads run programs of under 150 instructions. SQLite doubles a program's room as
  // it grows, so this lets programs of 336 instructions through and stops the next doubling.
  static constexpr int kLongestProgram = 512;
  // The program's own schema and statistics load in a millisecond or two. SQLite looks at the budget
  // only where a loop goes round, and there only once this many instructions have run since it last did.
  static constexpr auto kProcessorTime = std::chrono::milliseconds(250);
  static constexpr int kInstructionsBetweenLooks = 8;

  static int past_budget(void* self) {
    return platform::thread_processor_time() > static_cast<GuardedSchemaLoad*>(self)->deadline_ ? 1 : 0;
  }

  sqlite::Connection& db_;
  int length_;
  int program_;
  std::chrono::nanoseconds deadline_;
};

constexpr const char* kUnsupportedStructure = "Backup database structure is unsupported or unsafe";

Outcome<void> check_structure(sqlite::Connection& db, int64_t schema_version) {
  if (schema_version < 0) return fail("Unsupported schema version");
  auto expected = reference_structure(static_cast<uint32_t>(std::min<int64_t>(schema_version, 4)));
  if (!expected) return std::unexpected(expected.error());
  // A schema the bounds stop loading (a text too long for them, statistics too costly to read)
  // makes the schema's own listing fail.
  sqlite::DbError load_error;
  auto found = [&] {
    GuardedSchemaLoad guard(db);
    auto dumped = dump_schema_structure(db);
    if (!dumped) load_error = db.last_error();
    return dumped;
  }();
  if (!found) return fail(GuardedSchemaLoad::stopped(load_error) ? kUnsupportedStructure : found.error());
  if (!same_schema_structure(*found, *expected)) return fail(kUnsupportedStructure);
  // Statistics are read at every start of the restored workspace: only what ANALYZE writes passes.
  // Under the same guard, a value too long for it, or rows too many for the budget, stop the read.
  auto foreign = [&] {
    GuardedSchemaLoad guard(db);
    return holds_foreign_statistics(db);
  }();
  if (!foreign) return fail(GuardedSchemaLoad::stopped(foreign.error()) ? kUnsupportedStructure : kLocalDbError);
  if (*foreign) return fail(kUnsupportedStructure);
  return {};
}

// SQLite keeps no CHECK constraints for a database it opened read-only, so its integrity check
// cannot report rows that break them there. These are the schema's CHECK expressions, each
// counted where it is false (NULL passes, as in a CHECK). They are counted after every other check,
// so that a row the checks of shifts and fields name gets their message.
constexpr const char* kCheckViolationsV1Sql =
    "SELECT (SELECT count(*) FROM profile WHERE NOT(id=1))"
    "+(SELECT count(*) FROM company_settings WHERE NOT(id=1) OR NOT(week_start BETWEEN 0 AND 6) "
    "OR NOT(time_format IN ('12h','24h')))"
    "+(SELECT count(*) FROM employees WHERE NOT(target_minutes>=0) OR NOT(max_minutes>=0) OR NOT(active IN (0,1)))"
    "+(SELECT count(*) FROM employee_availability WHERE NOT(weekday BETWEEN 0 AND 6))"
    "+(SELECT count(*) FROM shifts WHERE NOT(end_utc>start_utc) "
    "OR NOT(break_minutes>=0 AND break_minutes<(end_utc-start_utc)/60))"
    "+(SELECT count(*) FROM schedule_weeks WHERE NOT(status IN ('Draft','Published','Changed')))";
constexpr const char* kCheckViolationsV2Sql =
    "SELECT (SELECT count(*) FROM roles WHERE NOT(active IN (0,1)))"
    "+(SELECT count(*) FROM locations WHERE NOT(active IN (0,1)))"
    "+(SELECT count(*) FROM staffing_requirements WHERE NOT(break_minutes>=0) OR NOT(headcount BETWEEN 1 AND 100) "
    "OR NOT(start_fold IN ('earliest','latest')) OR NOT(end_fold IN ('earliest','latest')))";

Outcome<void> check_integrity(sqlite::Connection& db) {
  auto integrity = run_integrity_check(db);
  if (!integrity) return fail(kLocalDbError);
  if (*integrity != "ok") return fail("SQLite integrity check failed");
  return {};
}

Outcome<void> check_constraints(sqlite::Connection& db, int64_t schema_version) {
  auto violations = sqlite::query_integer(db, kCheckViolationsV1Sql);
  if (!violations) return fail(kLocalDbError);
  if (*violations == 0 && schema_version > 1) {
    violations = sqlite::query_integer(db, kCheckViolationsV2Sql);
    if (!violations) return fail(kLocalDbError);
  }
  if (*violations > 0) return fail("SQLite integrity check failed");
  return {};
}

Outcome<void> check_owner_and_version(sqlite::Connection& db, const std::string& owner, int64_t schema_version) {
  auto version = sqlite::query_integer(db, "PRAGMA user_version");
  if (!version) return fail(kLocalDbError);
  auto stored = read_profile_owner(db);
  if (!stored) return fail(kLocalDbError);
  if (*stored != owner || *version != schema_version) return fail("Backup owner or schema mismatch");
  return {};
}

// The versions recorded in schema_migrations are those a workspace of this version holds: each
// script records its own, so version n holds 1 to n (a version-0 file may hold that of version 1,
// which its migration keeps). A row of a later version made that version's migration fail once
// restored, after the preview had passed.
Outcome<void> check_recorded_migrations(sqlite::Connection& db, int64_t schema_version) {
  constexpr std::string_view kAsRecorded =
      "SELECT (SELECT count(*) FROM schema_migrations WHERE version BETWEEN 1 AND ?1)=?1 "
      "AND NOT EXISTS(SELECT 1 FROM schema_migrations WHERE version NOT BETWEEN 1 AND max(?1,1))";
  auto as_recorded = sqlite::query_row<int64_t>(db, kAsRecorded, schema_version);
  if (!as_recorded || !*as_recorded) return fail(kLocalDbError);
  if (std::get<0>(**as_recorded) != 1) return fail(kUnsupportedStructure);
  return {};
}

// Whether a read-only query yields a row: preparing it is a database failure, running it is a
// failure to read the backup.
Outcome<bool> yields_row(sqlite::Connection& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row) return fail(kBackupAccessError);
  return *row;
}

// The tables whose stored classes the field check answers for.
constexpr std::string_view kFieldTables[] = {"employees", "shifts"};

Outcome<void> check_counts(sqlite::Connection& db, int64_t schema_version) {
  auto invalid_shifts = count_invalid_shifts(db);
  if (!invalid_shifts) return fail(kLocalDbError);
  if (*invalid_shifts > 0) return fail("Backup contains invalid shifts");
  constexpr const char* kUnsupportedFields = "Backup contains unsupported employee or shift fields";
  auto invalid_fields = count_invalid_fields(db, schema_version);
  if (!invalid_fields) return fail(kLocalDbError);
  if (*invalid_fields > 0) return fail(kUnsupportedFields);
  for (std::string_view table : kFieldTables) {
    auto foreign = holds_foreign_storage_class(db, table);
    if (!foreign) return fail(foreign.error());
    if (*foreign) return fail(kUnsupportedFields);
  }
  return {};
}

// The other tables' values of a class the program never writes: the checks that read those
// tables answer such a value with a database failure, and so does this one.
Outcome<void> check_other_storage_classes(sqlite::Connection& db) {
  auto tables = stored_tables(db);
  if (!tables) return fail(tables.error());
  for (const std::string& table : *tables) {
    if (std::ranges::find(kFieldTables, table) != std::ranges::end(kFieldTables)) continue;
    auto foreign = holds_foreign_storage_class(db, table);
    if (!foreign) return fail(foreign.error());
    if (*foreign) return fail(kLocalDbError);
  }
  return {};
}

// A bulk operation stores {"count":n} and nothing else; a repeated request answers what is stored.
// Anything else there (another shape, or megabytes to read at every repeat) is refused with what
// reading it answers.
Outcome<void> check_stored_results(sqlite::Connection& db) {
  constexpr size_t kLongestResult = 32;
  constexpr std::string_view kRows = "SELECT result FROM bulk_requests";
  return for_each_row(db, kRows, [&](sqlite::Statement& row) -> Outcome<void> {
    auto text = row.text_view(0);
    if (!text) return fail(kLocalDbError);
    if (text->size() > kLongestResult) return fail(kStoredResultError);
    auto result = parse_json(*text);
    if (!result || !result->is_object() || result->size() != 1 || !result->contains("count") ||
        !(*result)["count"].is_number_unsigned()) {
      return fail(kStoredResultError);
    }
    return {};
  });
}

// Every stored snapshot must read as a load reads it: one that cannot makes each load of its week
// fail for good.
Outcome<void> check_snapshots(sqlite::Connection& db) {
  constexpr std::string_view kRows = "SELECT snapshot FROM published_schedule_snapshots";
  return for_each_row(db, kRows, [&](sqlite::Statement& row) -> Outcome<void> {
    auto text = row.text_view(0);
    if (!text) return fail(kLocalDbError);
    if (!is_readable_snapshot(*text)) return fail(kInvalidSnapshot);
    return {};
  });
}

// The workplace zone of the settings row, or none when the company is not set up. The row must
// also be one that reading the settings later accepts.
Outcome<std::optional<std::string>> workplace_zone(sqlite::Connection& db) {
  auto stmt = db.prepare("SELECT name,timezone,week_start,time_format FROM company_settings WHERE id=1");
  if (!stmt) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row) return fail(kLocalDbError);
  if (!*row) return std::optional<std::string>();
  if (!stmt->integer(2) || !stmt->text(3)) return fail(kLocalDbError);
  auto name = stmt->text(0);
  if (!name) return fail("Invalid company settings");
  if (trim_unicode(*name).empty() || count_characters(*name) > 200) return fail("Invalid company name in backup");
  auto zone = stmt->text(1);
  if (!zone || !rules::is_known_timezone(*zone)) return fail("Invalid workplace timezone");
  return std::optional<std::string>(std::move(*zone));
}

// Both readings of a local time in the workplace zone (one instant for a time that occurs once).
// Shifts repeat the same start and end texts many times, so each text is converted once.
class LocalTimes {
 public:
  explicit LocalTimes(std::string zone) : zone_(std::move(zone)) {}

  // Whether `stored` is one of the instants `local` stands for; a conversion's message otherwise.
  Outcome<bool> agrees(const std::string& local, int64_t stored) {
    auto found = known_.find(local);
    if (found == known_.end()) found = known_.emplace(local, convert(local)).first;
    if (!found->second) return fail(found->second.error());
    return stored == found->second->first || stored == found->second->second;
  }

 private:
  Outcome<std::pair<int64_t, int64_t>> convert(const std::string& local) const {
    auto earliest = rules::local_to_utc(local, zone_, "earliest");
    if (!earliest) return fail(earliest.error());
    auto latest = rules::local_to_utc(local, zone_, "latest");
    if (!latest) return fail(latest.error());
    return std::pair{*earliest, *latest};
  }

  std::string zone_;
  std::unordered_map<std::string, Outcome<std::pair<int64_t, int64_t>>> known_;
};

Outcome<void> check_shift_times(sqlite::Connection& db, const std::optional<std::string>& zone) {
  std::optional<LocalTimes> times;
  if (zone) times.emplace(*zone);
  constexpr std::string_view kRows = "SELECT start_utc,end_utc,timezone,start_local,end_local FROM shifts";
  return for_each_row(db, kRows, [&](sqlite::Statement& row) -> Outcome<void> {
    auto start_utc = row.integer(0);
    auto end_utc = row.integer(1);
    auto timezone = row.text(2);
    auto start_local = row.text(3);
    auto end_local = row.text(4);
    if (!start_utc || !end_utc || !timezone || !start_local || !end_local) return fail(kLocalDbError);
    // Widened: stored instants can be anything, and their difference must not overflow.
    const __int128 length = static_cast<__int128>(*end_utc) - *start_utc;
    if (!zone || *timezone != *zone || length < 1 || length > rules::kLongestShiftSeconds) {
      return fail("Invalid workplace or shift duration in backup");
    }
    for (const auto& [local, stored] : {std::pair{&*start_local, *start_utc}, std::pair{&*end_local, *end_utc}}) {
      auto agrees = times->agrees(*local, stored);
      if (!agrees) return fail(agrees.error());
      if (!*agrees) return fail("Backup shift local time disagrees with its stored instant");
    }
    return {};
  });
}

Outcome<void> check_unavailable_periods(sqlite::Connection& db, const std::optional<std::string>& zone) {
  constexpr std::string_view kRows = "SELECT date,start,end FROM availability_exceptions";
  return for_each_row(db, kRows, [&](sqlite::Statement& row) -> Outcome<void> {
    auto date = row.text(0);
    auto start = row.text(1);
    auto end = row.text(2);
    if (!date || !start || !end) return fail(kLocalDbError);
    if (!zone) return fail("Backup unavailable period has no workplace timezone");
    auto period = rules::local_period_to_utc(*date, *start, *end, *zone);
    if (!period) return fail(period.error());
    if (period->to <= period->from) return fail("Invalid unavailable period in backup");
    return {};
  });
}

Outcome<void> check_weekly_availability(sqlite::Connection& db) {
  constexpr std::string_view kRows = "SELECT start,end FROM employee_availability";
  return for_each_row(db, kRows, [&](sqlite::Statement& row) -> Outcome<void> {
    auto start = row.text(0);
    auto end = row.text(1);
    if (!start || !end) return fail(kLocalDbError);
    auto end_minutes = rules::parse_end_time_minutes(*end);
    if (!end_minutes) return fail(end_minutes.error());
    auto start_minutes = rules::parse_time_minutes(*start);
    if (!start_minutes) return fail(start_minutes.error());
    if (*end_minutes <= *start_minutes) return fail("Invalid weekly availability in backup");
    return {};
  });
}

Outcome<void> check_catalog_entries(sqlite::Connection& db, std::string_view catalog) {
  auto entries = list_catalog(db, catalog);
  if (!entries) return fail(entries.error());
  for (const Json& entry : *entries) {
    auto name = read_text_arg(entry, "name", 100);
    if (!name) return fail(name.error());
    if (trim_unicode(*name).empty()) return fail("Backup has unnamed catalog entries");
    auto address = read_text_arg(entry, "address", 500);
    if (!address) return fail(address.error());
  }
  return {};
}

Outcome<void> check_locations_in_use(sqlite::Connection& db) {
  constexpr std::string_view kRows =
      "SELECT DISTINCT location FROM shifts UNION SELECT location FROM shift_templates";
  return for_each_row(db, kRows, [&](sqlite::Statement& row) -> Outcome<void> {
    auto location = row.text(0);
    if (!location) return fail(kLocalDbError);
    auto known = check_catalog_reference(db, Catalog::locations, *location, ArchivedEntries::accepted);
    if (!known) return fail(known.error());
    return {};
  });
}

Outcome<void> check_requirements(sqlite::Connection& db) {
  constexpr std::string_view kRows =
      "SELECT id,date,start,end,break_minutes,role,location,start_fold,end_fold FROM staffing_requirements";
  CompanyZone zone(db);
  return for_each_row(db, kRows, [&](sqlite::Statement& row) -> Outcome<void> {
    auto date = row.text(1);
    auto start = row.text(2);
    auto end = row.text(3);
    auto break_minutes = row.integer(4);
    auto start_fold = row.optional_text(7);
    auto end_fold = row.optional_text(8);
    if (!date || !start || !end || !break_minutes || !start_fold || !end_fold) return fail(kLocalDbError);
    const RequirementTimes times{*date, *start, *end, *start_fold, *end_fold, *break_minutes};
    auto id = row.text(0);
    if (!id) return fail(kLocalDbError);
    if (!platform::is_uuid_text(*id)) return fail("Invalid staffing ID in backup");
    auto interval = requirement_interval(times, zone);
    if (!interval) return fail(interval.error());
    auto role = row.text(5);
    if (!role) return fail(kLocalDbError);
    if (auto known = check_catalog_reference(db, Catalog::roles, *role, ArchivedEntries::accepted); !known) return fail(known.error());
    auto location = row.text(6);
    if (!location) return fail(kLocalDbError);
    if (auto known = check_catalog_reference(db, Catalog::locations, *location, ArchivedEntries::accepted); !known) {
      return fail(known.error());
    }
    return {};
  });
}
}  // namespace

Outcome<void> validate_backup_staffing(sqlite::Connection& db) {
  if (auto roles = check_catalog_entries(db, kRolesCatalog); !roles) return roles;
  if (auto locations = check_catalog_entries(db, kLocationsCatalog); !locations) return locations;
  if (auto in_use = check_locations_in_use(db); !in_use) return in_use;
  return check_requirements(db);
}

Outcome<BackupCounts> validate_backup_database(const std::filesystem::path& staged, const std::string& owner,
                                               int64_t schema_version) {
  auto opened = open_read_only(staged);
  if (!opened) return std::unexpected(opened.error());
  sqlite::Connection& db = *opened;

  if (auto structure = check_structure(db, schema_version); !structure) return std::unexpected(structure.error());
  if (auto sound = check_integrity(db); !sound) return std::unexpected(sound.error());
  if (auto owned = check_owner_and_version(db, owner, schema_version); !owned) return std::unexpected(owned.error());
  if (auto recorded = check_recorded_migrations(db, schema_version); !recorded) {
    return std::unexpected(recorded.error());
  }
  auto references = yields_row(db, "PRAGMA foreign_key_check");
  if (!references) return std::unexpected(references.error());
  if (*references) return fail("Backup has invalid record references");
  if (auto counted = check_counts(db, schema_version); !counted) return std::unexpected(counted.error());

  auto zone = workplace_zone(db);
  if (!zone) return std::unexpected(zone.error());
  if (auto times = check_shift_times(db, *zone); !times) return std::unexpected(times.error());
  if (auto periods = check_unavailable_periods(db, *zone); !periods) return std::unexpected(periods.error());
  if (auto weekly = check_weekly_availability(db); !weekly) return std::unexpected(weekly.error());
  auto overlap = has_overlapping_shifts(db);
  if (!overlap) return fail(kBackupAccessError);
  if (*overlap) return fail("Backup contains overlapping employee shifts");
  if (schema_version > 1) {
    if (auto staffing = validate_backup_staffing(db); !staffing) return std::unexpected(staffing.error());
  }
  if (schema_version > 2) {
    // A requirement's shift name goes into every shift filled for it, which a save would refuse.
    auto long_names = sqlite::query_integer(
        db, "SELECT count(*) FROM staffing_requirements WHERE length(shift_name)>100 OR instr(shift_name,char(0))>0");
    if (!long_names) return fail(kLocalDbError);
    if (*long_names > 0) return fail("Invalid name");
  }
  // Beyond the checks above: what would make the restored workspace fail on every later read.
  if (auto classes = check_other_storage_classes(db); !classes) return std::unexpected(classes.error());
  if (auto results = check_stored_results(db); !results) return std::unexpected(results.error());
  if (auto snapshots = check_snapshots(db); !snapshots) return std::unexpected(snapshots.error());
  if (auto constraints = check_constraints(db, schema_version); !constraints) {
    return std::unexpected(constraints.error());
  }

  auto employees = count_employees(db);
  if (!employees) return fail(kLocalDbError);
  auto shifts = count_shifts(db);
  if (!shifts) return fail(kLocalDbError);
  return BackupCounts{*employees, *shifts};
}

}  // namespace qv
