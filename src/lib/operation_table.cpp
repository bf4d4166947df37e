/*
 * Maps each operation name to its handler, the transaction the router runs it in, and the change
 * event it records, and finds an entry by name. The table must stay sorted by name in byte order:
 * the static_assert rejects the build otherwise, so a new operation has to be inserted at its
 * sorted place, not appended. Names may share an event, as shift_duplicate and shift_save both
 * record "shift_save"; entries that record nothing leave the event empty.
 */
#include "lib/operation_table.h"

#include "backups/backup.h"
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
    {"assignment_candidates", assignment_candidates, RouterTransaction::none},
    {"availability_get", availability_get, RouterTransaction::none},
    {"backup", backup, RouterTransaction::none},
    {"copy_preview", copy_preview, RouterTransaction::tried},
    {"copy_week", copy_week, RouterTransaction::none},
    {"employee_availability", employee_availability, RouterTransaction::recorded, "availability_save"},
    {"employee_save", employee_save, RouterTransaction::recorded, "employee_save"},
    {"export", export_, RouterTransaction::none},
    {"load", load, RouterTransaction::none},
    {"location_save", location_save, RouterTransaction::recorded, "locations"},
    {"publish", publish, RouterTransaction::recorded, "publish"},
    {"requirement_delete", requirement_delete, RouterTransaction::recorded, "staffing_requirement_delete"},
    {"requirement_group_delete", requirement_group_delete, RouterTransaction::recorded, "staffing_requirement_group_delete"},
    {"requirement_group_save", requirement_group_save, RouterTransaction::recorded, "staffing_requirement_group"},
    {"requirement_range_save", requirement_range_save, RouterTransaction::recorded, "staffing_requirement_range"},
    {"requirement_save", requirement_save, RouterTransaction::recorded, "staffing_requirement"},
    {"restore", restore, RouterTransaction::none},
    {"restore_preview", restore_preview, RouterTransaction::none},
    {"role_save", role_save, RouterTransaction::recorded, "roles"},
    {"settings_save", settings_save, RouterTransaction::recorded, "company_settings"},
    {"shift_delete", shift_delete, RouterTransaction::recorded, "shift_delete"},
    {"shift_duplicate", shift_duplicate, RouterTransaction::recorded, "shift_save"},
    {"shift_save", shift_save, RouterTransaction::recorded, "shift_save"},
    {"staffing_apply", staffing_apply, RouterTransaction::none},
    {"staffing_preview", staffing_preview, RouterTransaction::tried},
    {"template_delete", template_delete, RouterTransaction::none},
    {"template_save", template_save, RouterTransaction::none},
});

// Comparison is of std::string_view, so a name sorts before any longer name it prefixes ("restore"
// before "restore_preview"), and "copy_preview" before "copy_week" because p precedes w.
static_assert(std::ranges::is_sorted(kOperations, {}, &Operation::name));
}  // namespace

const Operation* find_operation(std::string_view op) {
  // lower_bound returns the first entry not less than `op`, which for an unknown name is its
  // nearest larger neighbour or the end; "loa" lands on "load", so equality must still be checked.
  auto found = std::ranges::lower_bound(kOperations, op, {}, &Operation::name);
  if (found == kOperations.end() || found->name != op) return nullptr;
  // The pointer refers into the static table and stays valid for the whole run.
  return &*found;
}

}  // namespace qv
