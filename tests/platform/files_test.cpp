// Replacing a file in one step, and the removal that never takes a folder.

#include "platform/files.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact, and an empty string still leaves an empty file behind.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file; a file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of the replace table: prepare runs after the temporary holds "new" and before the
// commit, and replaced is the result the commit must return.
struct ReplaceCase {
  const char* name;
  std::function<void(const fs::path& temporary, const fs::path& destination)> prepare;
  bool replaced;
};

// The temporary file holds "new" unless a case takes it away; the destination may be anything.
TEST(CommitFileReplace, ReplacesInOneStepOrLeavesTheTemporaryFile) {
  const ReplaceCase cases[] = {
      {"new destination", [](const fs::path&, const fs::path&) {}, true},
      {"existing file", [](const fs::path&, const fs::path& d) { write_text(d, "old contents"); }, true},
      {"empty existing file", [](const fs::path&, const fs::path& d) { write_text(d, ""); }, true},
      {"link in the way is replaced, not followed",
       [](const fs::path& t, const fs::path& d) {
         // The link's target lies beside the temporary, so the check further down can prove the
         // commit replaced the link without writing through it.
         write_text(t.parent_path() / "target", "kept");
         fs::create_symlink(t.parent_path() / "target", d);
       },
       true},
      {"empty folder in the way", [](const fs::path&, const fs::path& d) { fs::create_directory(d); }, false},
      {"folder with files in the way",
       [](const fs::path&, const fs::path& d) {
         // A folder that is not empty must not be cleared to make room for the file.
         fs::create_directory(d);
         write_text(d / "inside", "x");
       },
       false},
      {"temporary file missing", [](const fs::path& t, const fs::path&) { fs::remove(t); }, false},
  };
  // Each case gets its own TempFolder, so nothing one case leaves behind reaches the next.
  for (const ReplaceCase& c : cases) {
    test::TempFolder folder;
    const fs::path temporary = folder.path() / "pending.tmp";
    const fs::path destination = folder.path() / "destination.bin";
    write_text(temporary, "new");
    c.prepare(temporary, destination);
    // Taken after prepare, because the missing-temporary case deletes the file there.
    const bool temporary_was_there = fs::exists(temporary);
    EXPECT_EQ(commit_file_replace(temporary, destination), c.replaced) << c.name;
    if (c.replaced) {
      EXPECT_FALSE(fs::exists(temporary)) << c.name;
      // The destination must now be a file of its own, not the link it replaced.
      EXPECT_FALSE(fs::is_symlink(destination)) << c.name;
      EXPECT_EQ(read_text(destination), "new") << c.name;
    } else {
      // The temporary is present with "new" in it if it was there before the call, and absent in
      // the missing case.
      EXPECT_EQ(fs::exists(temporary), temporary_was_there) << c.name;  // the failure leaves it where it was
      if (temporary_was_there) {
        EXPECT_EQ(read_text(temporary), "new") << c.name;
      }
    }
    // Only the link case makes "target"; whatever the result, it must still hold "kept".
    if (fs::exists(folder.path() / "target")) {
      EXPECT_EQ(read_text(folder.path() / "target"), "kept") << c.name;
    }
  }
}

TEST(CommitFileReplace, DestinationFolderMustExist) {
  test::TempFolder folder;
  const fs::path temporary = folder.path() / "pending.tmp";
  write_text(temporary, "new");
  // The folder "missing" is never made, so the commit fails and the temporary keeps its contents.
  EXPECT_FALSE(commit_file_replace(temporary, folder.path() / "missing" / "destination.bin"));
  EXPECT_EQ(read_text(temporary), "new");
}

TEST(WriteFileSynced, WritesEveryChunkIntoAPrivateFile) {
  test::TempFolder folder;
  const fs::path path = folder.path() / "chunks.bin";
  // The second chunk is three zero bytes, so the read back shows that chunks are written whole,
  // not cut at a zero byte.
  const std::string first = "head", second(3, '\0'), third = "tail";
  const std::array<std::span<const char>, 3> chunks{std::span<const char>(first), std::span<const char>(second),
                                                    std::span<const char>(third)};
  ASSERT_TRUE(write_file_synced(path, chunks));
  EXPECT_EQ(read_text(path), first + second + third);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the permission bits are compared: read and write for the owner, nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A longer file already there is emptied first.
  write_text(path, "previous contents that are longer");
  // first(1) writes just "head"; no tail of the longer earlier contents may remain.
  ASSERT_TRUE(write_file_synced(path, std::span(chunks).first(1)));
  EXPECT_EQ(read_text(path), first);
  // A missing parent folder makes the write fail.
  EXPECT_FALSE(write_file_synced(folder.path() / "missing" / "x.bin", chunks));
}

TEST(RemoveFile, TakesFilesAndLinksButNeverAFolder) {
  test::TempFolder folder;
  const fs::path file = folder.path() / "file", link = folder.path() / "link", empty = folder.path() / "empty";
  write_text(file, "x");
  fs::create_symlink(file, link);
  fs::create_directory(empty);
  // Removing the link must leave the file it points to, as the next line checks.
  EXPECT_TRUE(remove_file(link));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(remove_file(file));
  // The same file removed a second time returns false.
  EXPECT_FALSE(remove_file(file));
  // An empty folder is refused and stays in place.
  EXPECT_FALSE(remove_file(empty));
  EXPECT_TRUE(fs::is_directory(empty));
}

}  // namespace
// Working files are recognised by their exact names only: the fixed parts, an identifier in the
// one form the program writes, and only the companions the pattern admits.
TEST(WorkingFiles, OnlyTheExactNamesOfThePatternsCount) {
  constexpr std::string_view kJournal[] = {"-journal"};
  // The first pattern has no prefix and admits only "-journal"; by the cases below, the second
  // admits "-wal" and "-shm".
  const WorkingFilePattern patterns[] = {{"", ".sqlite.tmp", kJournal}, {"restore-", ".sqlite", kSqliteCompanions}};
  // Lower case and hyphenated, with '4' in the version place.
  const std::string id = "3f2b8c1e-9d4a-4e6f-a1b2-c3d4e5f60718";
  struct Case {
    std::string name;
    bool ours;
  };
  const Case cases[] = {
      {id + ".sqlite.tmp", true},
      {id + ".sqlite.tmp-journal", true},
      {id + ".sqlite.tmp-wal", false},  // a companion the pattern does not admit
      {"restore-" + id + ".sqlite", true},
      {"restore-" + id + ".sqlite-wal", true},
      {"restore-" + id + ".sqlite-shm", true},
      {"restore-" + id + ".sqlite.bak", false},
      {id + ".sqlite", false},  // prefix missing
      {"3F2B8C1E-9D4A-4E6F-A1B2-C3D4E5F60718.sqlite.tmp", false},  // not the form this program writes
      {"3f2b8c1e-9d4a-1e6f-a1b2-c3d4e5f60718.sqlite.tmp", false},  // not version 4
      {"x" + id + ".sqlite.tmp", false},
      {id.substr(1) + ".sqlite.tmp", false},
      {".sqlite.tmp", false},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    EXPECT_EQ(is_working_file_name(c.name, patterns), c.ours) << c.name;
    // Every name in the table is also made as a file, so the removal below can be checked against
    // it.
    std::ofstream(folder.path() / c.name) << "x";
  }
  // Folders and links of those names are never touched.
  fs::create_directory(folder.path() / ("restore-" + id + ".sqlite-journal"));
  // This name fits the first pattern, but as a link it must survive.
  const std::string link = "4a2b8c1e-9d4a-4e6f-a1b2-c3d4e5f60718.sqlite.tmp";
  fs::create_symlink(folder.path() / (id + ".sqlite"), folder.path() / link);
  // Five cases are marked ours; the folder and the link are not counted.
  EXPECT_EQ(remove_working_files(folder.path(), patterns), 5u);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder.path() / c.name), !c.ours) << c.name;
  EXPECT_TRUE(fs::is_directory(folder.path() / ("restore-" + id + ".sqlite-journal")));
  EXPECT_TRUE(fs::is_symlink(folder.path() / link));
  // A folder that does not exist removes nothing and returns zero.
  EXPECT_EQ(remove_working_files(folder.path() / "missing", patterns), 0u);
}

}  // namespace qv::platform
