// Candidates, the automatic filler, the schedule revision and copying a week, on private copies of
// the generated workspaces (so that benchmarks which write leave the shared ones as generated).

#include "bench_workspace.h"
#include "db/workspace.h"
#include "lib/router.h"
#include "rules/time_model.h"
#include "sqlite_baseline.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

namespace qv::bench {
namespace {

constexpr const char* kLocation = "Location 1";

// Runs SQL on the workspace connection the operations use.
void exec(SharedState& shared, const std::string& sql) {
  auto done = shared.run_locked([&](AppState& state, FileDialogs&) -> Result {
    if (!state.open_workspace || !state.open_workspace->exec(sql.c_str())) return fail("exec failed: " + sql);
    return Json();
  });
  if (!done) throw std::runtime_error(done.error());
}

rules::Instant instant(const std::string& local) { return rules::local_to_utc(local, "Europe/Berlin", "earliest").value(); }

// The week at Location 1 emptied of its shifts and given more places to fill: Monday to Friday an
// early and a late shift for any role (`headcount` each) and one early shift for Role 2, besides the
// generated Role 1 rows.
void plant_open_week(SharedState& shared, int headcount) {
  exec(shared, "DELETE FROM shifts WHERE location='Location 1' AND start_utc>=" +
                   std::to_string(instant("2025-06-02T00:00")) + " AND start_utc<" +
                   std::to_string(instant("2025-06-09T00:00")));
  std::string sql = "BEGIN;";
  const char* dates[] = {"2025-06-02", "2025-06-03", "2025-06-04", "2025-06-05", "2025-06-06"};
  int row = 0;
  auto add = [&](const char* date, const char* start, const char* end, const char* role, int count) {
    char id[40];
    std::snprintf(id, sizeof id, "b0000000-0000-4000-8000-%012d", ++row);
    sql += std::string("INSERT INTO staffing_requirements VALUES('") + id + "','" + date + "','" + start + "','" + end +
           "',30,'" + role + "','" + kLocation + "'," + std::to_string(count) + ",'earliest','earliest','');";
  };
  for (const char* date : dates) {
    add(date, "06:00", "14:00", "", headcount);
    add(date, "14:00", "22:00", "", headcount);
    add(date, "06:00", "14:00", "Role 2", 1);
  }
  exec(shared, sql + "COMMIT;");
}

SharedState& filler_workspace(const WorkspaceSize& size) {
  return scratch_workspace(size, "filler", [&size](SharedState& shared) { plant_open_week(shared, size.employees >= 2000 ? 8 : 4); });
}

const Json& preview_payload() {
  static const Json payload{{"week", kWeek}, {"location", kLocation}};
  return payload;
}

// The shift editor asking for a Saturday morning, when every employee is free: all of them are checked.
void BM_AssignmentCandidates(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = filler_workspace(size);
  Json payload{{"startLocal", "2025-06-07T08:00"}, {"endLocal", "2025-06-07T12:00"}, {"breakMinutes", 0},
               {"role", "Role 1"},                  {"notes", ""},                    {"location", kLocation}};
  size_t listed = 0;
  for (auto _ : state) listed = call(shared, "assignment_candidates", payload).size();
  state.SetLabel(std::string(size.name) + " " + std::to_string(listed) + " candidates");
}

void BM_StaffingPreview(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = filler_workspace(size);
  Json preview;
  for (auto _ : state) preview = call(shared, "staffing_preview", preview_payload());
  state.SetLabel(std::string(size.name) + " " + std::to_string(preview["proposals"].size()) + " proposals, " +
                 std::to_string(preview["unfilled"].size()) + " unfilled");
}

void BM_StaffingApply(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = filler_workspace(size);
  // Counted across repetitions: a request id sent again would answer its stored result.
  static int run = 0;
  size_t applied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Json preview = call(shared, "staffing_preview", preview_payload());
    char request_id[40];
    std::snprintf(request_id, sizeof request_id, "c0000000-0000-4000-8000-%012d", ++run);
    Json payload{{"requestId", request_id}, {"revision", preview["revision"]}, {"week", kWeek},
                 {"proposals", preview["proposals"]}};
    state.ResumeTiming();
    applied = call(shared, "staffing_apply", payload)["count"].get<size_t>();
    state.PauseTiming();
    // Back to the week as it was, so every run applies the same proposals.
    std::string ids;
    for (const Json& proposal : preview["proposals"]) ids += (ids.empty() ? "'" : ",'") + proposal["id"].get<std::string>() + "'";
    exec(shared, "DELETE FROM shifts WHERE id IN (" + ids + ")");
    state.ResumeTiming();
  }
  state.SetLabel(std::string(size.name) + " " + std::to_string(applied) + " proposals");
}

void BM_ScheduleRevision(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = filler_workspace(size);
  // The revision is the first thing a preview computes; a preview of a date without requirements
  // does little else.
  Json payload{{"week", kWeek}, {"date", "2025-06-08"}};
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "staffing_preview", payload));
  state.SetLabel(size.name);
}

// A whole generated week copied into an empty week after the generated ones.
void BM_CopyWeek(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = scratch_workspace(size, "copy", [](SharedState&) {});
  const char* target = "2027-01-04";
  std::string clear = "DELETE FROM shifts WHERE start_utc>=" + std::to_string(instant("2027-01-04T00:00")) +
                      " AND start_utc<" + std::to_string(instant("2027-01-11T00:00"));
  // Counted across repetitions: a request id sent again would answer its stored result.
  static int run = 0;
  Json answer;
  for (auto _ : state) {
    char request_id[40];
    std::snprintf(request_id, sizeof request_id, "d0000000-0000-4000-8000-%012d", ++run);
    answer = call(shared, "copy_week", Json{{"sourceWeek", kWeek}, {"targetWeek", target}, {"requestId", request_id}});
    state.PauseTiming();
    exec(shared, clear);
    state.ResumeTiming();
  }
  state.SetLabel(std::string(size.name) + " " + dump_json(answer));
}

void BM_CopyPreview(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = scratch_workspace(size, "copy", [](SharedState&) {});
  size_t copies = 0;
  for (auto _ : state) {
    copies = call(shared, "copy_preview", Json{{"sourceWeek", kWeek}, {"targetWeek", "2027-01-04"}})["shifts"].size();
  }
  state.SetLabel(std::string(size.name) + " " + std::to_string(copies) + " copies");
}

// SQLite's own time for the same rows (see sqlite_baselines.cpp), on the same private copies.
Baseline& scratch_baseline(const WorkspaceSize& size, const std::string& purpose) {
  static std::map<std::string, std::unique_ptr<Baseline>> open;
  std::string key = purpose + "-" + size.name;
  auto& entry = open[key];
  if (!entry) {
    entry = std::make_unique<Baseline>(cache_folder() / ("scratch-" + key) /
                                       "Quorvale/Schedule/profiles/bench/workspace.sqlite");
  }
  return *entry;
}

// Every employee with roles, locations and availability, and the week's shifts of all of them.
void read_candidates(Baseline& db) {
  read_week(db);
  db.read("SELECT * FROM employee_availability");
  db.read("SELECT * FROM availability_exceptions");
}

void SQLite_AssignmentCandidates(benchmark::State& state) {
  const auto& size = size_of(state);
  filler_workspace(size);
  auto& db = scratch_baseline(size, "filler");
  for (auto _ : state) {
    read_candidates(db);
    benchmark::DoNotOptimize(db.take_sink());
  }
}

void SQLite_StaffingPreview(benchmark::State& state) {
  const auto& size = size_of(state);
  filler_workspace(size);
  auto& db = scratch_baseline(size, "filler");
  for (auto _ : state) {
    read_revision_tables(db);
    read_candidates(db);
    benchmark::DoNotOptimize(db.take_sink());
  }
}

void SQLite_ScheduleRevision(benchmark::State& state) {
  const auto& size = size_of(state);
  filler_workspace(size);
  auto& db = scratch_baseline(size, "filler");
  for (auto _ : state) {
    read_revision_tables(db);
    benchmark::DoNotOptimize(db.take_sink());
  }
}

// The revision's rows and the week's, then one shift and one change record a proposal, and the
// request's row, in one transaction.
void SQLite_StaffingApply(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = filler_workspace(size);
  auto& db = scratch_baseline(size, "filler");
  const size_t proposals = call(shared, "staffing_preview", preview_payload())["proposals"].size();
  const int64_t start = instant("2025-06-02T06:00");
  int run = 0;
  for (auto _ : state) {
    {
      Transaction transaction(db);
      read_revision_tables(db);
      read_candidates(db);
      for (size_t i = 0; i < proposals; ++i) {
        db.write("INSERT INTO shifts VALUES('f'||lower(hex(randomblob(15))),?,?,?,'Europe/Berlin','2025-06-02T06:00',"
                 "'2025-06-02T14:00',30,'Role 1','',?,'')",
                 {employee_id(static_cast<int>(i)), start, start + 8 * 3600, std::string(kLocation)});
        db.change_record("shift_save");
      }
      db.write("INSERT INTO bulk_requests VALUES(?,'{\"count\":1}')", {"e" + std::to_string(++run)});
    }
    state.PauseTiming();
    {
      Transaction undo(db);
      db.write("DELETE FROM shifts WHERE id LIKE 'f%' AND length(id)=31");
      db.write("DELETE FROM bulk_requests WHERE id LIKE 'e%'");
    }
    state.ResumeTiming();
  }
}

// The employees and both weeks' shifts (what the preview checks each copy against).
void read_copy(Baseline& db) {
  read_candidates(db);
  db.read("SELECT * FROM shifts WHERE start_utc<? AND end_utc>?",
          {instant("2027-01-11T00:00"), instant("2027-01-04T00:00")});
}

void SQLite_CopyPreview(benchmark::State& state) {
  const auto& size = size_of(state);
  scratch_workspace(size, "copy", [](SharedState&) {});
  auto& db = scratch_baseline(size, "copy");
  for (auto _ : state) {
    read_copy(db);
    benchmark::DoNotOptimize(db.take_sink());
  }
}

// The reads of the preview, then the week's shifts copied by one statement, the change record and
// the request's row.
void SQLite_CopyWeek(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = scratch_workspace(size, "copy", [](SharedState&) {});
  auto& db = scratch_baseline(size, "copy");
  const int64_t shift = instant("2027-01-04T00:00") - instant("2025-06-02T00:00");
  std::string clear = "DELETE FROM shifts WHERE start_utc>=" + std::to_string(instant("2027-01-04T00:00")) +
                      " AND start_utc<" + std::to_string(instant("2027-01-11T00:00"));
  int run = 0;
  for (auto _ : state) {
    {
      Transaction transaction(db);
      read_copy(db);
      db.write("INSERT INTO shifts SELECT lower(hex(randomblob(16))),employee_id,start_utc+?1,end_utc+?1,timezone,"
               "start_local,end_local,break_minutes,role,notes,location,shift_name FROM shifts "
               "WHERE start_utc<?2 AND end_utc>?3",
               {shift, instant("2025-06-09T00:00"), instant("2025-06-02T00:00")});
      db.change_record("copy_week");
      db.write("INSERT INTO bulk_requests VALUES(?,'{\"count\":1}')", {"w" + std::to_string(++run)});
    }
    state.PauseTiming();
    exec(shared, clear + "; DELETE FROM bulk_requests WHERE id LIKE 'w%'");
    state.ResumeTiming();
  }
}

BENCHMARK(SQLite_AssignmentCandidates)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_StaffingPreview)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_StaffingApply)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SQLite_ScheduleRevision)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_CopyPreview)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_CopyWeek)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_AssignmentCandidates)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaffingPreview)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaffingApply)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScheduleRevision)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPreview)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWeek)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qv::bench
