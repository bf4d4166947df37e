// What SQLite alone needs for each operation's rows: the baseline beside which the table of
// bench_main.cpp shows every operation's time. A baseline reads the rows the operation reads
// (every column of every row, the way the best plan of the fixed schema finds them) and, for a
// writing operation, writes what it writes in one immediate transaction, so both pay the same
// commit. (The backup's and the restore preview's are in backup_bench.cpp.)

#include "bench_workspace.h"
#include "sqlite_baseline.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::bench {
namespace {

Baseline& baseline(const WorkspaceSize& size) {
  static std::map<std::string, std::unique_ptr<Baseline>> open;
  auto& entry = open[size.name];
  if (!entry) {
    workspace(size);  // generated and opened by the program first, like the operation's run
    entry = std::make_unique<Baseline>(scratch_database(size, "shared"));
  }
  return *entry;
}

// On the load's own copy of the workspace: the week's rows and, when it was published, the newest
// snapshot of the week.
// `read` is read_week or read_week_by_employee.
template <class WeekRead>
void load_baseline(benchmark::State& state, const std::string& purpose, WeekRead read) {
  const auto& size = size_of(state);
  load_workspace(size, purpose);
  Baseline db(scratch_database(size, purpose));
  for (auto _ : state) {
    read(db);
    db.read("SELECT snapshot FROM published_schedule_snapshots WHERE week=? ORDER BY rowid DESC LIMIT 1",
            {std::string(kWeek)});
    benchmark::DoNotOptimize(db.take_sink());
  }
}

void load_baseline_by_employee(benchmark::State& state, const std::string& purpose) {
  const auto& size = size_of(state);
  load_workspace(size, purpose);
  const auto ids = shift_employee_ids(scratch_database(size, purpose));
  load_baseline(state, purpose, [&ids](Baseline& db) { read_week_by_employee(db, ids); });
}

void SQLite_Load(benchmark::State& state) { load_baseline(state, kDraftLoad, read_week); }
void SQLite_LoadPublished(benchmark::State& state) { load_baseline(state, kPublishedLoad, read_week); }
void SQLiteIndexed_Load(benchmark::State& state) { load_baseline_by_employee(state, kDraftLoad); }
void SQLiteIndexed_LoadPublished(benchmark::State& state) { load_baseline_by_employee(state, kPublishedLoad); }

// The shift's employee with roles, locations and availability, the catalogue entries it names,
// the employee's shifts of the week; then the row and the change record.
void SQLite_ShiftSave(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& db = baseline(size);
  const std::string employee = employee_id(size.employees / 2);
  const std::string location = location_name((size.employees / 2) % size.locations);
  const int64_t start = instant("2025-06-07T08:00");
  const int64_t end = instant("2025-06-07T12:00");
  for (auto _ : state) {
    Transaction transaction(db);
    db.read("SELECT * FROM company_settings");
    db.read("SELECT * FROM employees WHERE id=?", {employee});
    db.read("SELECT * FROM employee_roles WHERE employee_id=?", {employee});
    db.read("SELECT * FROM employee_locations WHERE employee_id=?", {employee});
    db.read("SELECT * FROM roles WHERE name=?", {"Role 1"});
    db.read("SELECT * FROM locations WHERE name=?", {location});
    db.read("SELECT * FROM employee_availability WHERE employee_id=?", {employee});
    db.read("SELECT * FROM availability_exceptions WHERE employee_id=?", {employee});
    db.read("SELECT * FROM shifts WHERE employee_id=? AND start_utc<? AND end_utc>?",
            {employee, instant("2025-06-09T00:00"), instant("2025-06-02T00:00")});
    db.write("INSERT OR REPLACE INTO shifts VALUES('5a5a5a5a-0000-4000-8000-000000000002',?,?,?,'Europe/Berlin',"
             "'2025-06-07T08:00','2025-06-07T12:00',15,'Role 1','',?,'')",
             {employee, start, end, location});
    db.change_record("shift_save");
    benchmark::DoNotOptimize(db.take_sink());
  }
  Transaction cleanup(db);
  db.write("DELETE FROM shifts WHERE id='5a5a5a5a-0000-4000-8000-000000000002'");
}

// The week's rows, then a snapshot as large as the operation's (a copy of the newest one the
// program published) and the week's status.
void SQLite_Publish(benchmark::State& state) {
  const auto& size = size_of(state);
  call(workspace(size), "publish", Json{{"week", kWeek}});
  auto& db = baseline(size);
  for (auto _ : state) {
    Transaction transaction(db);
    read_week(db);
    benchmark::DoNotOptimize(db.take_sink());
    db.write("INSERT INTO published_schedule_snapshots SELECT lower(hex(randomblob(16))),week,datetime('now'),"
             "snapshot FROM published_schedule_snapshots WHERE week=? ORDER BY rowid DESC LIMIT 1",
             {std::string(kWeek)});
    db.write("INSERT INTO schedule_weeks VALUES(?,'Published') ON CONFLICT(week) DO UPDATE SET status='Published'",
             {std::string(kWeek)});
  }
}

void SQLite_EmployeeSave(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& db = baseline(size);
  const int index = size.employees / 3;
  const std::string employee = employee_id(index);
  const std::string location = location_name(index % size.locations);
  for (auto _ : state) {
    Transaction transaction(db);
    db.read("SELECT * FROM employees WHERE id=?", {employee});
    db.read("SELECT * FROM roles WHERE name IN (?,?)", {"Role 1", "Role 2"});
    db.read("SELECT * FROM locations WHERE name=?", {location});
    db.write("INSERT INTO employees VALUES(?,?,'Role 1','','',2400,2400,1) ON CONFLICT(id) DO UPDATE SET "
             "name=excluded.name,role=excluded.role",
             {employee, "Employee " + std::to_string(index + 1)});
    db.write("DELETE FROM employee_roles WHERE employee_id=?", {employee});
    db.write("INSERT INTO employee_roles VALUES(?,'Role 1')", {employee});
    db.write("INSERT INTO employee_roles VALUES(?,'Role 2')", {employee});
    db.write("DELETE FROM employee_locations WHERE employee_id=?", {employee});
    db.write("INSERT INTO employee_locations VALUES(?,?)", {employee, location});
    db.change_record("employee_save");
    benchmark::DoNotOptimize(db.take_sink());
  }
}

void SQLite_AvailabilityGet(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& db = baseline(size);
  const std::string employee = employee_id(size.employees / 3);
  for (auto _ : state) {
    db.read("SELECT * FROM employees WHERE id=?", {employee});
    db.read("SELECT weekday,start,end FROM employee_availability WHERE employee_id=?", {employee});
    db.read("SELECT date,start,end FROM availability_exceptions WHERE employee_id=?", {employee});
    benchmark::DoNotOptimize(db.take_sink());
  }
}

void SQLite_EmployeeAvailability(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& db = baseline(size);
  const std::string employee = employee_id(size.employees / 3);
  for (auto _ : state) {
    Transaction transaction(db);
    db.read("SELECT * FROM company_settings");
    db.read("SELECT * FROM employees WHERE id=?", {employee});
    db.write("DELETE FROM employee_availability WHERE employee_id=?", {employee});
    db.write("DELETE FROM availability_exceptions WHERE employee_id=?", {employee});
    for (int64_t day = 0; day < 5; ++day) {
      db.write("INSERT INTO employee_availability VALUES(lower(hex(randomblob(16))),?,?,'05:00','00:00')",
               {employee, day});
    }
    db.write("INSERT INTO availability_exceptions VALUES(lower(hex(randomblob(16))),?,'2025-06-04','00:00','00:00')",
             {employee});
    db.write("INSERT INTO availability_exceptions VALUES(lower(hex(randomblob(16))),?,'2025-06-05','12:00','18:00')",
             {employee});
    db.change_record("employee_availability");
  }
}

// An export reads the week's rows and writes a file durably: here the rows' own bytes, flushed.
void write_flushed(const std::filesystem::path& file, const std::string& bytes) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fflush(out);
  ::fsync(::fileno(out));
  std::fclose(out);
}

void export_baseline(benchmark::State& state) {
  auto& db = baseline(size_of(state));
  const auto file = std::filesystem::temp_directory_path() / "quorvale-bench-export-baseline";
  for (auto _ : state) {
    read_week(db);
    db.read("SELECT * FROM published_schedule_snapshots WHERE week=? ORDER BY rowid DESC LIMIT 1",
            {std::string(kWeek)});
    write_flushed(file, db.take_sink());
  }
  std::filesystem::remove(file);
}

void SQLite_ExportPdf(benchmark::State& state) { export_baseline(state); }
void SQLite_ExportXlsx(benchmark::State& state) { export_baseline(state); }

BENCHMARK(SQLite_Load)->ArgsProduct({sizes_up_to(kThreeWeeksSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_LoadPublished)->ArgsProduct({sizes_up_to(kThreeWeeksSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLiteIndexed_Load)->ArgsProduct({sizes_up_to(kThreeWeeksSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLiteIndexed_LoadPublished)->ArgsProduct({sizes_up_to(kThreeWeeksSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_ShiftSave)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_Publish)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SQLite_EmployeeSave)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_AvailabilityGet)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_EmployeeAvailability)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_ExportPdf)->ArgsProduct({sizes_up_to(kLargeSize), {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_ExportXlsx)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::bench
