// Small readings of the native side's records that several screens share.

import type { CatalogEntry, Employee, LoadResult, Shift, StaffingRequirement } from "../types";

// Rows of one shift requirement (one row per required role) share everything but role and headcount.
function groupKey(row: StaffingRequirement): string {
  return JSON.stringify([
    row.date,
    row.start,
    row.end,
    row.breakMinutes,
    row.location ?? "",
    row.shiftName ?? "",
    row.startFold ?? "earliest",
    row.endFold ?? "earliest",
  ]);
}

export function groupRequirements<T extends StaffingRequirement>(rows: readonly T[]): T[][] {
  const groups = new Map<string, T[]>();
  for (const row of rows) {
    const key = groupKey(row);
    const group = groups.get(key);
    if (group) group.push(row);
    else groups.set(key, [row]);
  }
  return [...groups.values()];
}

export function shiftNetMinutes(shift: Pick<Shift, "startUtc" | "endUtc" | "breakMinutes">): number {
  return Math.max(0, Math.trunc((shift.endUtc - shift.startUtc) / 60) - shift.breakMinutes);
}

export function employeeRoles(employee: Pick<Employee, "role" | "roles">): string[] {
  if (employee.roles !== undefined && employee.roles !== null) return employee.roles;
  return employee.role ? [employee.role] : [];
}

// The roles catalogue; an answer without one falls back to the roles the employees hold.
export function roleCatalog(data: Pick<LoadResult, "roles" | "employees">): CatalogEntry[] {
  if (data.roles !== undefined && data.roles !== null) return data.roles;
  const names: string[] = [];
  for (const employee of data.employees ?? []) {
    for (const role of employeeRoles(employee)) if (!names.includes(role)) names.push(role);
  }
  return names.map((name) => ({ name, active: true, address: "" }));
}

// No work locations means every location.
export function worksAtLocation(employee: Pick<Employee, "locations">, location: string): boolean {
  const locations = employee.locations;
  if (!locations || locations.length === 0) return true;
  const wanted = location.toLowerCase();
  return locations.some((name) => name.toLowerCase() === wanted);
}

export const ROLE_COLORS = ["#237d80", "#b78532", "#397399", "#597c96", "#b56a4b", "#75824b"] as const;

// A role's colour by its place in the screen's sorted list of distinct role names; the seventh role
// takes the first colour again, and an empty or unlisted role the first.
export function roleColor(role: string, sortedRoles: readonly string[]): string {
  const index = role === "" ? -1 : sortedRoles.indexOf(role);
  return ROLE_COLORS[Math.max(index, 0) % ROLE_COLORS.length];
}
