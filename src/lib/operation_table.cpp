#include "lib/operation_table.h"

#include "backups/backup_archive.h"
#include "backups/restore.h"
#include "exports/export_operation.h"
#include "lib/load.h"
#include "location_schedule/copy_week.h"
#include "location_schedule/publish.h"
#include "records/availability.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "records/shift_operations.h"
#include "records/shift_templates.h"
#include "staffing/assignment_candidates.h"
#include "staffing/catalog.h"
#include "staffing/requirement_groups.h"
#include "staffing/requirement_rows.h"
#include "staffing/staffing_apply.h"
#include "staffing/staffing_preview.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qv {

namespace {
using Entry = std::pair<std::string_view, OperationHandler>;

// Kept in byte order of the names for the lookup.
constexpr std::array kOperations = std::to_array<Entry>({
    {"assignment_candidates", assignment_candidates},
    {"availability_get", availability_get},
    {"backup", backup},
    {"copy_preview", copy_preview},
    {"copy_week", copy_week},
    {"employee_availability", employee_availability},
    {"employee_save", employee_save},
    {"export", export_},
    {"load", load},
    {"location_save", location_save},
    {"publish", publish},
    {"requirement_delete", requirement_delete},
    {"requirement_group_delete", requirement_group_delete},
    {"requirement_group_save", requirement_group_save},
    {"requirement_range_save", requirement_range_save},
    {"requirement_save", requirement_save},
    {"restore", restore},
    {"restore_preview", restore_preview},
    {"role_save", role_save},
    {"settings_save", settings_save},
    {"shift_delete", shift_delete},
    {"shift_duplicate", shift_duplicate},
    {"shift_save", shift_save},
    {"staffing_apply", staffing_apply},
    {"staffing_preview", staffing_preview},
    {"template_delete", template_delete},
    {"template_save", template_save},
});

static_assert(std::ranges::is_sorted(kOperations, {}, &Entry::first));
}  // namespace

OperationHandler find_operation(std::string_view op) {
  auto found = std::ranges::lower_bound(kOperations, op, {}, &Entry::first);
  if (found == kOperations.end() || found->first != op) return nullptr;
  return found->second;
}

}  // namespace qv
