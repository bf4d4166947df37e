#include "records/shift_record.h"

#include <cstring>

namespace qv {

void Shift::set_texts(const Texts& texts) {
  const std::array<std::string_view, 9> parts{texts.id,   texts.employee_id, texts.timezone,
                                              texts.start_local, texts.end_local, texts.role,
                                              texts.notes, texts.location,    texts.shift_name};
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string joined;  // apart from texts_ until whole: the views may point into it
  // Sized once and written straight in: every row of a week's read passes here.
  joined.resize_and_overwrite(size, [&](char* out, size_t) {
    size_t at = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
      if (!parts[k].empty()) std::memcpy(out + at, parts[k].data(), parts[k].size());
      at += parts[k].size();
      ends_[k] = at;
    }
    return at;
  });
  texts_ = std::move(joined);
}

}  // namespace qv
