// The Employees tab's staff list: one row per employee with its roles, work locations, contact,
// weekly hours and status, and the buttons that open its dialogs.

import { memo } from "react";
import type { Employee } from "../../types";
import { hoursText } from "../../shared/calendar";
import { employeeRoles } from "../../shared/records";

const weeklyHours = (minutes: number | null | undefined) =>
  minutes === null || minutes === undefined ? "—" : `${hoursText(minutes)} h`;

// The list renders again only when its rows or actions change: not for keys typed into the search
// field or into a dialog over it.
export const EmployeeTable = memo(function EmployeeTable({
  employees,
  onEdit,
  onAvailability,
}: {
  employees: Employee[];
  onEdit: (employee: Employee) => void;
  onAvailability: (employee: Employee) => void;
}) {
  return (
    <div className="table-scroll panel">
      <table className="data-table employee-table">
        <thead>
          <tr>
            <th>Name</th>
            <th>Role</th>
            <th>Work locations</th>
            <th>Contact</th>
            <th>Target / max per week</th>
            <th>Status</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {employees.map((employee) => {
            const roles = employeeRoles(employee);
            const locations = employee.locations ?? [];
            return (
              <tr key={employee.id}>
                <td>
                  <strong>{employee.name}</strong>
                </td>
                <td>{roles.length > 0 ? roles.join(", ") : "—"}</td>
                <td>{locations.length > 0 ? locations.join(", ") : "All locations (automatic)"}</td>
                <td className="contact">
                  {employee.email || employee.phone ? (
                    <>
                      {employee.email && <span>{employee.email}</span>}
                      {employee.phone && <small>{employee.phone}</small>}
                    </>
                  ) : (
                    "—"
                  )}
                </td>
                <td>
                  {weeklyHours(employee.targetMinutes)} / {weeklyHours(employee.maxMinutes)}
                </td>
                <td>
                  <span className="badge">{employee.active ? "Active" : "Archived"}</span>
                </td>
                <td>
                  <div className="row-actions">
                    <button type="button" onClick={() => onEdit(employee)}>
                      Edit
                    </button>
                    <button type="button" onClick={() => onAvailability(employee)}>
                      Availability
                    </button>
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>  );
});
