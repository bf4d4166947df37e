// A backup and a restore preview of a generated workspace, beside what the sqlite3 shell's
// ".backup" followed by sha256sum of the copy takes for the same file: the floor for copying the
// database and taking its digest. The preview also reads the archive back and checks every row.

#include "lib/router.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

namespace qv::bench {
namespace {

namespace fs = std::filesystem;

// A copy of a generated workspace for these benchmarks alone (the archives they write stay out of
// the shared cache), opened once per size, with one archive to preview.
struct BackupWorkspace {
  fs::path data;
  ScriptedFileDialogs dialogs;
  std::unique_ptr<SharedState> shared;
  fs::path database;
  fs::path archive;
};

fs::path cache_folder() {
  const char* configured = std::getenv("QV_BENCH_CACHE");
  return configured != nullptr ? configured : "build/bench-data";
}

Json call(BackupWorkspace& workspace, const char* op) {
  auto answer = dispatch_command(*workspace.shared, Json{{"request", {{"op", op}, {"payload", Json::object()}}}});
  if (!answer) throw std::runtime_error(std::string(op) + ": " + answer.error());
  return *answer;
}

const WorkspaceSize& size_of(const benchmark::State& state) {
  static const WorkspaceSize* sizes[] = {&kSmall, &kMedium, &kLarge};
  return *sizes[state.range(0)];
}

BackupWorkspace& workspace(const WorkspaceSize& size) {
  static std::map<std::string, BackupWorkspace> open;
  auto& entry = open[size.name];
  if (!entry.shared) {
    const fs::path generated = generated_data_folder(cache_folder(), size);
    entry.data = cache_folder() / (std::string("backup-bench-") + size.name);
    fs::remove_all(entry.data);
    fs::copy(generated, entry.data, fs::copy_options::recursive);
    entry.shared = std::make_unique<SharedState>(entry.data / "Quorvale/Schedule", entry.dialogs);
    const fs::path written = call(entry, "backup")["path"].get<std::string>();
    entry.database = written.parent_path().parent_path() / "workspace.sqlite";
    // Kept out of the backups folder, whose pruning would remove it while BM_Backup runs.
    entry.archive = entry.data / "preview.qvbk";
    fs::copy_file(written, entry.archive);
    entry.dialogs.set_answer(entry.archive);
  }
  return entry;
}

void BM_Backup(benchmark::State& state) {
  auto& open = workspace(size_of(state));
  for (auto _ : state) benchmark::DoNotOptimize(call(open, "backup"));
  state.SetLabel(size_of(state).name);
}

void BM_RestorePreview(benchmark::State& state) {
  auto& open = workspace(size_of(state));
  for (auto _ : state) benchmark::DoNotOptimize(call(open, "restore_preview"));
  state.SetLabel(size_of(state).name);
}

// The floor of both: the sqlite3 shell copies the same database with its online backup, sha256sum
// digests the copy. Registered under both operations' baseline names for the table of bench_main.cpp.
void shell_backup_and_digest(benchmark::State& state) {
  auto& open = workspace(size_of(state));
  const fs::path copy = open.data / "shell-copy.sqlite";
  const std::string command = "sqlite3 '" + open.database.string() + "' \".backup '" + copy.string() +
                              "'\" && sha256sum '" + copy.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 or sha256sum failed");
      break;
    }
    fs::remove(copy);
  }
  state.SetLabel(size_of(state).name);
}

// L holds more than an archive may (256 MiB), so the sizes stop at M.
BENCHMARK(BM_Backup)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestorePreview)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
void SQLite_Backup(benchmark::State& state) { shell_backup_and_digest(state); }
void SQLite_RestorePreview(benchmark::State& state) { shell_backup_and_digest(state); }
BENCHMARK(SQLite_Backup)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(SQLite_RestorePreview)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::bench
