// The rows of the scheduled-hours table: every active employee, and an archived one only when it
// has hours in the week, in the order of the load answer.

import type { Employee, LoadResult } from "../../types";
import { hoursText } from "../../shared/calendar";
import { employeeRoles } from "../../shared/records";

export interface ReportRow {
  id: string;
  name: string;
  archived: boolean;
  roles: string;
  scheduled: string;
  target: string;
  maximum: string;
  overMaximum: boolean;
  difference: string;
}

const hours = (minutes: number | null | undefined) =>
  minutes === null || minutes === undefined ? "—" : `${hoursText(minutes)} h`;

// Above zero gets a "+"; below zero keeps the minus of the number itself.
function difference(scheduled: number, target: number | null | undefined): string {
  if (target === null || target === undefined) return "—";
  const minutes = scheduled - target;
  return `${minutes > 0 ? "+" : ""}${hoursText(minutes)} h`;
}

export function reportRows(data: Pick<LoadResult, "employees" | "totals">): ReportRow[] {
  const minutesOf = (employee: Employee) => data.totals[employee.id] ?? 0;
  return data.employees
    .filter((employee) => employee.active || minutesOf(employee) !== 0)
    .map((employee) => {
      const scheduled = minutesOf(employee);
      const roles = employeeRoles(employee);
      const max = employee.maxMinutes;
      return {
        id: employee.id,
        name: employee.name,
        archived: !employee.active,
        roles: roles.length > 0 ? roles.join(", ") : "—",
        scheduled: `${hoursText(scheduled)} h`,
        target: hours(employee.targetMinutes),
        maximum: hours(max),
        overMaximum: max !== null && max !== undefined && scheduled > max,
        difference: difference(scheduled, employee.targetMinutes),
      };
    });
}

// Every employee's minutes, listed or not.
export function totalScheduledMinutes(totals: LoadResult["totals"]): number {
  return Object.values(totals).reduce((sum, minutes) => sum + minutes, 0);
}
