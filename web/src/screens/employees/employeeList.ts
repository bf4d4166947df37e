// Which employees the list shows, and the weekly hours as the dialog's number fields hold them.

import type { Employee } from "../../types";
import { employeeRoles } from "../../shared/records";

export type StatusFilter = "active" | "archived" | "all";

export interface EmployeeFilters {
  search: string;
  status: StatusFilter;
  role: string; // empty: every role
}

// Keeps the order of the load answer (active first, then by name); the page sorts nothing.
export function filterEmployees<T extends Pick<Employee, "name" | "active" | "role" | "roles">>(
  employees: readonly T[],
  { search, status, role }: EmployeeFilters,
): T[] {
  const wanted = search.toLocaleLowerCase();
  return employees.filter(
    (employee) =>
      employee.name.toLocaleLowerCase().includes(wanted) &&
      (status === "all" || (status === "active") === employee.active) &&
      (role === "" || employeeRoles(employee).includes(role)),
  );
}

// Every role any employee holds, archived employees included, so their history stays searchable.
export function roleFilterChoices(employees: readonly Pick<Employee, "role" | "roles">[]): string[] {
  const names = new Set<string>();
  for (const employee of employees) for (const role of employeeRoles(employee)) if (role !== "") names.add(role);
  return [...names].sort();
}

// What a weekly-hours field shows for stored minutes: nothing for none.
export function hoursFieldValue(minutes: number | null | undefined): string {
  return minutes === null || minutes === undefined ? "" : String(minutes / 60);
}

// The minutes a weekly-hours field stands for, to the nearest whole minute; an emptied field is none.
export function minutesFromHoursField(text: string): number | null {
  if (text.trim() === "") return null;
  const hours = Number(text);
  return Number.isFinite(hours) ? Math.round(hours * 60) : null;
}
