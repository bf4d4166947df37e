// Operation timings on generated workspaces, through the same router the page reaches.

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

void BM_Load(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = workspace(size);
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "load", Json{{"week", kWeek}}));
  state.SetLabel(size.name);
}

void BM_Publish(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& shared = workspace(size);
  for (auto _ : state) benchmark::DoNotOptimize(call(shared, "publish", Json{{"week", kWeek}}));
  state.SetLabel(size.name);
}

BENCHMARK(BM_ShiftSave)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Publish)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
