#pragma once
// Shared test scaffolding: temporary folders, an open workspace with company settings, and the
// router on a data folder of its own.

#include "db/json_args.h"
#include "db/workspace.h"
#include "lib/router.h"
#include "platform/file_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names of a folder's entries; none when it cannot be listed.
std::set<std::string> names_in(const std::filesystem::path& folder);

// The value that marks a key to leave out of a payload built with `changed`.
inline const Json kAbsent = Json(Json::value_t::discarded);

// `base` with each key of `changes` set to its value, or removed where the value is kAbsent.
Json changed(Json base, const Json& changes);

// Writes the version-1 structure and the owner row into an empty database, as a workspace made by
// the first release holds them.
// Runs SQL on `db`; fails the test when it fails.
void exec(sqlite::Connection& db, const std::string& sql);

Outcome<void> apply_schema_v1_with_owner(sqlite::Connection& db, const std::string& owner);

// A backup writer that writes nothing and remembers the labels it was asked for.
struct RecordingBackupWriter {
  std::vector<std::string> labels;
  BackupWriter writer();
};

// The checked forms of a fixture's `call(op, payload)`: `ok` answers the value and fails the test on
// an error, `error` answers the message and fails the test on a value.
template <class Fixture>
class CallChecks {
 public:
  Json ok(std::string_view op, const Json& payload = nullptr) {
    auto answer = static_cast<Fixture&>(*this).call(op, payload);
    EXPECT_TRUE(answer.has_value()) << op << " " << dump_json(payload) << ": " << answer.error();
    return answer.value_or(Json());
  }
  std::string error(std::string_view op, const Json& payload = nullptr) {
    auto answer = static_cast<Fixture&>(*this).call(op, payload);
    EXPECT_FALSE(answer.has_value()) << op << " " << dump_json(payload) << " answered "
                                     << dump_json(answer.value_or(Json()));
    return answer.has_value() ? std::string() : answer.error();
  }
};

// Opens a new workspace in a temporary folder; `save_settings` stores company settings. Its
// helpers are public so that tables of cases can hold lambdas that call them.
class WorkspaceTest : public ::testing::Test, public CallChecks<WorkspaceTest> {
 public:
  // The operation `op` as the router would run it on this workspace (through the operation table).
  Result call(std::string_view op, const Json& payload = nullptr);
  // Runs SQL on the workspace; fails the test when it fails.
  void exec(const std::string& sql);
  std::filesystem::path database_path() const { return folder_.path() / "workspace.sqlite"; }

 protected:
  void SetUp() override;
  // Saves settings through the operation; fails the test on an error.
  void save_settings(const std::string& timezone = "Europe/Berlin", int week_start = 0);
  // The single integer a query answers; fails the test when it answers none.
  int64_t query_count(const std::string& sql);

  TempFolder folder_;
  RecordingBackupWriter backups_;
  WorkspaceDb db_;
  ScriptedFileDialogs dialogs_;
};

// The router as the page reaches it, on a data folder of its own (the workspace opens on the first call).
class DispatchTest : public ::testing::Test, public CallChecks<DispatchTest> {
 public:
  Result call(std::string_view op, const Json& payload = nullptr);

 protected:
  TempFolder folder_;
  ScriptedFileDialogs dialogs_;
  SharedState shared_{folder_.path() / "Quorvale/Schedule", dialogs_};
};

}  // namespace qv::test
