/*
 * Checks the archive format's pieces against fixed inputs: the UTC time text, the stamp used in
 * archive names, the extension test, the incremental SHA-256 digest, the metadata text and the
 * binary header. Each table-driven test streams the failing input into its message, so a mismatch
 * names its case.
 */
#include "backups/archive_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// The fraction takes 3, 6 or 9 digits, the fewest that lose nothing. 120000 ns needs six digits
// (.000120) because three would read .000, and 1 ns needs all nine. Instants outside four-digit
// years give nullopt, checked one second past each end.
TEST(BackupArchiveFormat, Rfc3339UsesTheShortestExactFraction) {
  struct Case {
    int64_t seconds;
    uint32_t nanoseconds;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {1740821412, 0, "2025-03-01T09:30:12+00:00"},
      {1740821412, 500'000'000, "2025-03-01T09:30:12.500+00:00"},
      {1740821412, 123'456'000, "2025-03-01T09:30:12.123456+00:00"},
      {1740821412, 120'000, "2025-03-01T09:30:12.000120+00:00"},
      {1740821412, 1, "2025-03-01T09:30:12.000000001+00:00"},
      {1740821412, 999'999'999, "2025-03-01T09:30:12.999999999+00:00"},
      {1709164800, 0, "2024-02-29T00:00:00+00:00"},
      {-1, 0, "1969-12-31T23:59:59+00:00"},
      {-62'167'219'200, 0, "0000-01-01T00:00:00+00:00"},
      {253'402'300'799, 0, "9999-12-31T23:59:59+00:00"},
      {-62'167'219'201, 0, std::nullopt},
      {253'402'300'800, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rfc3339_utc(sys_seconds(seconds(c.seconds)), c.nanoseconds), c.text) << c.seconds << "." << c.nanoseconds;
  }
}

TEST(BackupArchiveFormat, TimestampOfTheArchiveName) {
  // The stamp drops the fraction instead of rounding it, so 999 ms still shows the same second.
  EXPECT_EQ(archive_timestamp(sys_seconds(seconds(1740821412)) + std::chrono::milliseconds(999)), "20250301T093012");
  EXPECT_EQ(archive_timestamp(sys_seconds(seconds(1704067199))), "20231231T235959");
}

// Only a name with something before an exact lower-case ".qvbk" ending counts. "..qvbk" passes
// because "." stands before the ending, while ".qvbk" alone fails, and so does any trailing text
// or space.
TEST(BackupArchiveFormat, OnlyTheExactLowerCaseExtensionMarksAnArchive) {
  struct Case {
    const char* name;
    bool archive;
  };
  const Case cases[] = {
      {"20250301T093012-manual-x.qvbk", true},
      {"a.b.qvbk", true},
      {"..qvbk", true},
      {"a.QVBK", false},
      {"a.qvbK", false},
      {"qvbk", false},
      {".qvbk", false},
      {"a.qvbk.tmp", false},
      {"a.qvbk ", false},
      {"a.", false},
      {"x.pending", false},
      {"x.sqlite.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_archive_extension(c.name), c.archive) << c.name;
}

TEST(BackupArchiveFormat, Sha256OfKnownTextsWholeOrInPieces) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string digest;
  };
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // The empty list and a single empty piece must agree. "abc" split around an empty piece must
  // digest like the whole text.
  const Case cases[] = {
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{""}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{"abc"}, abc},
      {{"a", "", "bc"}, abc},
  };
  for (const auto& c : cases) {
    Sha256Stream digest;
    for (std::string_view piece : c.pieces) digest.add(piece);
    EXPECT_EQ(digest.finish(), c.digest) << c.pieces.size() << " pieces";
    // A finished digest gives no second answer.
    EXPECT_EQ(digest.finish(), std::nullopt);
  }
}

TEST(BackupArchiveFormat, MetadataIsCompactSortedAndEscapesOnlyWhatJsonRequires) {
  BackupMetadata metadata{.created_at = "2025-03-01T09:30:12.500+00:00",
                          .owner = "o\"w\\n/\xC3\xA9\n\x01",
                          .schema_version = -9'000'000'000,
                          .sha256 = std::string(64, 'a'),
                          .size = 4'294'967'296};
  EXPECT_EQ(metadata_text(metadata),
            "{\"createdAt\":\"2025-03-01T09:30:12.500+00:00\",\"format\":1,"
            "\"owner\":\"o\\\"w\\\\n/\xC3\xA9\\n\\u0001\",\"schemaVersion\":-9000000000,\"sha256\":\"" +
                std::string(64, 'a') + "\",\"size\":4294967296}");
}

TEST(BackupArchiveFormat, HeaderIsTheMagicLineAndLittleEndianLength) {
  // The 18-byte magic line is followed by the length in four little-endian bytes: 0x01022C becomes
  // 2C 02 01 00. An empty text gives four zero bytes, so both headers are 22 bytes.
  EXPECT_EQ(archive_header(std::string(0x01'02'2C, 'x')), std::string("QUORVALE-BACKUP-1\n\x2C\x02\x01\x00", 22));
  EXPECT_EQ(archive_header(""), std::string("QUORVALE-BACKUP-1\n\0\0\0\0", 22));
}

}  // namespace
}  // namespace qv
