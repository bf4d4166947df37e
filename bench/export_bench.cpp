// Exports of one generated week, from the save dialog's answer to the file in place: the three PDF
// documents and the workbook. The written file's size is reported beside the time.

#include "bench_workspace.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace qv::bench {
namespace {

constexpr const char* kLayouts[] = {"schedule_weekly", "schedule", "report"};

std::filesystem::path output_file(const char* name) {
  auto folder = std::filesystem::temp_directory_path() / "quorvale-bench-exports";
  std::filesystem::create_directories(folder);
  return folder / name;
}

void export_week(benchmark::State& state, const char* format, const char* layout) {
  const auto& size = size_of(state);
  auto& open = open_workspace(size);
  auto file = output_file((std::string(size.name) + "-" + layout + "." + format).c_str());
  open.dialogs.set_answer(file);
  Json payload{{"week", kWeek}, {"format", format}, {"layout", layout}};
  for (auto _ : state) benchmark::DoNotOptimize(call(*open.shared, "export", payload));
  state.counters["file_kB"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
  state.SetLabel(std::string(size.name) + " " + layout);
}

void BM_ExportPdf(benchmark::State& state) { export_week(state, "pdf", kLayouts[state.range(1)]); }
void BM_ExportXlsx(benchmark::State& state) { export_week(state, "xlsx", "report"); }

BENCHMARK(BM_ExportPdf)->ArgsProduct({sizes_up_to(kLargeSize), {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::bench
