// quorvale-bench: Google Benchmark's runner, and at its end one table that puts each operation's
// median time (BM_X) beside the time SQLite alone needs for the same rows (SQLite_X), as a ratio,
// and, where SQLite's best plan for the bare query is not the one the operation can take, beside
// SQLite reading the same rows by the operation's plan (SQLiteIndexed_X).
// Medians come from repetitions (scripts/bench asks for them); a run without repetitions shows the
// single run's time.

#include "db/sqlite.h"
#include "platform/process_memory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The operation each benchmark family times, as the page names it.
const std::map<std::string, std::string> kOperationNames = {
    {"Load", "load"},
    {"LoadPublished", "load (published week)"},
    {"ShiftSave", "shift_save"},
    {"Publish", "publish"},
    {"EmployeeSave", "employee_save"},
    {"AvailabilityGet", "availability_get"},
    {"EmployeeAvailability", "employee_availability"},
    {"Backup", "backup"},
    {"CopyPreview", "copy_preview"},
    {"CopyWeek", "copy_week"},
    {"AssignmentCandidates", "assignment_candidates"},
    {"StaffingPreview", "staffing_preview"},
    {"StaffingApply", "staffing_apply"},
    {"ScheduleRevision", "(schedule revision)"},
    {"ExportPdf/0", "export pdf schedule_weekly"},
    {"ExportPdf/1", "export pdf schedule"},
    {"ExportPdf/2", "export pdf report"},
    {"ExportXlsx", "export xlsx"},
    {"ExportXlsxBesideManyFiles", "export xlsx, full backups"},
    {"RestorePreview", "restore_preview"},
};

// L3 is L's three weeks around the benchmarked week only: a week read should cost the same on it.
// XL runs only when asked for (bench_workspace.h).
constexpr const char* kSizes[] = {"S", "M", "L", "L3", "XL"};
constexpr int kSizeCount = sizeof kSizes / sizeof kSizes[0];
constexpr double kLimit = 3.0;

class TableReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved run reads plainly.
  TableReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      record(run.run_name.function_name, run.run_name.args, seconds);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    print_table();
  }

 private:
  struct Row {
    double operation = -1;
    double sqlite = -1;
    double indexed = -1;
  };

  // "BM_ExportPdf" with args "1/2" is the operation ExportPdf/2 on size M.
  void record(const std::string& function, const std::string& args, double seconds) {
    const bool is_sqlite = function.starts_with("SQLite_");
    const bool is_indexed = function.starts_with("SQLiteIndexed_");
    if (!is_sqlite && !is_indexed && !function.starts_with("BM_")) return;
    std::string family = function.substr(function.find('_') + 1);
    std::string size_arg = args.substr(0, args.find('/'));
    if (args.find('/') != std::string::npos) family += args.substr(args.find('/'));
    int size = size_arg.empty() ? 0 : std::stoi(size_arg);
    if (size < 0 || size >= kSizeCount) return;
    if (!order_.contains(family)) order_[family] = static_cast<int>(order_.size());
    Row& row = rows_[{family, size}];
    (is_indexed ? row.indexed : is_sqlite ? row.sqlite : row.operation) = seconds;
  }

  static std::string milliseconds(double seconds) {
    if (seconds < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds * 1000);
    return text;
  }

  static std::string ratio(double operation, double baseline) {
    if (operation < 0 || baseline <= 0) return "-";
    char text[32];
    double value = operation / baseline;
    std::snprintf(text, sizeof text, "%.2f%s", value, value > kLimit ? " !" : "");
    return text;
  }

  void print_table() const {
    if (rows_.empty()) return;
    std::vector<std::pair<int, std::string>> families;
    for (const auto& [family, index] : order_) families.emplace_back(index, family);
    std::sort(families.begin(), families.end());
    std::printf("\n%-28s %-4s %14s %14s %8s %14s %8s\n", "operation", "size", "median ms", "SQLite ms", "ratio",
                "by index ms", "ratio");
    for (const auto& [index, family] : families) {
      auto named = kOperationNames.find(family);
      const std::string& name = named != kOperationNames.end() ? named->second : family;
      for (int size = 0; size < kSizeCount; ++size) {
        auto found = rows_.find({family, size});
        if (found == rows_.end()) continue;
        const Row& row = found->second;
        std::printf("%-28s %-4s %14s %14s %8s %14s %8s\n", name.c_str(), kSizes[size],
                    milliseconds(row.operation).c_str(), milliseconds(row.sqlite).c_str(),
                    ratio(row.operation, row.sqlite).c_str(), milliseconds(row.indexed).c_str(),
                    ratio(row.operation, row.indexed).c_str());
      }
    }
    std::printf("(! more than %.0f times the SQLite baseline; \"by index\": SQLite reading the rows by the "
                "operation's own plan)\n", kLimit);
    std::fflush(stdout);
  }

  std::map<std::pair<std::string, int>, Row> rows_;
  std::map<std::string, int> order_;
};

}  // namespace

int main(int argc, char** argv) {
  // The operations run in a process set up as the programs set theirs up.
  qv::platform::keep_freed_heap();
  qv::sqlite::count_no_allocations();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
