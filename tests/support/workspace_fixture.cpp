/*
 * Builds the test scaffolding: a uniquely named temporary folder, a workspace opened in it for
 * each WorkspaceTest with backups only recorded, and two ways to run an operation.
 * WorkspaceTest::call runs the operation table on the open database with a fresh AppState on each
 * call. DispatchTest::call wraps op and payload in a request object and goes through
 * dispatch_command, whose shared state lasts across calls.
 */
#include "support/workspace_fixture.h"

#include "db/schema.h"
#include "lib/router.h"
#include "platform/uuid.h"
#include "records/company_settings.h"

namespace qv::test {

TempFolder::TempFolder()
    : path_(std::filesystem::temp_directory_path() / ("qv-test-" + platform::new_uuid_v4())) {
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error_code form of remove_all keeps a failed delete from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Outcome<void> apply_schema_v1_with_owner(sqlite::Connection& db, const std::string& owner) {
  if (auto created = apply_schema_v1(db); !created) return created;
  return insert_profile_owner(db, owner);
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

Json changed(Json base, const Json& changes) {
  for (const auto& [key, value] : changes.items()) {
    // changed({"a":1,"b":2}, {"a":kAbsent,"b":3}) gives {"b":3}.
    if (value.is_discarded()) {
      base.erase(key);
    } else {
      base[key] = value;
    }
  }
  return base;
}

BackupWriter RecordingBackupWriter::writer() {
  return [this](WorkspaceDb&, const std::filesystem::path& folder, const std::string&,
                std::string_view label) -> Outcome<std::filesystem::path> {
    labels.emplace_back(label);
    // The path returned is never created; only the label is kept.
    return folder / (std::string(label) + ".qvbk");
  };
}

Result WorkspaceTest::call(std::string_view op, const Json& payload) {
  // A fresh AppState each call, so nothing kept in it carries from one call to the next.
  AppState state;
  OperationContext context{state, db_, payload, database_path(), "owner", dialogs_};
  return run_operation(op, context);
}

void exec(sqlite::Connection& db, const std::string& sql) {
  auto done = db.exec(sql.c_str());
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message;
}

void WorkspaceTest::exec(const std::string& sql) { test::exec(db_, sql); }

void WorkspaceTest::SetUp() {
  auto db = open_workspace_database(database_path(), "owner", backups_.writer());
  // A failed ASSERT returns from SetUp early, leaving db_ unopened and the test marked failed.
  ASSERT_TRUE(db.has_value()) << db.error();
  db_ = std::move(*db);
}

void WorkspaceTest::save_settings(const std::string& timezone, int week_start) {
  Json payload{{"name", "Acme"}, {"timezone", timezone}, {"weekStart", week_start}, {"timeFormat", "24h"}};
  auto saved = call("settings_save", payload);
  ASSERT_TRUE(saved.has_value()) << saved.error();
}

int64_t WorkspaceTest::query_count(const std::string& sql) {
  auto value = sqlite::query_integer(db_, sql);
  EXPECT_TRUE(value.has_value()) << sql;
  // -1 when the query gave no integer, alongside the failed expectation.
  return value.value_or(-1);
}

Result DispatchTest::call(std::string_view op, const Json& payload) {
  return dispatch_command(shared_, Json{{"request", {{"op", op}, {"payload", payload}}}});
}

}  // namespace qv::test
