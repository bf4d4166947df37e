/*
 * Filters a JSON list in place, moving the kept objects into a new array in their order.
 */
#include "records/entry_filters.h"

namespace qv {

namespace {
template <class Keep>
void keep_entries(Json& list, Keep keep) {
  // A list that is not an array is left untouched.
  if (!list.is_array()) return;
  Json kept = Json::array();
  for (Json& entry : list) {
    if (keep(entry)) kept.push_back(std::move(entry));
  }
  list = std::move(kept);
}
}  // namespace

void keep_entries_at_location(Json& list, std::string_view location) {
  keep_entries(list, [location](const Json& entry) { return text_key(entry, "location").value_or("") == location; });
}

}  // namespace qv
