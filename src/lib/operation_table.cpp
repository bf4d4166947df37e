#include "lib/operation_table.h"

#include "backups/backup_archive.h"
#include "db/availability.h"
#include "db/company_settings.h"
#include "db/employees.h"
#include "db/shift_operations.h"
#include "db/shift_templates.h"
#include "lib/load_operation.h"
#include "location_schedule/publish.h"
#include "staffing/catalog.h"
#include "staffing/requirement_groups.h"
#include "staffing/requirement_rows.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qv {

namespace {
Result settings_save(OperationContext& c) { return save_company_settings(c.db, c.payload); }
Result backup(OperationContext& c) { return backup_operation(c.db, c.database_path, c.owner); }
Result load(OperationContext& c) { return load_week(c.db, c.payload, c.database_path); }
Result publish(OperationContext& c) { return publish_week(c.db, c.payload); }
Result shift_save(OperationContext& c) { return save_shift(c.db, c.payload); }
Result shift_duplicate(OperationContext& c) { return duplicate_shift(c.db, c.payload); }
Result shift_delete(OperationContext& c) { return delete_shift(c.db, c.payload); }
Result employee_save(OperationContext& c) { return save_employee(c.db, c.payload); }
Result availability_get_op(OperationContext& c) { return availability_get(c.db, c.payload); }
Result employee_availability(OperationContext& c) { return save_availability(c.db, c.payload); }
Result role_save(OperationContext& c) { return save_catalog_entry(c.db, kRolesCatalog, c.payload); }
Result location_save(OperationContext& c) { return save_catalog_entry(c.db, kLocationsCatalog, c.payload); }
Result template_save(OperationContext& c) { return save_shift_template(c.db, c.payload); }
Result template_delete(OperationContext& c) { return delete_shift_template(c.db, c.payload); }
Result requirement_save_op(OperationContext& c) { return requirement_save(c.db, c.payload); }
Result requirement_delete_op(OperationContext& c) { return requirement_delete(c.db, c.payload); }
Result requirement_group_save_op(OperationContext& c) { return requirement_group_save(c.db, c.payload); }
Result requirement_range_save_op(OperationContext& c) { return requirement_range_save(c.db, c.payload); }
Result requirement_group_delete_op(OperationContext& c) { return requirement_group_delete(c.db, c.payload); }

// Kept in byte order of the names for the lookup.
constexpr std::array kOperations = std::to_array<std::pair<std::string_view, OperationHandler>>({
    {"availability_get", availability_get_op},
    {"backup", backup},
    {"employee_availability", employee_availability},
    {"employee_save", employee_save},
    {"load", load},
    {"location_save", location_save},
    {"publish", publish},
    {"requirement_delete", requirement_delete_op},
    {"requirement_group_delete", requirement_group_delete_op},
    {"requirement_group_save", requirement_group_save_op},
    {"requirement_range_save", requirement_range_save_op},
    {"requirement_save", requirement_save_op},
    {"role_save", role_save},
    {"settings_save", settings_save},
    {"shift_delete", shift_delete},
    {"shift_duplicate", shift_duplicate},
    {"shift_save", shift_save},
    {"template_delete", template_delete},
    {"template_save", template_save},
});

static_assert(std::ranges::is_sorted(kOperations, {}, &std::pair<std::string_view, OperationHandler>::first));
}  // namespace

OperationHandler find_operation(std::string_view op) {
  auto found = std::ranges::lower_bound(kOperations, op, {}, &std::pair<std::string_view, OperationHandler>::first);
  if (found == kOperations.end() || found->first != op) return nullptr;
  return found->second;
}

}  // namespace qv
