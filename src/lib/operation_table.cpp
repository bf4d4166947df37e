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

namespace qv {

namespace {
// Kept in byte order of the names for the lookup.
constexpr std::array kOperations = std::to_array<Operation>({
    {"assignment_candidates", assignment_candidates, WriteKind::read},
    {"availability_get", availability_get, WriteKind::read},
    {"backup", backup, WriteKind::none},
    {"copy_preview", copy_preview, WriteKind::trial},
    {"copy_week", copy_week, WriteKind::bulk},
    {"employee_availability", employee_availability, WriteKind::write, "availability_save"},
    {"employee_save", employee_save, WriteKind::write, "employee_save"},
    {"export", export_, WriteKind::read},
    {"load", load, WriteKind::read},
    {"location_save", location_save, WriteKind::write, "locations"},
    {"publish", publish, WriteKind::write, "publish"},
    {"requirement_delete", requirement_delete, WriteKind::write, "staffing_requirement_delete"},
    {"requirement_group_delete", requirement_group_delete, WriteKind::write, "staffing_requirement_group_delete"},
    {"requirement_group_save", requirement_group_save, WriteKind::write, "staffing_requirement_group"},
    {"requirement_range_save", requirement_range_save, WriteKind::write, "staffing_requirement_range"},
    {"requirement_save", requirement_save, WriteKind::write, "staffing_requirement"},
    {"restore", restore, WriteKind::none},
    {"restore_preview", restore_preview, WriteKind::none},
    {"role_save", role_save, WriteKind::write, "roles"},
    {"settings_save", settings_save, WriteKind::write, "company_settings"},
    {"shift_delete", shift_delete, WriteKind::write, "shift_delete"},
    {"shift_duplicate", shift_duplicate, WriteKind::write, "shift_save"},
    {"shift_save", shift_save, WriteKind::write, "shift_save"},
    {"staffing_apply", staffing_apply, WriteKind::bulk},
    {"staffing_preview", staffing_preview, WriteKind::trial},
    {"template_delete", template_delete, WriteKind::none},
    {"template_save", template_save, WriteKind::none},
});

static_assert(std::ranges::is_sorted(kOperations, {}, &Operation::name));
}  // namespace

const Operation* find_operation(std::string_view op) {
  auto found = std::ranges::lower_bound(kOperations, op, {}, &Operation::name);
  if (found == kOperations.end() || found->name != op) return nullptr;
  return &*found;
}

}  // namespace qv
