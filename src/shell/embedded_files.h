#pragma once
// The web page stored inside the program: every file of the front-end build, Brotli-compressed,
// found by its exact path through a perfect hash. The table itself is written at build time by
// qv-embed-web; this header is shared by that generator and by the program.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::shell {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/..."
  size_t offset;          // of its Brotli stream in the table's blob
  size_t compressed_size;
  size_t size;  // of the decoded file
};

struct EmbeddedWebFiles {
  const unsigned char* blob;
  std::span<const EmbeddedFile> files;
  // A power-of-two number of slots, each the index of a file or -1; the generator picks the seed
  // so that no two paths share a slot.
  std::span<const int32_t> slots;
  uint64_t seed;

  const EmbeddedFile* find(std::string_view path) const;
  std::span<const unsigned char> compressed(const EmbeddedFile& file) const {
    return {blob + file.offset, file.compressed_size};
  }
};

// FNV-1a over the path, started from the seed, with a final mix so the low bits depend on every byte.
constexpr uint64_t embedded_path_hash(uint64_t seed, std::string_view path) {
  uint64_t hash = 0xcbf29ce484222325ULL ^ seed;
  for (char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  return hash;
}

// The file's bytes; nullopt when its stream is damaged or decodes to another length.
std::optional<std::string> decode_embedded_file(const EmbeddedWebFiles& table, const EmbeddedFile& file);

// The table linked into this program (generated at build time).
const EmbeddedWebFiles& embedded_web_files();

}  // namespace qv::shell
