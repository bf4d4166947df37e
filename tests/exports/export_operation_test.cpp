// The operation `export`: argument checks before the dialog, the week checks after it, the file
// written beside the destination and moved onto it, and the filters of the gathered week.

#include "exports/export_data.h"
#include "exports/export_fixture.h"
#include "exports/export_operation.h"
#include "exports/schedule_workbook.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace qv {
namespace {

using test::ExportTest;

using test::kWeek;

TEST_F(ExportTest, ArgumentsAreRefusedBeforeTheDialogOpens) {
  set_up_company();
  const std::pair<Json, const char*> cases[] = {
      {Json::object(), "Missing week"},
      {Json{{"week", 20250303}, {"format", "pdf"}}, "Missing week"},
      {Json{{"week", "2025-03-03T"}, {"format", "pdf"}}, "Invalid week"},
      {Json{{"week", kWeek}}, "Missing format"},
      {Json{{"week", kWeek}, {"format", "excel"}}, "Invalid format"},
      {Json{{"week", kWeek}, {"format", "PDF"}}, "Unsupported export format"},
      {Json{{"week", kWeek}, {"format", "xls"}}, "Unsupported export format"},
      {Json{{"week", kWeek}, {"format", "pdf"}, {"layout", "grid"}}, "Unsupported export layout"},
      {Json{{"week", kWeek}, {"format", "pdf"}, {"layout", "Report"}}, "Unsupported export layout"},
  };
  for (const auto& [payload, message] : cases) {
    auto answer = export_to(payload, out("never.pdf"));
    ASSERT_FALSE(answer.has_value()) << dump_json(payload);
    EXPECT_EQ(answer.error(), message) << dump_json(payload);
  }
  EXPECT_EQ(dialogs_.last_default_name(), "") << "no dialog was opened";
  EXPECT_TRUE(files_in_output().empty());
}

TEST_F(ExportTest, TheDialogProposesANameAndCancellingWritesNothing) {
  // No company yet, and a Tuesday: the week is checked only once a destination is chosen.
  const std::tuple<Json, const char*> cases[] = {
      {Json{{"week", "2025-03-04"}, {"format", "pdf"}}, "Quorvale-Report-2025-03-04.pdf"},
      {Json{{"week", kWeek}, {"format", "pdf"}, {"layout", nullptr}}, "Quorvale-Report-2025-03-03.pdf"},
      {Json{{"week", kWeek}, {"format", "pdf"}, {"layout", 7}}, "Quorvale-Report-2025-03-03.pdf"},
      {Json{{"week", kWeek}, {"format", "xlsx"}, {"layout", "schedule_weekly"}}, "Quorvale-Schedule-2025-03-03.xlsx"},
      {Json{{"week", kWeek}, {"format", "pdf"}, {"layout", "schedule"}}, "Quorvale-Schedule-2025-03-03.pdf"},
      // The proposal is a name in the dialog's folder, never a path.
      {Json{{"week", "../../etc/"}, {"format", "pdf"}}, "Quorvale-Report-.._.._etc_.pdf"},
  };
  for (const auto& [payload, name] : cases) {
    auto answer = export_to(payload, std::nullopt);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, (Json{{"saved", false}}));
    EXPECT_EQ(dialogs_.last_default_name(), name);
  }
  EXPECT_TRUE(files_in_output().empty());
}

TEST_F(ExportTest, WeekChecksAfterTheDialogLeaveNoFileBehind) {
  auto before_setup = export_to(Json{{"week", kWeek}, {"format", "pdf"}}, out("a.pdf"));
  ASSERT_FALSE(before_setup.has_value());
  EXPECT_EQ(before_setup.error(), "Complete company setup first");
  set_up_company();
  for (const char* format : {"pdf", "xlsx"}) {
    auto tuesday = export_to(Json{{"week", "2025-03-04"}, {"format", format}}, out("a.pdf"));
    ASSERT_FALSE(tuesday.has_value());
    EXPECT_EQ(tuesday.error(), "Date must be the configured first day of the week");
    auto not_a_date = export_to(Json{{"week", "2025-02-30"}, {"format", format}}, out("a.pdf"));
    ASSERT_FALSE(not_a_date.has_value());
    EXPECT_EQ(not_a_date.error(), "Invalid week date");
  }
  EXPECT_TRUE(files_in_output().empty());
}

TEST_F(ExportTest, AFailedExportLeavesTheDestinationAsItWas) {
  set_up_company();
  std::string hebrew = add_employee("Dana \u05D3\u05E0\u05D4", Json::array());
  save_shift(hebrew, "2025-03-04T09:00", "2025-03-04T17:00", "North");
  { std::ofstream(out("week.pdf")) << "old"; }

  for (const char* layout : {"report", "schedule", "schedule_weekly"}) {
    auto refused = export_to(Json{{"week", kWeek}, {"format", "pdf"}, {"layout", layout}}, out("week.pdf"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "PDF font cannot display Unicode U+05D3. Use XLSX to preserve this text.");
  }
  EXPECT_EQ(read_file(out("week.pdf")), "old");
  EXPECT_EQ(files_in_output(), (std::set<std::string>{"week.pdf"}));

  // The workbook keeps any text.
  auto book = exported(Json{{"week", kWeek}, {"format", "xlsx"}}, "week.xlsx");
  EXPECT_NE(xlsx_part(book, "xl/sharedStrings.xml").find("Dana \u05D3\u05E0\u05D4"), std::string::npos);
}

TEST_F(ExportTest, ADestinationThatCannotBeWrittenAnswersTheFormatsMessage) {
  set_up_company();
  struct Messages {
    const char* format;
    const char* cannot_save;
    const char* not_regular_file;
    const char* too_long;
  };
  const Messages formats[] = {
      {"pdf", "Could not save PDF; close the destination file and try again.",
       "Could not save PDF; the destination is not a regular file.",
       "Could not save PDF; the file name or path is too long."},
      {"xlsx", "Could not save workbook. Check the destination and close any existing workbook.",
       "Could not save workbook. The destination is not a regular file.",
       "Could not save workbook. The file name or path is too long."},
  };
  // Only a regular file gives way to the new one; whatever else has the name stays as it was.
  namespace fs = std::filesystem;
  fs::create_directories(out("taken") / "inside");
  ASSERT_EQ(::mkfifo(out("pipe").c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, out("socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(listening);
  fs::create_symlink(out("nowhere"), out("link to nothing"));
  fs::create_symlink("/dev/null", out("link to a device"));
  const std::pair<const char*, fs::file_type> kept[] = {{"taken", fs::file_type::directory},
                                                        {"pipe", fs::file_type::fifo},
                                                        {"socket", fs::file_type::socket},
                                                        {"link to nothing", fs::file_type::symlink},
                                                        {"link to a device", fs::file_type::symlink}};
  // Longer than the system takes: a name, and a path of short names ("./" spelled again and again).
  const fs::path name_of_256_bytes = out(std::string(256, 'n'));
  std::string spelled = out("").native();
  while (spelled.size() + 10 < 4096) spelled += "./";
  const fs::path path_of_4096_bytes = spelled + std::string(4096 - spelled.size(), 'n');
  for (const Messages& messages : formats) {
    for (const auto& [name, type] : kept) {
      auto refused = export_to(Json{{"week", kWeek}, {"format", messages.format}}, out(name));
      ASSERT_FALSE(refused.has_value()) << name;
      EXPECT_EQ(refused.error(), messages.not_regular_file) << name;
      EXPECT_EQ(fs::symlink_status(out(name)).type(), type) << name;
    }
    // A folder that does not exist: the writer itself fails.
    auto missing = export_to(Json{{"week", kWeek}, {"format", messages.format}}, out("missing") / "week.out");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), messages.cannot_save);
    for (const fs::path& too_long : {name_of_256_bytes, path_of_4096_bytes}) {
      auto refused = export_to(Json{{"week", kWeek}, {"format", messages.format}}, too_long);
      ASSERT_FALSE(refused.has_value()) << too_long.native().size();
      EXPECT_EQ(refused.error(), messages.too_long) << too_long.native().size();
    }
  }
  EXPECT_EQ(files_in_output(),
            (std::set<std::string>{"taken", "pipe", "socket", "link to nothing", "link to a device"}));
  EXPECT_TRUE(fs::exists(out("taken") / "inside"));
}

// Folders mounted a second time elsewhere, or seen through an overlay, in a mount namespace of this
// process's own (so no other process sees them), and unmounted again. Mounting needs root and a
// system that lets it make one.
class SecondMounts {
 public:
  SecondMounts() {
    static const bool own_namespace =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    possible_ = own_namespace;
  }
  ~SecondMounts() {
    for (const auto& at : mounted_) ::umount2(at.c_str(), MNT_DETACH);
  }
  SecondMounts(const SecondMounts&) = delete;
  SecondMounts& operator=(const SecondMounts&) = delete;

  // `folder` mounted again at `at` (made here); false when it cannot be.
  bool add(const std::filesystem::path& folder, const std::filesystem::path& at) {
    std::filesystem::create_directories(at);
    if (!possible_ || ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounted_.push_back(at);
    return true;
  }

  // `upper` as the writable folder of an overlay over an empty folder, mounted at `at` (made here,
  // with the overlay's own folders beside it). The overlay gives `upper`'s folders and files a device
  // number of its own; false when it cannot be mounted.
  bool add_overlay(const std::filesystem::path& upper, const std::filesystem::path& at) {
    const std::filesystem::path lower = at.string() + "-lower", work = at.string() + "-work";
    for (const auto& folder : {lower, work, at}) std::filesystem::create_directories(folder);
    const std::string options =
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    if (!possible_ || ::mount("overlay", at.c_str(), "overlay", 0, options.c_str()) != 0) return false;
    mounted_.push_back(at);
    return true;
  }

 private:
  bool possible_ = false;
  std::vector<std::filesystem::path> mounted_;
};

// The program's own files are no destination, however the path names them: written over, the
// workspace became the document and every later start failed, and a save after it went into the
// replaced file and was lost.
class ExportIntoDataFolderTest : public test::DispatchTest {
 public:
  std::filesystem::path data() const { return folder_.path() / "Quorvale/Schedule"; }
  static std::string bytes_of(const std::filesystem::path& path) { return ExportTest::read_file(path); }
  int64_t employees_in_file(const std::filesystem::path& database) {
    auto db = sqlite::Connection::open(database.string(), SQLITE_OPEN_READONLY);
    if (!db) return -1;
    return sqlite::query_integer(*db, "SELECT count(*) FROM employees").value_or(-1);
  }
};

TEST_F(ExportIntoDataFolderTest, ExportsOntoTheProgramsOwnFilesAreRefused) {
  ok("settings_save", Json{{"name", "Acme"}, {"timezone", "Europe/Berlin"}, {"weekStart", 0}, {"timeFormat", "24h"}});
  ok("employee_save", Json{{"name", "Before"}, {"roles", Json::array()}, {"active", true}});
  const std::filesystem::path archive = ok("backup", Json::object()).at("path").get<std::string>();
  const std::string profile = *test::names_in(data() / "profiles").begin();
  const std::filesystem::path workspace = data() / "profiles" / profile / "workspace.sqlite";
  // A second name of the workspace file outside the data folder is the workspace all the same.
  const std::filesystem::path second_name = folder_.path() / "second-name.pdf";
  std::filesystem::create_hard_link(workspace, second_name);
  std::vector<std::filesystem::path> destinations = {
      workspace,
      data() / "profiles" / profile / ".." / profile / "workspace.sqlite",
      archive,
      data() / "instance.lock",
      data() / "profiles" / profile / "new.pdf",
      second_name,
  };
  // Through a second mount, ".." leads out of the data folder, never into it.
  SecondMounts mounts;
  if (mounts.add(workspace.parent_path(), folder_.path() / "profile-mount") &&
      mounts.add(archive.parent_path(), folder_.path() / "backups-mount")) {
    destinations.push_back(folder_.path() / "profile-mount" / "workspace.sqlite");
    destinations.push_back(folder_.path() / "profile-mount" / "new.pdf");
    destinations.push_back(folder_.path() / "backups-mount" / archive.filename());
  } else {
    std::cout << "skipped (mounting a folder twice needs root and a mount namespace): exports through a mount\n";
  }
  if (mounts.add_overlay(workspace.parent_path(), folder_.path() / "profile-overlay") &&
      mounts.add_overlay(archive.parent_path(), folder_.path() / "backups-overlay")) {
    destinations.push_back(folder_.path() / "profile-overlay" / "workspace.sqlite");
    destinations.push_back(folder_.path() / "backups-overlay" / archive.filename());
  } else {
    std::cout << "skipped (an overlay needs root, a mount namespace and overlayfs): exports through an overlay\n";
  }
  const std::string workspace_before = bytes_of(workspace);
  const std::string archive_before = bytes_of(archive);
  const std::set<std::string> profile_before = test::names_in(workspace.parent_path());
  const std::set<std::string> backups_before = test::names_in(archive.parent_path());
  constexpr const char* kPdfInside = "Could not save PDF; the destination is inside the program's data folder.";
  constexpr const char* kWorkbookInside =
      "Could not save workbook. The destination is inside the program's data folder.";
  for (const auto& destination : destinations) {
    for (const char* format : {"pdf", "xlsx"}) {
      SCOPED_TRACE(destination.string() + " " + format);
      dialogs_.set_answer(destination);
      EXPECT_EQ(error("export", Json{{"week", kWeek}, {"format", format}}),
                std::string(format) == "pdf" ? kPdfInside : kWorkbookInside);
    }
  }
  std::filesystem::remove(second_name);
  // A link elsewhere that names the workspace is replaced itself, as any link to a file is.
  const std::filesystem::path link = folder_.path() / "link.pdf";
  std::filesystem::create_symlink(workspace, link);
  dialogs_.set_answer(link);
  ok("export", Json{{"week", kWeek}, {"format", "pdf"}});
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(bytes_of(workspace), workspace_before);
  EXPECT_EQ(bytes_of(archive), archive_before);
  EXPECT_EQ(test::names_in(workspace.parent_path()), profile_before);
  EXPECT_EQ(test::names_in(archive.parent_path()), backups_before);
  // A save after the refusals lands in the workspace file itself.
  ok("employee_save", Json{{"name", "After"}, {"roles", Json::array()}, {"active", true}});
  EXPECT_EQ(employees_in_file(workspace), 2);
}

TEST_F(ExportTest, ASuccessfulExportReplacesTheDestinationWhole) {
  set_up_company();
  { std::ofstream(out("week.pdf")) << "old"; }
  auto pdf = exported(Json{{"week", kWeek}, {"format", "pdf"}}, "week.pdf");
  EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
  auto book = exported(Json{{"week", kWeek}, {"format", "xlsx"}, {"layout", "schedule"}}, "week.xlsx");
  EXPECT_EQ(read_file(book).substr(0, 2), "PK");
  // A link to a file is replaced as the file would be; the file it names is left alone.
  { std::ofstream(out("elsewhere.pdf")) << "old"; }
  std::filesystem::create_symlink(out("elsewhere.pdf"), out("linked.pdf"));
  auto linked = exported(Json{{"week", kWeek}, {"format", "pdf"}}, "linked.pdf");
  EXPECT_FALSE(std::filesystem::is_symlink(linked));
  EXPECT_EQ(read_file(linked).substr(0, 5), "%PDF-");
  EXPECT_EQ(read_file(out("elsewhere.pdf")), "old");
  EXPECT_EQ(files_in_output(), (std::set<std::string>{"week.pdf", "week.xlsx", "elsewhere.pdf", "linked.pdf"}));
}

TEST_F(ExportTest, TheEmployeeFilterBelongsToThePdfByEmployee) {
  set_up_company();
  save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North");
  std::string upper = ann_;
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const std::pair<Json, const char*> cases[] = {
      {Json{{"layout", "schedule_weekly"}, {"format", "pdf"}, {"employeeId", ann_}},
       "An employee filter requires the By employee PDF layout"},
      {Json{{"layout", "schedule"}, {"format", "xlsx"}, {"employeeId", ann_}},
       "An employee filter requires the By employee PDF layout"},
      {Json{{"format", "pdf"}, {"employeeId", ann_}}, "An employee filter requires the By employee PDF layout"},
      {Json{{"layout", "schedule"}, {"format", "pdf"}, {"employeeId", "ann"}}, "Invalid employee ID"},
      {Json{{"layout", "schedule"}, {"format", "pdf"}, {"employeeId", upper}}, "Selected employee no longer exists"},
      {Json{{"layout", "schedule"}, {"format", "pdf"}, {"employeeId", "0a7b3b5e-33a4-4a0e-9d6e-111111111111"}},
       "Selected employee no longer exists"},
      {Json{{"format", "pdf"}, {"location", std::string(101, 'x')}}, "Invalid name"},
      {Json{{"format", "pdf"}, {"location", "Nowhere"}}, "Local database operation failed"},
  };
  for (const auto& [extra, message] : cases) {
    Json payload{{"week", kWeek}};
    payload.update(extra);
    auto answer = export_to(payload, out("week.pdf"));
    ASSERT_FALSE(answer.has_value()) << dump_json(payload);
    EXPECT_EQ(answer.error(), message) << dump_json(payload);
  }
  EXPECT_TRUE(files_in_output().empty());

  // Non-text filters count as absent.
  exported(Json{{"week", kWeek}, {"format", "xlsx"}, {"employeeId", 5}, {"location", false}}, "week.xlsx");
}

class ExportDataTest : public ExportTest {
 public:
  exports::ExportData read(const std::optional<std::string>& location = std::nullopt) {
    auto data = exports::read_export_data(db_, kWeek, location);
    EXPECT_TRUE(data.has_value()) << (data ? "" : data.error());
    return data.value_or(exports::ExportData{});
  }
  static std::vector<std::string> names(const exports::ExportData& data) {
    std::vector<std::string> names;
    for (const auto& employee : data.employees) names.push_back(employee.name);
    return names;
  }
  static std::vector<std::string> shift_names(const exports::ExportData& data) {
    std::vector<std::string> names;
    for (const auto& shift : data.shifts) names.push_back(shift.shift_name);
    return names;
  }
};

TEST_F(ExportDataTest, TheWeekIsReadWithItsTitleFieldsAndEmployeeOrder) {
  set_up_company();
  std::string archived = add_employee("Abe", Json::array());
  std::string away = add_employee("Aaron", Json::array());
  save_plain_shift(archived, "2025-03-09T22:00", "2025-03-10T06:00", "North");
  save_plain_shift(away, "2025-03-10T09:00", "2025-03-10T17:00", "North");  // the next week
  for (const auto& id : {archived, away}) {
    ok("employee_save", Json{{"id", id}, {"name", id == away ? "Aaron" : "Abe"}, {"roles", Json::array()},
                             {"active", false}});
  }
  ok("role_save", Json{{"name", "Baker"}, {"active", true}});
  ok("employee_save", Json{{"id", cid_}, {"name", "cid"}, {"roles", {"Cook", "Baker"}}, {"active", true}});

  auto data = read();
  EXPECT_EQ(data.company_name, "Acme");
  EXPECT_EQ(data.timezone, kZone);
  EXPECT_EQ(data.week_start, kWeek);
  EXPECT_EQ(data.week_end, "2025-03-09");
  EXPECT_EQ(data.week_status, "Draft");
  EXPECT_EQ(data.location_label, "All locations");
  // Archived employees only with a shift in the week; names without regard to case.
  EXPECT_EQ(names(data), (std::vector<std::string>{"Abe", "Ann", "Bob", "cid"}));
  EXPECT_FALSE(data.employees[0].active);
  EXPECT_EQ(data.employees[3].roles, "Baker, Cook");
  EXPECT_EQ(data.employees[0].roles, "");
  ASSERT_EQ(data.shifts.size(), 1u);
  // 120 of its 480 minutes fall inside the week: less a quarter of the 30-minute break.
  EXPECT_EQ(exports::shift_week_minutes(data, data.shifts[0]), 113);

  publish();
  EXPECT_EQ(read().week_status, "Published");
}

TEST_F(ExportDataTest, UnnamedShiftsTakeTheFirstMatchingPatternsName) {
  set_up_company();
  // Shift types by name: one at South never names a North shift; one without location does.
  ok("template_save", Json{{"name", "A South day"}, {"start", "09:00"}, {"end", "17:00"}, {"breakMinutes", 0},
                           {"role", ""}, {"location", "South"}});
  ok("template_save", Json{{"name", "B day"}, {"start", "09:00"}, {"end", "17:00"}, {"breakMinutes", 0},
                           {"role", ""}, {"location", ""}});
  // A requirement without a name or a matching shift type becomes "Custom shift" and names later
  // shifts of its times; a named requirement names shifts of its own times.
  auto group = [&](const char* date, const char* start, const char* end, const char* name) {
    ok("requirement_group_save",
       Json{{"date", date}, {"shiftName", name}, {"start", start}, {"end", end}, {"breakMinutes", 0},
            {"location", "North"}, {"startFold", "earliest"}, {"endFold", "earliest"},
            {"roles", {{{"role", "Cook"}, {"headcount", 1}}}}, {"originals", Json::array()}});
  };
  group("2025-03-04", "06:00", "10:00", "");
  group("2025-03-05", "12:00", "20:00", "Late");
  save_plain_shift(ann_, "2025-03-03T09:00", "2025-03-03T17:00", "North");
  save_plain_shift(ann_, "2025-03-04T06:00", "2025-03-04T10:00", "North");
  save_plain_shift(ann_, "2025-03-05T12:00", "2025-03-05T20:00", "North");
  save_plain_shift(ann_, "2025-03-06T12:00", "2025-03-06T20:00", "");
  save_plain_shift(ann_, "2025-03-07T10:00", "2025-03-07T11:00", "North", "Kept");
  save_plain_shift(ann_, "2025-03-08T07:00", "2025-03-08T08:00", "North");

  auto data = read();
  // "Late" was asked for at North only.
  EXPECT_EQ(shift_names(data),
            (std::vector<std::string>{"B day", "Custom shift", "Late", "Custom shift", "Kept", "Custom shift"}));
  ASSERT_EQ(data.patterns.size(), 4u);
  EXPECT_EQ(data.patterns[2].name, "Custom shift");
  EXPECT_EQ(data.patterns[3].name, "Late");

  // At North (any case): the South shift type leaves, the shift without location leaves.
  auto north = read("north");
  EXPECT_EQ(north.location_label, "north");
  EXPECT_EQ(north.shifts.size(), 5u);
  EXPECT_EQ(north.patterns.size(), 3u);
  EXPECT_EQ(names(north), (std::vector<std::string>{"Ann"}));
}

TEST_F(ExportDataTest, TheLocationFilterKeepsOnlyWhatHappensThere) {
  set_up_company();
  save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North");
  save_shift(bob_, "2025-03-04T09:00", "2025-03-04T17:00", "South");
  save_shift(cid_, "2025-03-05T09:00", "2025-03-05T17:00", "");

  auto nowhere = read("");
  EXPECT_EQ(nowhere.location_label, "Unspecified location");
  EXPECT_EQ(names(nowhere), (std::vector<std::string>{"Cid"}));
  ASSERT_EQ(nowhere.shifts.size(), 1u);
  EXPECT_EQ(nowhere.shifts[0].location, "");

  auto south = read("SOUTH");
  EXPECT_EQ(names(south), (std::vector<std::string>{"Bob"}));
  EXPECT_EQ(south.week_status, "Draft");
  publish(Json{{"location", "South"}});
  EXPECT_EQ(read("South").week_status, "Published");
  EXPECT_EQ(read().week_status, "Draft") << "a location's snapshot leaves the stored week status alone";
}

}  // namespace
}  // namespace qv
