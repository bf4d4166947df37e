// A power cut in the middle of a writing operation. The driver dies by SIGKILL as the N-th SQL
// statement of the operation starts (for the first and last statements one by one, and for evenly
// spaced ones between); then it starts again on the same data folder. Each time the workspace must open and pass SQLite's integrity check,
// and hold either everything the operation writes or none of it. An operation that carries a
// request id is sent again after the restart: it answers what the uninterrupted run answered and
// leaves the workspace exactly as one run does.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "db/workspace.h"
#include "support/crashable_driver.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr long kMaxStatements = 4096;
constexpr long kDense = 12;   // statements killed at one by one at each end of an operation
constexpr long kSpread = 12;  // statements killed at evenly between them

std::string line(const std::string& op, const Json& payload) {
  return dump_json(Json{{"request", {{"op", op}, {"payload", payload}}}, {"dialog", nullptr}});
}

const std::string kAda = "e0000000-0000-4000-8000-000000000001";
const std::string kBo = "e0000000-0000-4000-8000-000000000002";

// A company with two cooks, their availability, a published week of shifts and requirements.
std::vector<std::string> setup_lines() {
  std::vector<std::string> lines = {
      line("settings_save", {{"name", "Acme"}, {"timezone", "Europe/Berlin"}, {"weekStart", 0}, {"timeFormat", "24h"}}),
      line("role_save", {{"name", "Cook"}, {"active", true}}),
      line("location_save", {{"name", "Harbour"}, {"active", true}, {"address", "1 Quay"}}),
  };
  for (const auto& [id, name] : {std::pair{kAda, "Ada"}, std::pair{kBo, "Bo"}}) {
    lines.push_back(line("employee_save", {{"id", id}, {"name", name}, {"roles", {"Cook"}}, {"active", true},
                                           {"locations", {"Harbour"}}, {"targetMinutes", 2400}}));
    lines.push_back(line("employee_availability",
                         {{"employeeId", id},
                          {"weekly", {{{"weekday", 0}, {"start", "06:00"}, {"end", "22:00"}},
                                      {{"weekday", 1}, {"start", "06:00"}, {"end", "22:00"}}}},
                          {"exceptions", {{{"date", "2025-03-07"}, {"start", "00:00"}, {"end", "00:00"}}}}}));
  }
  for (int day = 3; day <= 6; ++day) {
    std::string date = "2025-03-0" + std::to_string(day);
    lines.push_back(line("shift_save", {{"employeeId", day % 2 == 0 ? kAda : kBo},
                                        {"startLocal", date + "T06:00"}, {"endLocal", date + "T14:00"},
                                        {"breakMinutes", 30}, {"role", "Cook"}, {"notes", "n" + date},
                                        {"location", "Harbour"}, {"override", true}}));
    lines.push_back(line("requirement_save", {{"date", date}, {"start", "14:00"}, {"end", "22:00"},
                                              {"breakMinutes", 30}, {"role", "Cook"}, {"location", "Harbour"},
                                              {"headcount", 2}}));
  }
  lines.push_back(line("publish", {{"week", "2025-03-03"}}));
  return lines;
}

// Everything an operation may write, without the random ids and clock readings.
const char* const kSnapshotQueries[] = {
    "SELECT id,name,role,active,target_minutes FROM employees ORDER BY id",
    "SELECT employee_id,weekday,start,end FROM employee_availability ORDER BY 1,2,3,4",
    "SELECT employee_id,date,start,end FROM availability_exceptions ORDER BY 1,2,3,4",
    "SELECT employee_id,start_utc,end_utc,break_minutes,role,notes,location,shift_name FROM shifts ORDER BY 1,2,3,4,5,6",
    "SELECT date,start,end,role,location,headcount FROM staffing_requirements ORDER BY 1,2,3,4,5",
    "SELECT week,status FROM schedule_weeks ORDER BY 1",
    "SELECT count(*) FROM published_schedule_snapshots",
    "SELECT count(*) FROM local_audit_events",
    "SELECT id,result FROM bulk_requests ORDER BY 1",
};

fs::path workspace_file(const fs::path& local_app_data) {
  for (const auto& entry : fs::recursive_directory_iterator(local_app_data)) {
    if (entry.path().filename() == "workspace.sqlite") return entry.path();
  }
  return {};
}

// The rows of every snapshot query, one text per row; "integrity: ..." first.
std::vector<std::string> snapshot(const fs::path& local_app_data) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(workspace_file(local_app_data).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"cannot open the workspace"};
  }
  auto run = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      rows.push_back(std::string("cannot prepare ") + sql);
      return;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row = sql;
      for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
        const unsigned char* text = sqlite3_column_text(stmt, column);
        row += "|" + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
  };
  run("PRAGMA integrity_check");
  for (const char* sql : kSnapshotQueries) run(sql);
  sqlite3_close(db);
  return rows;
}

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string answer_of(const std::optional<std::string>& text) {
  auto parsed = parse_json(text.value_or("null"));
  return parsed && parsed->contains("ok") ? dump_json((*parsed)["ok"]) : "error: " + text.value_or("(none)");
}

// A string "@key" anywhere in a request stands for the value under `key` of the latest object that
// an earlier line answered (a preview's revision and proposals).
Json with_answers(const Json& value, const Json& answers) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with("@") && answers.contains(text.substr(1))) return answers[text.substr(1)];
    return value;
  }
  if (!value.is_structured()) return value;
  Json copy = value;
  for (auto& member : copy) member = with_answers(member, answers);
  return copy;
}

struct Scenario {
  const char* name;
  // Lines that run to completion before the operation (in the process that is killed).
  std::vector<std::string> before;
  std::string operation;
  bool replayed;  // the operation carries a request id
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The company of setup_lines, prepared once for the suite and copied for each run.
class PreparedWorkspace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A killed process leaves its writes in the page cache, so memory-backed folders show the same
    // outcomes, without waiting for a disk on every commit.
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    prepared_ = new test::TempFolder;
    test::CrashableDriver driver(prepared_->path(), "");
    for (const auto& request : setup_lines()) {
      auto answer = driver.send(request);
      ASSERT_TRUE(answer && answer->starts_with("{\"ok\"")) << request << " -> " << answer.value_or("(none)");
    }
  }
  static void TearDownTestSuite() {
    delete prepared_;
    prepared_ = nullptr;
  }

  static fs::path copy_of_prepared(const test::TempFolder& folder) {
    fs::copy(prepared_->path(), folder.path(), fs::copy_options::recursive);
    return folder.path();
  }

  static inline test::TempFolder* prepared_ = nullptr;
};

class CrashTest : public PreparedWorkspace, public ::testing::WithParamInterface<Scenario> {
 protected:

  // Runs the scenario's lines after a first read that opens the workspace; the answer of the
  // operation, or nullopt when the driver died first. `kill_at` counts the operation's statements.
  static std::optional<std::string> run(const fs::path& data, const Scenario& scenario, long kill_at) {
    test::CrashableDriver driver(data, kill_at > 0 ? "statement@" + std::to_string(kill_at) : "",
                                 {{"QV_CRASH_FROM_LINE", std::to_string(scenario.before.size() + 2)}});
    if (!driver.send(line("load", {{"week", "2025-03-03"}}))) return std::nullopt;
    return run_lines(driver, scenario);
  }

  // The statements at which to kill: the first and the last ones of the operation densely (where
  // it begins and where it commits), and evenly spaced ones between. `completes` tells whether the
  // operation finishes within a number of statements; the operation's count is searched for.
  static std::vector<long> kill_points(const std::function<bool(long)>& completes) {
    long low = 1, high = kMaxStatements;  // completes(high), and not below low
    if (!completes(high)) return {};
    while (low < high) {
      long middle = (low + high) / 2;
      if (completes(middle)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    const long total = low;  // the first budget with which the operation completes
    std::set<long> points;
    for (long n = 1; n < total && n <= kDense; ++n) points.insert(n);
    for (long n = std::max(1L, total - kDense); n < total; ++n) points.insert(n);
    for (long step = 1; step <= kSpread; ++step) points.insert(std::max(1L, total * step / (kSpread + 1)));
    points.erase(total);
    return {points.begin(), points.end()};
  }

  static std::optional<std::string> run_lines(test::CrashableDriver& driver, const Scenario& scenario) {
    Json answers = Json::object();
    for (const auto& request : scenario.before) {
      auto answer = driver.send(request);
      if (!answer) return std::nullopt;
      auto parsed = parse_json(*answer);
      if (parsed && parsed->contains("ok") && (*parsed)["ok"].is_object()) answers.update((*parsed)["ok"]);
    }
    return driver.send(dump_json(with_answers(parse_json(scenario.operation).value(), answers)));
  }
};

TEST_P(CrashTest, LeavesTheWholeOperationOrNone) {
  const Scenario& scenario = GetParam();
  test::TempFolder reference_folder;
  const fs::path reference = copy_of_prepared(reference_folder);
  std::string expected_answer = answer_of(run(reference, scenario, 0));
  ASSERT_FALSE(expected_answer.starts_with("error")) << expected_answer;
  const auto after = snapshot(reference);
  test::TempFolder before_folder;
  const fs::path before_data = copy_of_prepared(before_folder);
  Scenario without = scenario;  // the lines before the operation, and a read in its place
  without.operation = line("load", {{"week", "2025-03-03"}});
  ASSERT_TRUE(run(before_data, without, 0));
  const auto before = snapshot(before_data);
  ASSERT_NE(before, after) << "the operation changes nothing";
  ASSERT_EQ(after.front(), "PRAGMA integrity_check|ok");

  const auto points = kill_points([&](long budget) {
    test::TempFolder folder;
    return run(copy_of_prepared(folder), scenario, budget).has_value();
  });
  ASSERT_FALSE(points.empty()) << "the operation never completed or ran no statement";
  for (long statement : points) {
    test::TempFolder folder;
    const fs::path data = copy_of_prepared(folder);
    ASSERT_FALSE(run(data, scenario, statement)) << "the driver was not killed at statement " << statement;
    SCOPED_TRACE("killed at statement " + std::to_string(statement));
    {
      test::CrashableDriver restarted(data, "");
      auto reopened = restarted.send(line("load", {{"week", "2025-03-03"}}));
      ASSERT_TRUE(reopened && reopened->starts_with("{\"ok\"")) << reopened.value_or("(none)");
      if (scenario.replayed) {
        EXPECT_EQ(answer_of(run_lines(restarted, scenario)), expected_answer);
      }
    }
    const auto state = snapshot(data);
    ASSERT_EQ(state.front(), "PRAGMA integrity_check|ok");
    if (scenario.replayed) {
      ASSERT_EQ(state, after) << "a repeated request applied twice or not at all";
    } else {
      ASSERT_TRUE(state == before || state == after) << "a partial write survived";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CrashTest,
    ::testing::Values(Scenario{"employee_availability",
                               {},
                               line("employee_availability",
                                    {{"employeeId", kAda},
                                     {"weekly", {{{"weekday", 2}, {"start", "08:00"}, {"end", "16:00"}},
                                                 {{"weekday", 3}, {"start", "08:00"}, {"end", "00:00"}},
                                                 {{"weekday", 4}, {"start", "10:00"}, {"end", "18:00"}}}},
                                     {"exceptions", {{{"date", "2025-03-10"}, {"start", "09:00"}, {"end", "12:00"}},
                                                     {{"date", "2025-03-11"}, {"start", "00:00"}, {"end", "00:00"}}}}}),
                               false},
                      Scenario{"copy_week",
                               {},
                               line("copy_week", {{"sourceWeek", "2025-03-03"},
                                                  {"targetWeek", "2025-03-10"},
                                                  {"requestId", "c0000000-0000-4000-8000-000000000001"},
                                                  {"override", true}}),
                               true},
                      Scenario{"staffing_apply",
                               {line("staffing_preview", {{"week", "2025-03-03"}, {"location", "Harbour"}})},
                               line("staffing_apply", {{"week", "2025-03-03"},
                                                       {"revision", "@revision"},
                                                       {"proposals", "@proposals"},
                                                       {"requestId", "a0000000-0000-4000-8000-000000000001"}}),
                               true}),
    [](const auto& info) { return std::string(info.param.name); });


// An export killed while it writes: the file being written has no name in the destination folder
// until it is whole, so the folder is as it was (an older file of that name untouched); killed once
// it has its name, the folder holds the whole new file with the older file's permissions. Killed
// between taking a working name and moving onto the older file, or while its marker shows whether
// the folder is one of the program's own, it leaves only a hidden name of its own, which the next
// export into the folder removes. The workspace is untouched either way.
using ExportCrashTest = PreparedWorkspace;

bool whole_export(const std::string& bytes, const std::string& format) {
  if (format == "pdf") return bytes.starts_with("%PDF-") && bytes.find("%%EOF", bytes.size() - 16) != std::string::npos;
  // A workbook is a zip archive: whole when its end-of-central-directory record closes it.
  return bytes.starts_with("PK\x03\x04") && bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
}

std::set<std::string> visible_names_in(const fs::path& folder) {
  std::set<std::string> names = test::names_in(folder);
  std::erase_if(names, [](const std::string& name) { return name.starts_with("."); });
  return names;
}

std::string export_line(const std::string& format, const fs::path& destination) {
  return dump_json(Json{{"request", {{"op", "export"}, {"payload", {{"week", "2025-03-03"}, {"format", format}}}}},
                        {"dialog", destination.string()}});
}

TEST_F(ExportCrashTest, TheFolderIsAsItWasOrHoldsTheWholeNewFile) {
  const std::string old_content = "the file that was there before";
  constexpr auto kOldPermissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  struct Point {
    const char* name;
    bool named;           // the new file has its name by then
    bool replacing_only;  // reached only when a file of that name is replaced
  };
  const Point points[] = {{"export:marked", false, false},
                          {"export:opened", false, false},
                          {"export:written", false, false},
                          {"export:linked", false, true},
                          {"export:published", true, false}};
  for (const std::string format : {"pdf", "xlsx"}) {
    for (const bool replacing : {false, true}) {
      for (const Point& point : points) {
        if (point.replacing_only && !replacing) continue;
        SCOPED_TRACE(format + (replacing ? " replacing a file" : " as a new file") + ", killed at " + point.name);
        test::TempFolder folder, chosen;
        const fs::path data = copy_of_prepared(folder);
        const fs::path destination = chosen.path() / ("week." + format);
        if (replacing) {
          std::ofstream(destination, std::ios::binary) << old_content;
          fs::permissions(destination, kOldPermissions);
        }
        std::set<std::string> expected = test::names_in(chosen.path());
        {
          test::CrashableDriver driver(data, point.name);
          ASSERT_TRUE(driver.send(line("load", {{"week", "2025-03-03"}})));
          EXPECT_FALSE(driver.send(export_line(format, destination)));
          const int status = driver.wait();
          ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the point was never reached";
        }
        if (point.named) {
          expected.insert(destination.filename().string());
          EXPECT_TRUE(whole_export(read_bytes(destination), format));
          if (replacing) {
            EXPECT_EQ(fs::status(destination).permissions(), kOldPermissions);
          }
        } else if (replacing) {
          EXPECT_EQ(read_bytes(destination), old_content);
        }
        EXPECT_EQ(visible_names_in(chosen.path()), expected);
        EXPECT_EQ(snapshot(data).front(), "PRAGMA integrity_check|ok");
        {
          test::CrashableDriver driver(data, "");
          auto later = driver.send(export_line(format, chosen.path() / ("later." + format)));
          ASSERT_TRUE(later && later->starts_with("{\"ok\"")) << later.value_or("(none)");
        }
        expected.insert("later." + format);
        EXPECT_EQ(test::names_in(chosen.path()), expected) << "a leftover outlived the next export";
      }
    }
  }
}

}  // namespace
}  // namespace qv
