/*
 * Tests list_backups on a folder path. It gives an empty JSON array when the path is missing or
 * names a file. Otherwise it lists each entry whose name ends in lower-case ".qvbk" after at least
 * one other character, folders included, as an object of "createdAt" and "name", newest first.
 * "createdAt" is the last write time in UTC with a "+00:00" offset. Entries with equal times keep
 * the order in which the folder is iterated.
 */
#include "backups/backup_archive.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

TEST(BackupList, UnreadableFolderListsNothing) {
  test::TempFolder folder;
  std::ofstream(folder.path() / "file.qvbk") << "x";
  // A path that does not exist and a path to a regular file both give an empty array rather than
  // an error.
  for (const fs::path& path : {folder.path() / "missing", folder.path() / "file.qvbk"}) {
    EXPECT_EQ(list_backups(path), Json::array()) << path;
  }
}

TEST(BackupList, ArchivesNewestFirstByFileTime) {
  test::TempFolder folder;
  struct Entry {
    std::string name;
    bool is_folder;
    sys_time<nanoseconds> time;
    const char* created_at;  // nullptr: not listed
  };
  const sys_seconds base{seconds{1714979289}};  // 2024-05-06T07:08:09Z
  // The fraction is printed in steps of three digits, only as many as the time needs: 500 ms gives
  // ".500", one microsecond ".000001", 123456789 ns all nine digits, and a whole second none.
  // "x.QVBK" and ".qvbk" are left out. The name that is not valid UTF-8 comes back with U+FFFD in
  // place of its byte.
  const std::vector<Entry> entries = {
      {"a.qvbk", false, base, "2024-05-06T07:08:09+00:00"},
      {"b.qvbk", false, base + milliseconds(500), "2024-05-06T07:08:09.500+00:00"},
      {"c.qvbk", false, base - days(400) + microseconds(1), "2023-04-02T07:08:09.000001+00:00"},
      {"d.qvbk", false, base + days(300) + nanoseconds(123'456'789), "2025-03-02T07:08:09.123456789+00:00"},
      {"folder.qvbk", true, base + hours(1), "2024-05-06T08:08:09+00:00"},
      {"\xFF.qvbk", false, base - hours(1), "2024-05-06T06:08:09+00:00"},
      {"x.QVBK", false, base, nullptr},
      {".qvbk", false, base, nullptr},
      {"y.pending", false, base, nullptr},
  };
  for (const auto& entry : entries) {
    const fs::path path = folder.path() / entry.name;
    if (entry.is_folder) {
      fs::create_directory(path);
    } else {
      std::ofstream(path) << "x";
    }
    // The time is set after the file is written, so that the write cannot move it.
    fs::last_write_time(path, file_clock::from_sys(entry.time));
  }
  // Traced by time: d (2025) first, then folder (08:08), b (07:08:09.5), a (07:08:09), the 06:08
  // entry, and c (2023) last.
  EXPECT_EQ(list_backups(folder.path()), Json::parse(R"([
      {"createdAt": "2025-03-02T07:08:09.123456789+00:00", "name": "d.qvbk"},
      {"createdAt": "2024-05-06T08:08:09+00:00", "name": "folder.qvbk"},
      {"createdAt": "2024-05-06T07:08:09.500+00:00", "name": "b.qvbk"},
      {"createdAt": "2024-05-06T07:08:09+00:00", "name": "a.qvbk"},
      {"createdAt": "2024-05-06T06:08:09+00:00", "name": "\uFFFD.qvbk"},
      {"createdAt": "2023-04-02T07:08:09.000001+00:00", "name": "c.qvbk"}
  ])"));
}

TEST(BackupList, EqualTimesKeepTheListingOrder) {
  test::TempFolder folder;
  const auto time = file_clock::from_sys(sys_seconds{seconds{1714979289}});
  // All four names get the same time and are made in neither sorted nor reverse order, so the time
  // alone cannot decide their order.
  for (const char* name : {"m.qvbk", "k.qvbk", "z.qvbk", "a.qvbk"}) {
    std::ofstream(folder.path() / name) << "x";
    fs::last_write_time(folder.path() / name, time);
  }
  Json expected = Json::array();
  // The expected order is whatever the directory iteration gives, since the filesystem fixes it;
  // list_backups must keep that order among equal times.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    expected.push_back({{"createdAt", "2024-05-06T07:08:09+00:00"}, {"name", entry.path().filename().string()}});
  }
  EXPECT_EQ(list_backups(folder.path()), expected);
}

}  // namespace
}  // namespace qv
