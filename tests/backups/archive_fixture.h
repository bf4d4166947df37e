#pragma once
// Archives as tests need them: read and written as bytes, split into metadata and image, and put
// together again (with a changed image the metadata's size and digest follow it, unless asked not to).

#include "backups/archive_format.h"
#include "db/sqlite.h"
#include "parsed_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Archive {
  Json metadata;
  std::string image;

  static Archive read(const std::filesystem::path& path) {
    const std::string bytes = read_bytes(path);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(18 + i))) << (8 * i);
    return {parse_json(bytes.substr(22, length)).value(), bytes.substr(22 + length)};
  }

  std::string bytes() const {
    const std::string text = dump_json(metadata);
    return archive_header(text).value() + text + image;
  }

  // The same archive around another image, its size and digest updated.
  Archive with_image(std::string other) const {
    Archive changed{metadata, std::move(other)};
    changed.metadata["size"] = changed.image.size();
    changed.metadata["sha256"] = sha256_hex(changed.image);
    return changed;
  }

  // The same archive with its database changed by `sql` (foreign keys off).
  Archive with_database_change(const std::filesystem::path& scratch, const std::string& sql) const {
    write_bytes(scratch, image);
    {
      auto db = sqlite::Connection::open(scratch.string(), SQLITE_OPEN_READWRITE);
      EXPECT_TRUE(db.has_value());
      EXPECT_TRUE(db->exec(("PRAGMA foreign_keys=OFF;" + sql).c_str()).has_value()) << sql;
    }
    Archive changed = with_image(read_bytes(scratch));
    std::filesystem::remove(scratch);
    return changed;
  }
};

}  // namespace qv::test
