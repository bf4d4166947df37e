#pragma once
// A planned week driven through the operation table, the save dialog answered from a script, and
// the tools that read the written files back as a person's programs would (poppler, unzip).

#include "location_schedule/week_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace qv::test {

// The planned week every export test writes out.
inline constexpr const char* kWeek = WeekFixture::kWeek;

class ExportTest : public WeekFixture {
 public:
  std::filesystem::path out(const std::string& name) const { return output_.path() / name; }

  // `export` with the dialog answering `destination` (nullopt: cancelled).
  Result export_to(const Json& payload, const std::optional<std::filesystem::path>& destination) {
    dialogs_.set_answer(destination);
    return call("export", payload);
  }

  // A successful export to `name` in the output folder; answers the written file.
  std::filesystem::path exported(const Json& payload, const std::string& name) {
    auto answer = export_to(payload, out(name));
    EXPECT_TRUE(answer.has_value()) << dump_json(payload) << ": " << (answer ? "" : answer.error());
    if (answer) {
      EXPECT_EQ(*answer, (Json{{"path", out(name).string()}, {"saved", true}}));
    }
    return out(name);
  }

  // Shift without a role or a name, overriding warnings.
  Json save_plain_shift(const std::string& employee, const std::string& start, const std::string& end,
                        const std::string& location, const std::string& name = "", const std::string& role = "") {
    return ok("shift_save", Json{{"employeeId", employee}, {"startLocal", start},    {"endLocal", end},
                                 {"startFold", "earliest"}, {"endFold", "earliest"}, {"breakMinutes", 30},
                                 {"role", role},            {"notes", ""},           {"location", location},
                                 {"shiftName", name},       {"override", true}});
  }

  std::set<std::string> files_in_output() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(output_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::string command_output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer;
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
  }
  static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
  static std::string pdf_text(const std::filesystem::path& pdf) {
    return command_output("pdftotext -layout " + quoted(pdf) + " - 2>&1");
  }
  static std::string pdf_info(const std::filesystem::path& pdf) { return command_output("pdfinfo " + quoted(pdf)); }
  static std::string pdf_fonts(const std::filesystem::path& pdf) { return command_output("pdffonts " + quoted(pdf)); }
  static std::string xlsx_part(const std::filesystem::path& book, const std::string& part) {
    return command_output("unzip -p " + quoted(book) + " " + part);
  }

  TempFolder output_;
};

}  // namespace qv::test
