#pragma once
// What the PDF layout and writer work out once per character (the font that draws it, its glyph
// and advance): the first code points in a table read by index, the others in a map. Most text is
// Latin, and every character of every line is looked up, some of them twice.

#include <optional>
#include <unordered_map>
#include <vector>

namespace qv::exports {

template <typename T>
class CharTable {
 public:
  // The answer for `c`: `make(c)` the first time, the same answer after that.
  template <typename Make>
  const T& get(char32_t c, Make&& make) {
    if (c < kIndexed) {
      if (indexed_.empty()) indexed_.resize(kIndexed);
      auto& slot = indexed_[c];
      if (!slot) slot.emplace(make(c));
      return *slot;
    }
    auto found = others_.find(c);
    if (found == others_.end()) found = others_.emplace(c, make(c)).first;
    return found->second;
  }

 private:
  static constexpr char32_t kIndexed = 0x800;
  std::vector<std::optional<T>> indexed_;
  std::unordered_map<char32_t, T> others_;
};

}  // namespace qv::exports
