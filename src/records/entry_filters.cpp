#include "records/entry_filters.h"

namespace qv {

namespace {
template <class Keep>
void keep_entries(Json& list, Keep keep) {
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

void keep_entries_on_date(Json& list, std::string_view date) {
  keep_entries(list, [date](const Json& entry) { return text_key(entry, "date") == date; });
}

void keep_active_entries(Json& list) {
  keep_entries(list, [](const Json& entry) {
    const Json* active = find_key(entry, "active");
    return active != nullptr && *active == true;
  });
}

}  // namespace qv
