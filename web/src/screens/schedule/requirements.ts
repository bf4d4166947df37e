// The staffing requirements dialog's rules apart from its drawing: the group form, its checks, what a
// save sends, and how a group is named and keyed.

import type { CatalogEntry, Fold, ShiftTemplate, StaffingRequirement } from "../../types";
import type {
  RequiredRole,
  RequirementGroupPayload,
  RequirementRangePayload,
  RequirementScope,
} from "../../operations";
import { addDays } from "../../shared/calendar";
import { groupRequirements } from "../../shared/records";
import { inWeek, locationOf } from "./week";
import type { ShiftDefinition } from "./board";

export const MAX_ROLE_ROWS = 20;
export const MAX_HEADCOUNT = 100;

// The group being entered. A form opened on stored rows also carries the first row's other keys,
// which travel with the save.
export interface GroupForm {
  date: string;
  shiftName: string;
  start: string;
  end: string;
  breakMinutes: number;
  roles: RequiredRole[];
  originals: StaffingRequirement[];
  startFold?: Fold | null;
  endFold?: Fold | null;
  [otherKey: string]: unknown;
}

export function shiftKey(value: { date: string; shiftName?: string | null; start: string; end: string }): string {
  return JSON.stringify([value.date, value.shiftName ?? "", value.start, value.end]);
}

export function weekGroups(requirements: readonly StaffingRequirement[], week: string, location: string) {
  return groupRequirements(requirements.filter((row) => inWeek(row.date, week) && locationOf(row) === location));
}

export function newGroupForm(initialDate: string, initialShift?: ShiftDefinition): GroupForm {
  return {
    date: initialDate,
    shiftName: initialShift?.name ?? "",
    start: initialShift?.start ?? "",
    end: initialShift?.end ?? "",
    breakMinutes: initialShift?.breakMinutes ?? 30,
    roles: [{ role: initialShift?.role ?? "", headcount: 1 }],
    originals: [],
  };
}

export function storedGroupForm(group: readonly StaffingRequirement[]): GroupForm {
  const first = group[0];
  return {
    ...first,
    shiftName: first.shiftName ?? "",
    roles: group.map((row) => ({ role: row.role, headcount: row.headcount })),
    originals: [...group],
  };
}

export function editsStoredRows(form: GroupForm): boolean {
  return form.originals.length > 0;
}

export function formTotal(form: GroupForm | null): number {
  return form ? form.roles.reduce((sum, row) => sum + row.headcount, 0) : 0;
}

// Each named role once (whatever its case); "any role" only as the one row.
export function rolesValid(form: GroupForm | null): boolean {
  if (!form) return true;
  const names = form.roles.map((row) => row.role.toLowerCase());
  if (new Set(names).size !== names.length) return false;
  return form.roles.length === 1 || form.roles.every((row) => row.role !== "");
}

export function canSave(form: GroupForm | null): boolean {
  const total = formTotal(form);
  return rolesValid(form) && total >= 1 && total <= MAX_HEADCOUNT;
}

// A new row takes the first active role that no row names yet.
export function nextRoleRow(form: GroupForm, roles: readonly CatalogEntry[]): RequiredRole {
  const used = new Set(form.roles.map((row) => row.role));
  return { role: roles.find((entry) => entry.active && !used.has(entry.name))?.name ?? "", headcount: 1 };
}

// Picking a shift type keeps the number of people wanted, as one row of the type's role.
export function applyTypeToForm(form: GroupForm, template: ShiftTemplate): GroupForm {
  const { startFold: _start, endFold: _end, ...rest } = form;
  return {
    ...rest,
    shiftName: template.name,
    start: template.start,
    end: template.end,
    breakMinutes: template.breakMinutes,
    roles: [{ role: template.role, headcount: formTotal(form) || 1 }],
  };
}

export function matchingTemplateId(form: GroupForm, templates: readonly ShiftTemplate[]): string {
  return (
    templates.find((template) => template.name === form.shiftName && template.start === form.start && template.end === form.end)
      ?.id ?? ""
  );
}

export type SaveRequest =
  | { op: "requirement_group_save"; payload: RequirementGroupPayload }
  | { op: "requirement_range_save"; payload: RequirementRangePayload };

// A day, or any edit of stored rows, is one group; a week or month of new rows is a range.
export function saveRequest(form: GroupForm, scope: RequirementScope, week: string, location: string): SaveRequest {
  const payload = {
    ...form,
    date: scope === "week" ? week : form.date,
    location,
    scope,
    startFold: form.startFold ?? "earliest",
    endFold: form.endFold ?? "earliest",
  };
  if (scope === "day" || editsStoredRows(form)) return { op: "requirement_group_save", payload };
  return { op: "requirement_range_save", payload: { ...payload, originals: [], scope } };
}

// ---------- The list ----------

export function groupName(first: StaffingRequirement, templates: readonly ShiftTemplate[]): string {
  return (
    first.shiftName ||
    templates.find((template) => template.start === first.start && template.end === first.end)?.name ||
    "Shift"
  );
}

export function groupTimes(first: StaffingRequirement): string {
  return `${first.start} – ${first.end}${first.end <= first.start ? " (+1 day)" : ""}`;
}

export function roleCoverage(row: StaffingRequirement): string {
  return `${row.role || "Any role"}: ${Math.min(row.filled ?? 0, row.headcount)} / ${row.headcount}`;
}

// A date input limited to the shown week.
export function weekBounds(week: string) {
  return { min: week, max: addDays(week, 6) };
}
