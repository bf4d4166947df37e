/*
 * Finds an embedded web file by its exact path and decodes it: find reads the one slot its seeded
 * hash picks, and decode_embedded_file inflates that file's Brotli stream into a buffer of its
 * recorded size.
 */
#include "shell/embedded_files.h"

#include <brotli/decode.h>

namespace qv::shell {

const EmbeddedFile* EmbeddedWebFiles::find(std::string_view path) const {
  if (slots.empty()) return nullptr;
  const int32_t index = slots[embedded_path_hash(seed, path) & (slots.size() - 1)];
  if (index < 0 || static_cast<size_t>(index) >= files.size()) return nullptr;
  const EmbeddedFile& file = files[static_cast<size_t>(index)];
  // A path missing from the table can still hash to an occupied slot, so the stored path must
  // match.
  return file.path == path ? &file : nullptr;
}

std::optional<std::string> decode_embedded_file(const EmbeddedWebFiles& table, const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  size_t decoded = out.size();
  auto input = table.compressed(file);
  // An empty output buffer still needs a valid pointer for the decoder.
  uint8_t empty = 0;
  uint8_t* target = out.empty() ? &empty : reinterpret_cast<uint8_t*>(out.data());
  // A stream that decodes to fewer bytes than recorded is refused too.
  if (BrotliDecoderDecompress(input.size(), input.data(), &decoded, target) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != file.size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace qv::shell
