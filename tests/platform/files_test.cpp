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

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
         write_text(t.parent_path() / "target", "kept");
         fs::create_symlink(t.parent_path() / "target", d);
       },
       true},
      {"empty folder in the way", [](const fs::path&, const fs::path& d) { fs::create_directory(d); }, false},
      {"folder with files in the way",
       [](const fs::path&, const fs::path& d) {
         fs::create_directory(d);
         write_text(d / "inside", "x");
       },
       false},
      {"temporary file missing", [](const fs::path& t, const fs::path&) { fs::remove(t); }, false},
  };
  for (const ReplaceCase& c : cases) {
    test::TempFolder folder;
    const fs::path temporary = folder.path() / "pending.tmp";
    const fs::path destination = folder.path() / "destination.bin";
    write_text(temporary, "new");
    c.prepare(temporary, destination);
    const bool temporary_was_there = fs::exists(temporary);
    EXPECT_EQ(commit_file_replace(temporary, destination), c.replaced) << c.name;
    if (c.replaced) {
      EXPECT_FALSE(fs::exists(temporary)) << c.name;
      EXPECT_FALSE(fs::is_symlink(destination)) << c.name;
      EXPECT_EQ(read_text(destination), "new") << c.name;
    } else {
      EXPECT_EQ(fs::exists(temporary), temporary_was_there) << c.name;  // the failure leaves it where it was
      if (temporary_was_there) {
        EXPECT_EQ(read_text(temporary), "new") << c.name;
      }
    }
    if (fs::exists(folder.path() / "target")) {
      EXPECT_EQ(read_text(folder.path() / "target"), "kept") << c.name;
    }
  }
}

TEST(CommitFileReplace, DestinationFolderMustExist) {
  test::TempFolder folder;
  const fs::path temporary = folder.path() / "pending.tmp";
  write_text(temporary, "new");
  EXPECT_FALSE(commit_file_replace(temporary, folder.path() / "missing" / "destination.bin"));
  EXPECT_EQ(read_text(temporary), "new");
}

TEST(WriteFileSynced, WritesEveryChunkIntoAPrivateFile) {
  test::TempFolder folder;
  const fs::path path = folder.path() / "chunks.bin";
  const std::string first = "head", second(3, '\0'), third = "tail";
  const std::array<std::span<const char>, 3> chunks{std::span<const char>(first), std::span<const char>(second),
                                                    std::span<const char>(third)};
  ASSERT_TRUE(write_file_synced(path, chunks));
  EXPECT_EQ(read_text(path), first + second + third);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A longer file already there is emptied first.
  write_text(path, "previous contents that are longer");
  ASSERT_TRUE(write_file_synced(path, std::span(chunks).first(1)));
  EXPECT_EQ(read_text(path), first);
  EXPECT_FALSE(write_file_synced(folder.path() / "missing" / "x.bin", chunks));
}

TEST(RemoveFile, TakesFilesAndLinksButNeverAFolder) {
  test::TempFolder folder;
  const fs::path file = folder.path() / "file", link = folder.path() / "link", empty = folder.path() / "empty";
  write_text(file, "x");
  fs::create_symlink(file, link);
  fs::create_directory(empty);
  EXPECT_TRUE(remove_file(link));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(remove_file(file));
  EXPECT_FALSE(remove_file(file));
  EXPECT_FALSE(remove_file(empty));
  EXPECT_TRUE(fs::is_directory(empty));
}

}  // namespace
}  // namespace qv::platform
