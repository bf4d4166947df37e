// The Employees tab: the filterable staff list, and the dialogs that add or edit an employee and
// edit one employee's availability.

import { useCallback, useMemo, useState } from "react";
import type { Availability, Employee, LoadResult } from "../../types";
import type { RunAction } from "../screenProps";
import { callNative } from "../../native";
import { EmptyNote, SearchField } from "../../shared/blocks";
import { employeeRoles } from "../../shared/records";
import { AvailabilityDialog } from "./AvailabilityDialog";
import { EmployeeDialog, type EmployeeDraft } from "./EmployeeDialog";
import { EmployeeTable } from "./EmployeeTable";
import { filterEmployees, roleFilterChoices, type StatusFilter } from "./employeeList";
import "./employees.css";

const newEmployee = (): EmployeeDraft => ({
  name: "",
  role: "",
  email: "",
  phone: "",
  roles: [],
  targetMinutes: null,
  maxMinutes: null,
  active: true,
});

// A copy of the listed employee with every key it came with; a null list of work locations is the
// same as none, which the native side reads as every location.
function draftOf(employee: Employee): EmployeeDraft {
  const { locations, ...rest } = employee;
  const draft: EmployeeDraft = { ...rest, roles: employeeRoles(employee) };
  if (locations) draft.locations = locations;
  return draft;
}

export function EmployeesScreen({ data, run, busy }: { data: LoadResult; run: RunAction; busy: boolean }) {
  const [search, setSearch] = useState("");
  const [status, setStatus] = useState<StatusFilter>("active");
  const [role, setRole] = useState("");
  const [edited, setEdited] = useState<EmployeeDraft | null>(null);
  const [availability, setAvailability] = useState<{ employee: Employee; value: Availability } | null>(null);

  const employees = data.employees;
  const shown = useMemo(() => filterEmployees(employees, { search, status, role }), [employees, search, status, role]);
  const roleChoices = useMemo(() => roleFilterChoices(employees), [employees]);
  const editEmployee = useCallback((employee: Employee) => setEdited(draftOf(employee)), []);

  const openAvailability = useCallback(
    (employee: Employee) =>
      run(async () => {
        const value = await callNative("availability_get", { employeeId: employee.id });
        setAvailability({ employee, value });
        return false;
      }),
    [run],
  );

  return (
    <>
      <div className="toolbar">
        <SearchField label="Search employees" startText={search} onSearch={setSearch} />
        <select
          aria-label="Employee status"
          value={status}
          onChange={(event) => setStatus(event.target.value as StatusFilter)}
        >
          <option value="active">Active employees</option>
          <option value="archived">Archived employees</option>
          <option value="all">All employees</option>
        </select>
        <select aria-label="Employee role" value={role} onChange={(event) => setRole(event.target.value)}>
          <option value="">All roles</option>
          {roleChoices.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
        <span className="spacer" />
        <button type="button" className="primary" onClick={() => setEdited(newEmployee())}>
          + Add employee
        </button>
      </div>

      {shown.length === 0 ? (
        <EmptyNote>
          {employees.length === 0
            ? "Add your team to begin. Employees do not need app accounts."
            : "No employees match your filters."}
        </EmptyNote>
      ) : (
        <EmployeeTable employees={shown} onEdit={editEmployee} onAvailability={openAvailability} />
      )}

      <p className="fine-print">
        Archiving preserves historical shifts and blocks new assignments. Weekly limits are scheduling warnings, not
        payroll or legal-compliance calculations.
      </p>

      {edited && (
        <EmployeeDialog
          employee={edited}
          data={data}
          busy={busy}
          onChange={setEdited}
          onClose={() => setEdited(null)}
          onSave={() =>
            run(async () => {
              await callNative("employee_save", edited);
              setEdited(null);
            }, "Employee saved locally.")
          }
        />
      )}
      {availability && (
        <AvailabilityDialog
          employee={availability.employee}
          value={availability.value}
          busy={busy}
          onChange={(value) => setAvailability({ ...availability, value })}
          onClose={() => setAvailability(null)}
          onSave={() =>
            run(async () => {
              await callNative("employee_availability", { employeeId: availability.employee.id, ...availability.value });
              setAvailability(null);
            }, "Availability saved.")
          }
        />
      )}
    </>
  );
}
