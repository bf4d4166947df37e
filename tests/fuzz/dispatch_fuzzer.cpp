// libFuzzer target over the whole command as the page calls it: the arguments object {request}
// through the state lock and the router to a handler and back. An input is up to eight lines in
// the dispatch driver's protocol ({"request": ..., "dialog": ...}), run one after the other on a
// workspace that starts, for every input, as the same small company.
//
// A finding is a crash or sanitizer report, an exception escaping a handler (it poisons the state
// lock, which ends the run here), or an answer that cannot be written as JSON.
//
// Two kinds of place-holders let a line use what an earlier line answered: a string "@key"
// anywhere in a request is replaced by the value under `key` of the latest object answer (a
// preview's `token`, `revision` and `proposals`, a saved record's `id`). Dialog answers are file
// names inside the run's own folder, never paths elsewhere: a destination outside it could
// otherwise be overwritten by an export.

#include "db/json_args.h"
#include "lib/router.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLines = 8;

struct Sandbox {
  fs::path root;      // everything of this run
  fs::path pristine;  // the seeded data folder, copied afresh for each input
  fs::path live;      // the data folder the input runs on
  fs::path files;     // where dialog answers point
  qv::ScriptedFileDialogs dialogs;
  std::unique_ptr<qv::SharedState> shared;
  std::map<std::string, qv::Json> remembered;
  bool verbose = false;  // QV_FUZZ_VERBOSE=1 prints every request and its answer (to check the corpus)
};

Sandbox* sandbox = nullptr;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "dispatch fuzzer: %s\n", what.c_str());
  std::abort();
}

// Fast fsync-free storage when the machine has it: the fuzzer tests logic, not disks.
fs::path scratch_base() {
  if (const char* configured = std::getenv("QV_FUZZ_SCRATCH")) return configured;
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

qv::Json replace_placeholders(const qv::Json& value, const std::map<std::string, qv::Json>& remembered) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > 1 && text[0] == '@') {
      if (auto found = remembered.find(text.substr(1)); found != remembered.end()) return found->second;
    }
    return value;
  }
  if (!value.is_structured()) return value;
  qv::Json copy = value;
  for (auto& member : copy) member = replace_placeholders(member, remembered);
  return copy;
}

std::optional<fs::path> dialog_answer(const qv::Json& input) {
  auto dialog = qv::text_key(input, "dialog");
  if (!dialog) return std::nullopt;
  fs::path name = fs::path(std::string(*dialog)).filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return sandbox->files / name;
}

void remember(const qv::Json& answer) {
  if (!answer.is_object()) return;
  for (const auto& [key, value] : answer.items()) sandbox->remembered[key] = value;
}

// Runs one line; with `required`, a line that does not succeed ends the run (used while seeding).
void run_line(std::string_view line, bool required) {
  auto input = qv::parse_json(line);
  if (!input) {
    if (required) fail("seed line is not JSON: " + std::string(line));
    return;
  }
  qv::Json arguments = replace_placeholders(*input, sandbox->remembered);
  sandbox->dialogs.set_answer(dialog_answer(arguments));
  auto result = qv::dispatch_command(*sandbox->shared, arguments);
  if (sandbox->shared->poisoned()) {
    fail("an exception escaped a handler (the state lock is poisoned) on: " + std::string(line));
  }
  // Writing the answer is part of the command: it must never throw.
  std::string written = qv::dump_json(result ? *result : qv::Json(result.error()));
  if (written.empty()) fail("empty answer on: " + std::string(line));
  if (required && !result) fail("seed line failed: " + std::string(line) + " -> " + result.error());
  if (result) remember(*result);
  if (sandbox->verbose) std::fprintf(stderr, "%s\n  -> %s\n", std::string(line).c_str(), written.substr(0, 300).c_str());
}

void open_live_copy() {
  sandbox->shared.reset();
  std::error_code error;
  fs::remove_all(sandbox->live, error);
  fs::remove_all(sandbox->files, error);
  fs::create_directories(sandbox->live.parent_path());
  fs::copy(sandbox->pristine, sandbox->live, fs::copy_options::recursive);
  fs::copy(sandbox->pristine.parent_path() / "files", sandbox->files, fs::copy_options::recursive);
  sandbox->shared = std::make_unique<qv::SharedState>(sandbox->live, sandbox->dialogs);
  sandbox->remembered.clear();
}

// The small company every input starts from: settings, a role and a location, two employees with
// availability, a shift type, shifts and a staffing requirement, and one archive of it all.
void seed() {
  const char* lines[] = {
      R"({"request":{"op":"settings_save","payload":{"name":"Acme","timezone":"Europe/Berlin","weekStart":0,"timeFormat":"24h"}}})",
      R"({"request":{"op":"role_save","payload":{"name":"Cook","active":true}}})",
      R"({"request":{"op":"location_save","payload":{"name":"Harbour","active":true,"address":"1 Quay"}}})",
      R"({"request":{"op":"employee_save","payload":{"id":"e0000000-0000-4000-8000-000000000001","name":"Ada","roles":["Cook"],"locations":["Harbour"],"active":true,"targetMinutes":2400,"maxMinutes":2880}}})",
      R"({"request":{"op":"employee_save","payload":{"id":"e0000000-0000-4000-8000-000000000002","name":"Bo","roles":["Cook"],"active":true}}})",
      R"({"request":{"op":"employee_availability","payload":{"employeeId":"e0000000-0000-4000-8000-000000000001","weekly":[{"weekday":0,"start":"06:00","end":"22:00"},{"weekday":1,"start":"06:00","end":"22:00"}],"exceptions":[{"date":"2025-03-05","start":"00:00","end":"00:00"}]}}})",
      R"({"request":{"op":"template_save","payload":{"id":"70000000-0000-4000-8000-000000000001","name":"Morning","start":"06:00","end":"14:00","breakMinutes":30,"role":"Cook","location":"Harbour"}}})",
      R"({"request":{"op":"shift_save","payload":{"id":"50000000-0000-4000-8000-000000000001","employeeId":"e0000000-0000-4000-8000-000000000001","startLocal":"2025-03-03T06:00","endLocal":"2025-03-03T14:00","breakMinutes":30,"role":"Cook","notes":"","location":"Harbour","override":true}}})",
      R"({"request":{"op":"requirement_save","payload":{"id":"90000000-0000-4000-8000-000000000001","date":"2025-03-04","start":"06:00","end":"14:00","breakMinutes":30,"role":"Cook","location":"Harbour","headcount":2}}})",
      R"({"request":{"op":"publish","payload":{"week":"2025-03-03"}}})",
      R"({"request":{"op":"backup","payload":{}}})",
  };
  for (const char* line : lines) run_line(line, true);
  // The archive the dialogs hand to restore_preview, and a damaged copy of it.
  fs::path archive = sandbox->remembered.at("path").get<std::string>();
  fs::create_directories(sandbox->pristine.parent_path() / "files");
  fs::copy_file(archive, sandbox->pristine.parent_path() / "files/backup.qvbk");
  std::string bytes;
  {
    std::ifstream in(archive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[bytes.size() / 2] ^= 0x5a;
  std::ofstream(sandbox->pristine.parent_path() / "files/damaged.qvbk", std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sandbox = new Sandbox;
  sandbox->verbose = std::getenv("QV_FUZZ_VERBOSE") != nullptr;
  sandbox->root = scratch_base() / ("quorvale-fuzz-" + std::to_string(::getpid()));
  fs::remove_all(sandbox->root);
  sandbox->pristine = sandbox->root / "seed/data";
  sandbox->live = sandbox->root / "live/data";
  sandbox->files = sandbox->root / "live/files";
  fs::create_directories(sandbox->pristine);
  sandbox->shared = std::make_unique<qv::SharedState>(sandbox->pristine, sandbox->dialogs);
  seed();
  sandbox->shared.reset();
  std::atexit([] {
    std::error_code error;
    sandbox->shared.reset();
    fs::remove_all(sandbox->root, error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  open_live_copy();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int line = 0; line < kMaxLines && !text.empty(); ++line) {
    size_t end = text.find('\n');
    run_line(text.substr(0, end), false);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}
