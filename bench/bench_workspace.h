#pragma once
// The generated workspaces the benchmarks share, each opened once for the whole run, with the
// scripted dialogs that answer its save and open dialogs.

#include "lib/router.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv::bench {

struct OpenWorkspace {
  ScriptedFileDialogs dialogs;
  std::unique_ptr<SharedState> shared;
};

inline std::filesystem::path cache_folder() {
  const char* configured = std::getenv("QV_BENCH_CACHE");
  return configured != nullptr ? configured : "build/bench-data";
}

inline OpenWorkspace& open_workspace(const WorkspaceSize& size) {
  static std::map<std::string, OpenWorkspace> open;
  auto& entry = open[size.name];
  if (!entry.shared) {
    entry.shared = std::make_unique<SharedState>(generated_data_folder(cache_folder(), size) / "Quorvale/Schedule",
                                                 entry.dialogs);
  }
  return entry;
}

inline SharedState& workspace(const WorkspaceSize& size) { return *open_workspace(size).shared; }

inline Json call(SharedState& shared, const char* op, const Json& payload) {
  auto answer = dispatch_command(shared, Json{{"request", {{"op", op}, {"payload", payload}}}});
  if (!answer) throw std::runtime_error(std::string(op) + ": " + answer.error());
  return *answer;
}

// Benchmarks take the size as their argument: 0 = S, 1 = M, 2 = L.
inline const WorkspaceSize& size_of(const benchmark::State& state) {
  static const WorkspaceSize* sizes[] = {&kSmall, &kMedium, &kLarge};
  return *sizes[state.range(0)];
}

// A week in the middle of the generated range.
inline constexpr const char* kWeek = "2025-06-02";

}  // namespace qv::bench
