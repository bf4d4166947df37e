// Readings of the loaded week that the Schedule screen, its board, grid and dialogs share: which
// locations the week has, which one is shown, its status, and the shift values the editor opens with.

import type { Employee, LoadResult, Shift, ShiftTemplate, StaffingRequirement, WeekStatus } from "../../types";
import type { ShiftRequest } from "../../operations";
import { addDays, foldOfInstant, moveTimesToDate, shiftsOnDate } from "../../shared/calendar";
import { employeeRoles, shiftNetMinutes, worksAtLocation } from "../../shared/records";

export const UNSPECIFIED_LOCATION = "Unspecified location";

export function locationLabel(location: string): string {
  return location === "" ? UNSPECIFIED_LOCATION : location;
}

// A shift or requirement without a location is at the empty-named one.
export function locationOf(record: { location?: string | null }): string {
  return record.location ?? "";
}

export function weekDates(week: string): string[] {
  return Array.from({ length: 7 }, (_, day) => addDays(week, day));
}

export function inWeek(date: string, week: string): boolean {
  return date >= week && date < addDays(week, 7);
}

// The date a new requirement starts on: today while today is in the shown week.
export function dateInWeek(today: string, week: string): string {
  return inWeek(today, week) ? today : week;
}

// Catalogued locations (archived too) in the loaded order, then those that only the week's shifts and
// requirements name; each once, in the order first seen.
export function locationList(data: Pick<LoadResult, "locations" | "shifts" | "requirements">): string[] {
  const names = [
    ...(data.locations ?? []).map((entry) => entry.name),
    ...data.shifts.map(locationOf),
    ...data.requirements.map(locationOf),
  ];
  return [...new Set(names)];
}

export function defaultLocation(data: Pick<LoadResult, "locations" | "shifts" | "requirements">): string {
  const active = (data.locations ?? []).find((entry) => entry.active);
  return active?.name ?? locationList(data)[0] ?? "";
}

// The chosen location while the week still has it, else the default.
export function currentLocation(
  chosen: string | null,
  data: Pick<LoadResult, "locations" | "shifts" | "requirements">,
): string {
  if (chosen !== null && locationList(data).includes(chosen)) return chosen;
  return defaultLocation(data);
}

export function locationStatus(data: Pick<LoadResult, "locationStatuses">, location: string): WeekStatus {
  const statuses = data.locationStatuses ?? {};
  // A location may be called "constructor": only the map's own entries count.
  return Object.hasOwn(statuses, location) ? statuses[location] : "Draft";
}

export function hasRequirementInWeek(requirements: readonly StaffingRequirement[], week: string, location: string) {
  return requirements.some((row) => inWeek(row.date, week) && locationOf(row) === location);
}

export function weekMinutesOf(shift: Shift): number {
  return shift.weekMinutes ?? shiftNetMinutes(shift);
}

// ---------- The "By employee" grid ----------

export interface GridFilters {
  search: string;
  role: string;
}

export function gridRows(data: Pick<LoadResult, "employees" | "shifts">, location: string, filters: GridFilters) {
  const search = filters.search.toLocaleLowerCase();
  const hasShiftHere = (employee: Employee) =>
    data.shifts.some((shift) => shift.employeeId === employee.id && locationOf(shift) === location);
  return data.employees.filter((employee) => {
    const here = hasShiftHere(employee);
    return (
      (employee.active || here) &&
      employee.name.toLocaleLowerCase().includes(search) &&
      (filters.role === "" || employeeRoles(employee).includes(filters.role)) &&
      (worksAtLocation(employee, location) || here)
    );
  });
}

export function employeeRoleOptions(employees: readonly Employee[]): string[] {
  return [...new Set(employees.flatMap(employeeRoles).filter((role) => role !== ""))].sort();
}

export function employeeShiftsAt(shifts: readonly Shift[], employeeId: string, location: string): Shift[] {
  return shifts.filter((shift) => shift.employeeId === employeeId && locationOf(shift) === location);
}

export function employeeWeekMinutes(shifts: readonly Shift[], employeeId: string, location: string): number {
  return employeeShiftsAt(shifts, employeeId, location).reduce((sum, shift) => sum + weekMinutesOf(shift), 0);
}

export function employeeShiftsOnDate(shifts: readonly Shift[], employeeId: string, location: string, date: string) {
  return shiftsOnDate(employeeShiftsAt(shifts, employeeId, location), date);
}

// ---------- What the shift editor opens with ----------

// The edited shift: a shift request whose folds may be removed while editing (sent as "earliest").
export type ShiftValue = ShiftRequest;

export function storedShiftValue(shift: Shift): ShiftValue {
  return {
    id: shift.id,
    shiftName: shift.shiftName,
    employeeId: shift.employeeId,
    startLocal: shift.startLocal.slice(0, 16),
    endLocal: shift.endLocal.slice(0, 16),
    startFold: foldOfInstant(shift.startUtc, shift.timezone),
    endFold: foldOfInstant(shift.endUtc, shift.timezone),
    breakMinutes: shift.breakMinutes,
    role: shift.role,
    notes: shift.notes,
    location: locationOf(shift),
  };
}

export function newShiftValue(employee: Employee, date: string, location: string): ShiftValue {
  return {
    employeeId: employee.id,
    startLocal: `${date}T09:00`,
    endLocal: `${date}T17:00`,
    breakMinutes: 30,
    role: employeeRoles(employee)[0] ?? "",
    location,
    notes: "",
  };
}

// The first shift type with these times that may be used at the location.
export function templateByTimes(
  templates: readonly ShiftTemplate[],
  start: string,
  end: string,
  location: string,
): ShiftTemplate | undefined {
  return templates.find(
    (template) =>
      template.start === start && template.end === end && (locationOf(template) === "" || template.location === location),
  );
}

// A shift for one role of a requirement, still without an employee.
export function requirementShiftValue(
  requirement: StaffingRequirement,
  role: string,
  templates: readonly ShiftTemplate[],
  location: string,
): ShiftValue {
  const { date, start, end } = requirement;
  const endDate = end <= start ? addDays(date, 1) : date;
  return {
    employeeId: "",
    startLocal: `${date}T${start}`,
    endLocal: `${endDate}T${end}`,
    shiftName: requirement.shiftName || templateByTimes(templates, start, end, location)?.name || "",
    role,
    location,
    breakMinutes: requirement.breakMinutes,
    notes: "",
    startFold: requirement.startFold ?? "earliest",
    endFold: requirement.endFold ?? "earliest",
  };
}

// A dropped shift on its new date (and, from the grid, for its new employee). Folds are left to the
// save, which sends "earliest": the old ones belonged to the old date.
export function movedShift(shift: Shift, date: string, employeeId = shift.employeeId): ShiftRequest {
  return {
    id: shift.id,
    employeeId,
    ...moveTimesToDate(shift.startLocal.slice(0, 16), shift.endLocal.slice(0, 16), date),
    breakMinutes: shift.breakMinutes,
    role: shift.role,
    notes: shift.notes,
    shiftName: shift.shiftName,
    location: locationOf(shift),
  };
}
