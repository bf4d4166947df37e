#pragma once
// The generated workspaces the benchmarks run on: private copies made afresh once per run and
// opened once, each with the scripted dialogs that answer its save and open dialogs.

#include "db/sqlite.h"
#include "lib/router.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::bench {

struct OpenWorkspace {
  ScriptedFileDialogs dialogs;
  std::unique_ptr<SharedState> shared;
};

inline std::filesystem::path cache_folder() {
  const char* configured = std::getenv("QV_BENCH_CACHE");
  return configured != nullptr ? configured : "build/bench-data";
}

inline Json call(SharedState& shared, const char* op, const Json& payload) {
  auto answer = dispatch_command(shared, Json{{"request", {{"op", op}, {"payload", payload}}}});
  if (!answer) throw std::runtime_error(std::string(op) + ": " + answer.error());
  return std::move(*answer);
}

// Benchmarks take the size as their argument: 0 = S, 1 = M, 2 = L, 3 = L3, 4 = XL.
inline const WorkspaceSize& size_of(const benchmark::State& state) {
  static const WorkspaceSize* sizes[] = {&kSmall, &kMedium, &kLarge, &kLargeThreeWeeks, &kExtraLarge};
  return *sizes[state.range(0)];
}

inline constexpr int64_t kLargeSize = 2;
inline constexpr int64_t kThreeWeeksSize = 3;
inline constexpr int64_t kExtraLargeSize = 4;

// The sizes 0 .. `largest` a benchmark runs on, and XL when QV_BENCH_XL is set: generating XL takes
// minutes and most of a gigabyte, so a plain run leaves it out.
inline std::vector<int64_t> sizes_up_to(int64_t largest) {
  std::vector<int64_t> sizes;
  for (int64_t size = 0; size <= largest; ++size) sizes.push_back(size);
  const char* extra = std::getenv("QV_BENCH_XL");
  if (extra != nullptr && std::string_view(extra) == "1") sizes.push_back(kExtraLargeSize);
  return sizes;
}

// A private copy of the generated workspace of `size` for one purpose, made afresh once per run
// (so that benchmarks which write leave the generated one as it is), then changed by `prepare`.
inline OpenWorkspace& scratch_copy(const WorkspaceSize& size, const std::string& purpose,
                                   const std::function<void(SharedState&)>& prepare) {
  static std::map<std::string, OpenWorkspace> open;
  const std::string key = purpose + "-" + size.name;
  OpenWorkspace& entry = open[key];
  if (entry.shared) return entry;
  const auto base = generated_data_folder(cache_folder(), size) / "Quorvale/Schedule";
  const auto data = cache_folder() / ("scratch-" + key) / "Quorvale/Schedule";
  std::filesystem::remove_all(data.parent_path().parent_path());
  std::filesystem::create_directories(data / "profiles/bench");
  std::ofstream(data / "profile-id") << "bench\n";
  {
    auto source = sqlite::Connection::open((base / "profiles/bench/workspace.sqlite").string(), SQLITE_OPEN_READONLY);
    if (!source) throw std::runtime_error("cannot open the generated workspace");
    auto copy = source->prepare("VACUUM INTO ?");
    if (!copy || !copy->bind(1, (data / "profiles/bench/workspace.sqlite").string()) || !copy->run()) {
      throw std::runtime_error("cannot copy the generated workspace");
    }
  }
  entry.shared = std::make_unique<SharedState>(data, entry.dialogs);
  // Any operation opens the workspace; this one answers an argument error without reading anything.
  (void)dispatch_command(*entry.shared, Json{{"request", {{"op", "availability_get"}}}});
  prepare(*entry.shared);
  return entry;
}

inline SharedState& scratch_workspace(const WorkspaceSize& size, const std::string& purpose,
                                      const std::function<void(SharedState&)>& prepare) {
  return *scratch_copy(size, purpose, prepare).shared;
}

// The copy most benchmarks share. Some of them write (shifts, employees, a publish at every
// iteration), so they share a copy made afresh for each run: every run starts from the workspace
// as generated.
inline OpenWorkspace& open_workspace(const WorkspaceSize& size) {
  return scratch_copy(size, "shared", [](SharedState&) {});
}

inline SharedState& workspace(const WorkspaceSize& size) { return *open_workspace(size).shared; }

// The workspace database file of a scratch copy.
inline std::filesystem::path scratch_database(const WorkspaceSize& size, const std::string& purpose) {
  return cache_folder() / ("scratch-" + purpose + "-" + size.name) / "Quorvale/Schedule/profiles/bench/workspace.sqlite";
}

// A week in the middle of the generated range.
inline constexpr const char* kWeek = "2025-06-02";

// The loads run on copies of their own, so that the week is a draft, or published as a whole, in
// every run whatever other benchmarks wrote. What only the first load of a process pays (the
// time-zone names, the first reads of the file) is paid before the timing starts; the first load
// in a fresh process is measured as a whole process.
inline constexpr const char* kDraftLoad = "load";
inline constexpr const char* kPublishedLoad = "published";

inline SharedState& load_workspace(const WorkspaceSize& size, const std::string& purpose) {
  return scratch_workspace(size, purpose, [&purpose](SharedState& shared) {
    if (purpose == kPublishedLoad) call(shared, "publish", Json{{"week", kWeek}});
    call(shared, "load", Json{{"week", kWeek}});
  });
}

}  // namespace qv::bench
