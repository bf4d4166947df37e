// Exports of one generated week, from the save dialog's answer to the file in place: the three PDF
// documents and the workbook. The written file's size is reported beside the time.

#include "bench_workspace.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qv::bench {
namespace {

constexpr const char* kLayouts[] = {"schedule_weekly", "schedule", "report"};
constexpr int kOtherBackupFiles = 20'000;

std::filesystem::path output_file(const char* name) {
  auto folder = std::filesystem::temp_directory_path() / "quorvale-bench-exports";
  std::filesystem::create_directories(folder);
  return folder / name;
}

void export_week(benchmark::State& state, OpenWorkspace& open, const std::string& label, const char* format,
                 const char* layout) {
  auto file = output_file((label + "-" + layout + "." + format).c_str());
  open.dialogs.set_answer(file);
  Json payload{{"week", kWeek}, {"format", format}, {"layout", layout}};
  for (auto _ : state) benchmark::DoNotOptimize(call(*open.shared, "export", payload));
  state.counters["file_kB"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
  state.SetLabel(label + " " + layout);
}

void BM_ExportPdf(benchmark::State& state) {
  const auto& size = size_of(state);
  export_week(state, open_workspace(size), size.name, "pdf", kLayouts[state.range(1)]);
}
void BM_ExportXlsx(benchmark::State& state) {
  const auto& size = size_of(state);
  export_week(state, open_workspace(size), size.name, "xlsx", "report");
}

// The workbook again beside many other files in the backups folder (archives copied there by hand,
// say): checking that the destination is none of the program's own folders and files must cost what
// its folders cost, whatever they hold.
void BM_ExportXlsxBesideManyFiles(benchmark::State& state) {
  const auto& size = size_of(state);
  auto& open = scratch_copy(size, "crowded", [&size](SharedState&) {
    const auto backups = scratch_database(size, "crowded").parent_path() / "backups";
    std::filesystem::create_directories(backups);
    for (int n = 0; n < kOtherBackupFiles; ++n) std::ofstream(backups / ("other-" + std::to_string(n)));
  });
  export_week(state, open, std::string(size.name) + "-crowded", "xlsx", "report");
}

BENCHMARK(BM_ExportPdf)->ArgsProduct({sizes_up_to(kLargeSize), {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx)->ArgsProduct({sizes_up_to(kLargeSize)})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsxBesideManyFiles)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::bench
