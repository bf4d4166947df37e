// The week's stored requirements as a table of shift groups: their coverage per role, and the way
// from each group to assigning an employee, editing or removing it.

import type { ShiftTemplate, StaffingRequirement } from "../../types";
import { EmptyNote } from "../../shared/blocks";
import { groupName, groupTimes, roleCoverage } from "./requirements";

export function RequirementList({
  groups,
  templates,
  onAssign,
  onEdit,
  onRemove,
}: {
  groups: StaffingRequirement[][];
  templates: ShiftTemplate[];
  onAssign: (group: StaffingRequirement[], role: string) => void;
  onEdit: (group: StaffingRequirement[]) => void;
  onRemove: (group: StaffingRequirement[]) => void;
}) {
  if (groups.length === 0) return <EmptyNote>No shift requirements this week. Add a shift to use Smart Fill.</EmptyNote>;
  return (
    <div className="table-scroll">
      <table className="data-table requirements-table">
        <thead>
          <tr>
            <th>Shift / date / time</th>
            <th>Required roles / coverage</th>
            <th>Total Employees Needed</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {groups.map((group) => (
            <tr key={group[0].id}>
              <td>
                <strong className="requirement-shift-name">{groupName(group[0], templates)}</strong>
                <span>{group[0].date}</span>
                <small>{groupTimes(group[0])}</small>
              </td>
              <td>
                {group.map((row) => (
                  <div key={row.id} className="requirement-role-coverage">
                    <span>{roleCoverage(row)}</span>
                    <button
                      type="button"
                      disabled={(row.filled ?? 0) >= row.headcount}
                      onClick={() => onAssign(group, row.role)}
                    >
                      {group.length > 1 ? `Assign employee · ${row.role || "Any role"}` : "Assign employee"}
                    </button>
                  </div>
                ))}
              </td>
              <td>{group.reduce((sum, row) => sum + row.headcount, 0)}</td>
              <td className="row-actions">
                <button type="button" onClick={() => onEdit(group)}>
                  Edit need
                </button>
                <button type="button" onClick={() => onRemove(group)}>
                  Remove need
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
