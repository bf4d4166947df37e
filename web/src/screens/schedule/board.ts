// The week board's arithmetic: which shifts and requirements are in view, the shift rows they fall
// into, what each cell holds, the day totals and the week summary. The board component only draws it.

import type { Employee, LoadResult, Shift, ShiftTemplate, StaffingRequirement, WeekStatus } from "../../types";
import { addDays, hoursText, shiftsOnDate } from "../../shared/calendar";
import { employeeRoles, groupRequirements } from "../../shared/records";
import { inWeek, locationOf, templateByTimes, weekMinutesOf } from "./week";

export interface BoardFilters {
  employeeId: string;
  role: string;
  status: string; // empty: every status
}

export const NO_FILTERS: BoardFilters = { employeeId: "", role: "", status: "" };

// The shift definition a row hands to the requirements dialog: the shape of a shift type.
export interface ShiftDefinition {
  id: string;
  name: string;
  start: string;
  end: string;
  breakMinutes: number;
  role: string;
  location: string;
}

export interface ShiftRow {
  key: string;
  name: string;
  start: string;
  end: string;
  definition: ShiftDefinition;
}

type BoardData = Pick<LoadResult, "employees" | "shifts" | "templates" | "requirements">;

const rowKey = (name: string, start: string, end: string) => JSON.stringify([name, start, end]);
const timeOf = (local: string) => local.slice(11, 16);
const dateOf = (local: string) => local.slice(0, 10);

// Every role the week names: its shifts', its requirements' and its employees', sorted by code unit.
export function boardRoles(data: BoardData): string[] {
  const roles = [
    ...data.shifts.map((shift) => shift.role),
    ...data.requirements.map((row) => row.role),
    ...data.employees.flatMap(employeeRoles),
  ];
  return [...new Set(roles.filter((role) => role !== ""))].sort();
}

export function shiftsInView(
  shifts: readonly Shift[],
  week: string,
  location: string,
  filters: BoardFilters,
  status: WeekStatus,
): Shift[] {
  const from = `${week}T00:00`;
  const to = `${addDays(week, 7)}T00:00`;
  // A status filter shows all of the location's cards or none: the status is the week's, not the card's.
  if (filters.status !== "" && filters.status !== status) return [];
  return shifts.filter(
    (shift) =>
      shift.startLocal < to &&
      shift.endLocal > from &&
      locationOf(shift) === location &&
      (filters.employeeId === "" || shift.employeeId === filters.employeeId) &&
      (filters.role === "" || shift.role === filters.role),
  );
}

// The employee filter and the status filter are about cards; needs stay in view whatever they say.
export function requirementsInView(
  requirements: readonly StaffingRequirement[],
  week: string,
  location: string,
  role: string,
): StaffingRequirement[] {
  return requirements.filter(
    (row) => inWeek(row.date, week) && locationOf(row) === location && (role === "" || row.role === role),
  );
}

function requirementRowName(row: StaffingRequirement, templates: readonly ShiftTemplate[], location: string) {
  return row.shiftName || templateByTimes(templates, row.start, row.end, location)?.name || "Custom shift";
}

export function requirementRowKey(row: StaffingRequirement, templates: readonly ShiftTemplate[], location: string) {
  return rowKey(requirementRowName(row, templates, location), row.start, row.end);
}

// A named shift keeps the row of its requirement or shift type after its times were changed.
function shiftAnchor(
  shift: Shift,
  requirements: readonly StaffingRequirement[],
  templates: readonly ShiftTemplate[],
  location: string,
): { start: string; end: string } | undefined {
  const name = shift.shiftName;
  if (!name) return undefined;
  return (
    requirements.find((row) => row.shiftName === name && row.date === dateOf(shift.startLocal)) ??
    templates.find((template) => template.name === name && (locationOf(template) === "" || template.location === location))
  );
}

function shiftRowName(shift: Shift, templates: readonly ShiftTemplate[], location: string): string {
  return (
    shift.shiftName ||
    templateByTimes(templates, timeOf(shift.startLocal), timeOf(shift.endLocal), location)?.name ||
    "Custom shift"
  );
}

function shiftRowTimes(shift: Shift, requirements: readonly StaffingRequirement[], templates: readonly ShiftTemplate[], location: string) {
  const anchor = shiftAnchor(shift, requirements, templates, location);
  return anchor ? { start: anchor.start, end: anchor.end } : { start: timeOf(shift.startLocal), end: timeOf(shift.endLocal) };
}

export function shiftRowKey(
  shift: Shift,
  requirements: readonly StaffingRequirement[],
  templates: readonly ShiftTemplate[],
  location: string,
): string {
  const { start, end } = shiftRowTimes(shift, requirements, templates, location);
  return rowKey(shiftRowName(shift, templates, location), start, end);
}

// The shifts in view by the key of their row, each row's in their order: a cell then looks only
// at its own row's shifts.
export function shiftsByRow(
  shifts: readonly Shift[],
  requirements: readonly StaffingRequirement[],
  templates: readonly ShiftTemplate[],
  location: string,
): Map<string, Shift[]> {
  const byRow = new Map<string, Shift[]>();
  for (const shift of shifts) {
    const key = shiftRowKey(shift, requirements, templates, location);
    const row = byRow.get(key);
    if (row === undefined) byRow.set(key, [shift]);
    else row.push(shift);
  }
  return byRow;
}

// Rows from the location's shift types, then the needs in view, then the shifts in view; a key is
// taken once, with the definition of its first source.
export function boardRows(
  templates: readonly ShiftTemplate[],
  requirements: readonly StaffingRequirement[],
  shifts: readonly Shift[],
  location: string,
): ShiftRow[] {
  const rows = new Map<string, ShiftRow>();
  const add = (definition: ShiftDefinition) => {
    const key = rowKey(definition.name, definition.start, definition.end);
    if (!rows.has(key)) rows.set(key, { key, name: definition.name, start: definition.start, end: definition.end, definition });
  };
  for (const template of templates) {
    if (locationOf(template) !== "" && template.location !== location) continue;
    add({ ...template, location: locationOf(template) });
  }
  for (const row of requirements) {
    add({
      id: row.id,
      name: requirementRowName(row, templates, location),
      start: row.start,
      end: row.end,
      breakMinutes: row.breakMinutes,
      role: row.role,
      location,
    });
  }
  for (const shift of shifts) {
    add({
      id: shift.id,
      name: shiftRowName(shift, templates, location),
      ...shiftRowTimes(shift, requirements, templates, location),
      breakMinutes: shift.breakMinutes,
      role: shift.role,
      location,
    });
  }
  return [...rows.values()].sort(
    (a, b) => a.start.localeCompare(b.start) || a.end.localeCompare(b.end) || a.name.localeCompare(b.name),
  );
}

// ---------- Coverage ----------

const coveredOf = (row: StaffingRequirement) => Math.min(row.filled ?? 0, row.headcount);

export function coverage(rows: readonly StaffingRequirement[]) {
  const needed = rows.reduce((sum, row) => sum + row.headcount, 0);
  const covered = rows.reduce((sum, row) => sum + coveredOf(row), 0);
  return { needed, covered, missing: needed - covered };
}

export function fullyStaffed(group: readonly StaffingRequirement[]): boolean {
  return group.every((row) => (row.filled ?? 0) >= row.headcount);
}

// Whole percent, halves upward, counted in integers so that 1 of 8 gives 13.
export function staffedPercent(covered: number, needed: number): number {
  return Math.floor((200 * covered + needed) / (2 * needed));
}

export function coverageTile(rows: readonly StaffingRequirement[]) {
  const { needed, covered } = coverage(rows);
  if (needed === 0) return { value: "No staffing needs", caption: "Add shift requirements" };
  return { value: `${staffedPercent(covered, needed)}% staffed`, caption: `${covered} / ${needed} required positions` };
}

// The lines of an open need's button.
export function needLines(group: readonly StaffingRequirement[]) {
  const { needed, covered, missing } = coverage(group);
  return {
    title: `${missing} employees needed`,
    summary: `${covered} / ${needed} staff · ${missing} needed`,
    roles: group
      .filter((row) => (row.filled ?? 0) < row.headcount)
      .map((row) => `${row.role || "Any role"}: ${coveredOf(row)} / ${row.headcount}`),
  };
}

// ---------- Days ----------

export function countText(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

// Every shift's week minutes count on one day only: its start date, or the first day for a shift
// that began before the week. So the days add up to the week.
export function attributedDate(shift: Shift, week: string): string {
  const start = dateOf(shift.startLocal);
  return start < week ? week : start;
}

export function dayTotals(shifts: readonly Shift[], week: string, date: string) {
  const count = shiftsOnDate(shifts, date).length;
  const minutes = shifts
    .filter((shift) => attributedDate(shift, week) === date)
    .reduce((sum, shift) => sum + weekMinutesOf(shift), 0);
  return { count: countText(count, "shift", "shifts"), hours: `${hoursText(minutes)} h` };
}

export function weekMetrics(shifts: readonly Shift[], requirements: readonly StaffingRequirement[], status: WeekStatus) {
  const minutes = shifts.reduce((sum, shift) => sum + weekMinutesOf(shift), 0);
  return {
    shifts: `${shifts.length} shifts`,
    hours: `${hoursText(minutes)} hours`,
    employees: `${new Set(shifts.map((shift) => shift.employeeId)).size} employees`,
    coverage: coverageTile(requirements),
    status,
  };
}

// ---------- Cells ----------

export interface Cell {
  groups: StaffingRequirement[][];
  shifts: Shift[];
}

export function cellContent(
  row: ShiftRow,
  date: string,
  shifts: readonly Shift[],
  requirements: readonly StaffingRequirement[],
  templates: readonly ShiftTemplate[],
  location: string,
): Cell {
  return {
    groups: groupRequirements(
      requirements.filter((req) => req.date === date && requirementRowKey(req, templates, location) === row.key),
    ),
    shifts: shiftsOnDate(
      shifts.filter((shift) => shiftRowKey(shift, requirements, templates, location) === row.key),
      date,
    ),
  };
}

export function cardNotes(shift: Shift, date: string, employee: Employee | undefined): string[] {
  const notes: string[] = [];
  if (!employee || !employee.active) notes.push("Archived employee");
  if (shift.startLocal < `${date}T00:00`) notes.push("↳ Continues from previous day");
  else if (shift.endLocal > `${addDays(date, 1)}T00:00`) notes.push("↗ Ends next day");
  if (shift.notes) notes.push("Has notes");
  return notes;
}

// The board names a card's location only when the week's shifts are at more than one.
export function showsCardLocations(shifts: readonly Shift[]): boolean {
  return new Set(shifts.map(locationOf)).size > 1;
}

// Whether a dropped card moves: only a loaded shift of the shown location, of an active employee,
// onto another date, and never while an operation runs.
export function boardDropMoves(
  shift: Shift | undefined,
  date: string,
  location: string,
  employees: readonly Employee[],
  busy: boolean,
): shift is Shift {
  if (busy || !shift || locationOf(shift) !== location) return false;
  const employee = employees.find((candidate) => candidate.id === shift.employeeId);
  return !!employee?.active && dateOf(shift.startLocal) !== date;
}
