#pragma once
// Synthetic workspaces for benchmarks, written straight into a workspace file through the schema.

#include <filesystem>
#include <string>

namespace qv::bench {

struct WorkspaceSize {
  const char* name;
  int employees;
  int locations;
  int shifts_per_week;
  int weeks;
  int first_week = 0;  // weeks generated: first_week .. first_week + weeks - 1 after kFirstWeek
};

inline constexpr WorkspaceSize kSmall{"S", 25, 3, 250, 52};
inline constexpr WorkspaceSize kMedium{"M", 300, 15, 3000, 104};
inline constexpr WorkspaceSize kLarge{"L", 2000, 50, 20000, 52};
// L's three weeks around 2025-06-02 only: a week read must cost the same here as in the whole of L.
inline constexpr WorkspaceSize kLargeThreeWeeks{"L3", 2000, 50, 20000, 3, 20};
// Two and a half times L, to see which operations grow faster than their data (2.6 million shifts,
// about 0.7 GB: generated only when asked for, see bench_workspace.h).
inline constexpr WorkspaceSize kExtraLarge{"XL", 5000, 125, 50000, 52};

// Every generated workspace starts on this Monday (Europe/Berlin, weeks start on Monday).
inline constexpr const char* kFirstWeek = "2025-01-06";

// Deterministic ids, so a benchmark can name records without reading them back.
std::string employee_id(int index);
std::string location_name(int index);

// The data folder of a generated workspace (LOCALAPPDATA for the dispatch driver). Generated once
// and kept under `cache` for later runs.
std::filesystem::path generated_data_folder(const std::filesystem::path& cache, const WorkspaceSize& size);

}  // namespace qv::bench
