// Operation timings on generated workspaces, through the same router the page reaches.

#include "lib/router.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace qv::bench {
namespace {

std::filesystem::path cache_folder() {
  const char* configured = std::getenv("QV_BENCH_CACHE");
  return configured != nullptr ? configured : "build/bench-data";
}

// One open workspace per size, kept for the whole run.
struct OpenWorkspace {
  ScriptedFileDialogs dialogs;
  std::unique_ptr<SharedState> shared;
};

SharedState& workspace(const WorkspaceSize& size) {
  static std::map<std::string, OpenWorkspace> open;
  auto& entry = open[size.name];
  if (!entry.shared) {
    entry.shared = std::make_unique<SharedState>(generated_data_folder(cache_folder(), size) / "Quorvale/Schedule",
                                                 entry.dialogs);
  }
  return *entry.shared;
}

Json call(SharedState& shared, const char* op, const Json& payload) {
  auto answer = dispatch_command(shared, Json{{"request", {{"op", op}, {"payload", payload}}}});
  if (!answer) throw std::runtime_error(std::string(op) + ": " + answer.error());
  return *answer;
}

const WorkspaceSize& size_of(const benchmark::State& state) {
  static const WorkspaceSize* sizes[] = {&kSmall, &kMedium, &kLarge};
  return *sizes[state.range(0)];
}

// A week in the middle of the generated range.
constexpr const char* kWeek = "2025-06-02";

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
