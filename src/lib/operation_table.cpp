#include "lib/operation_table.h"

#include "backups/backup_archive.h"
#include "db/company_settings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qv {

namespace {
Result settings_save(OperationContext& c) { return save_company_settings(c.db, c.payload); }
Result backup(OperationContext& c) { return backup_operation(c.db, c.database_path, c.owner); }

// Kept in byte order of the names for the lookup.
constexpr std::array kOperations = std::to_array<std::pair<std::string_view, OperationHandler>>({
    {"backup", backup},
    {"settings_save", settings_save},
});

static_assert(std::ranges::is_sorted(kOperations, {}, &std::pair<std::string_view, OperationHandler>::first));
}  // namespace

OperationHandler find_operation(std::string_view op) {
  auto found = std::ranges::lower_bound(kOperations, op, {}, &std::pair<std::string_view, OperationHandler>::first);
  if (found == kOperations.end() || found->first != op) return nullptr;
  return found->second;
}

}  // namespace qv
