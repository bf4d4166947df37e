// Operation timings on generated workspaces, through the same router the page reaches. Each has a
// baseline of the same name in sqlite_baselines.cpp (BM_X beside SQLite_X).

#include "bench_workspace.h"

#include <benchmark/benchmark.h>


namespace qv::bench {
namespace {

// Saving one shift with every check: a Saturday shift (outside the generated availability, so it
// is saved with override) for an employee who already works ten shifts that week.
void BM_ShiftSave(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = workspace(size);
  Json payload{{"id", "5a5a5a5a-0000-4000-8000-000000000001"},
               {"employeeId", employee_id(size.employees / 2)},
               {"startLocal", "2025-06-07T08:00"},
               {"endLocal", "2025-06-07T12:00"},
               {"breakMinutes", 15},
               {"role", "Role 1"},
               {"notes", ""},
               {"location", location_name((size.employees / 2) % size.locations)},
               {"override", true}};
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "shift_save", payload));
  state.SetLabel(size.name);
}

// The reply of a load as the page receives it: the answer written as text inside {"id", "ok"}.
std::string page_reply(SharedState& shared, const Json& payload) {
  std::string reply = "{\"id\":1,\"ok\":";
  auto answer = dispatch_command_text(shared, Json{{"request", {{"op", "load"}, {"payload", payload}}}}, reply);
  if (!answer) throw std::runtime_error("load: " + answer.error());
  reply += '}';
  return reply;
}

void load_week(benchmark::State& state, SharedState& shared) {
  size_t bytes = 0;
  for (auto _ : state) bytes = page_reply(shared, Json{{"week", kWeek}}).size();
  state.counters["kB"] = static_cast<double>(bytes) / 1024.0;
  state.SetLabel(size_of(state).name);
}

// A week never published: every location is "Draft" without looking at any snapshot.
void BM_Load(benchmark::State& state) { load_week(state, load_workspace(size_of(state), kDraftLoad)); }

// The same week published as a whole: every location's status compares the week with the snapshot.
void BM_LoadPublished(benchmark::State& state) {
  load_week(state, load_workspace(size_of(state), kPublishedLoad));
}

void BM_Publish(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = workspace(size);
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "publish", Json{{"week", kWeek}}));
  state.SetLabel(size.name);
}

// Editing one employee as the form sends it back: roles and work locations replaced.
void BM_EmployeeSave(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = workspace(size);
  const int index = size.employees / 3;
  Json payload{{"id", employee_id(index)},     {"name", "Employee " + std::to_string(index + 1)},
               {"roles", {"Role 1", "Role 2"}}, {"locations", {location_name(index % size.locations)}},
               {"targetMinutes", 2400},         {"maxMinutes", 2400},
               {"active", true}};
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "employee_save", payload));
  state.SetLabel(size.name);
}

void BM_AvailabilityGet(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = workspace(size);
  Json payload{{"employeeId", employee_id(size.employees / 3)}};
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "availability_get", payload));
  state.SetLabel(size.name);
}

// Replacing one employee's week of availability and two unavailable periods.
void BM_EmployeeAvailability(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = workspace(size);
  Json weekly = Json::array();
  for (int day = 0; day < 5; ++day) weekly.push_back({{"weekday", day}, {"start", "05:00"}, {"end", "00:00"}});
  Json payload{{"employeeId", employee_id(size.employees / 3)},
               {"weekly", weekly},
               {"exceptions",
                {{{"date", "2025-06-04"}, {"start", "00:00"}, {"end", "00:00"}},
                 {{"date", "2025-06-05"}, {"start", "12:00"}, {"end", "18:00"}}}}};
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "employee_availability", payload));
  state.SetLabel(size.name);
}

BENCHMARK(BM_Load)->ArgsProduct({sizes_up_to(kThreeWeeksSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPublished)->ArgsProduct({sizes_up_to(kThreeWeeksSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftSave)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Publish)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EmployeeSave)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AvailabilityGet)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmployeeAvailability)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::bench
