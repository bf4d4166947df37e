// The texts and payloads of the week's actions: Smart Fill, Copy week, Print schedule PDF and Publish.

import type { CopyWeekPreview, Employee, Shift, UnfilledRequirement } from "../../types";
import type { ExportPayload } from "../../operations";
import { addDays, formatDayLabel, weekStartOf } from "../../shared/calendar";
import { worksAtLocation } from "../../shared/records";
import { locationLabel, locationOf } from "./week";

export function weekRangeText(week: string): string {
  return `${formatDayLabel(week)} – ${formatDayLabel(addDays(week, 6))}`;
}

// ---------- Smart Fill ----------

export interface FillResult {
  count: number;
  unfilled: UnfilledRequirement[];
}

export function fillSummary(count: number, location: string): string {
  return `${count} ${count === 1 ? "shift" : "shifts"} added for ${locationLabel(location)}.`;
}

export function unfilledLine(entry: UnfilledRequirement): string {
  return (
    `${formatDayLabel(entry.date)} · ${entry.start} – ${entry.end} · ${entry.role || "Any role"}: ` +
    `${entry.missing} employee(s) still needed. ${entry.reasons.join("; ")}`
  );
}

// ---------- Copy week ----------

// A date typed or picked into a week field stands for the week that holds it.
export function copyWeekField(value: string, weekStart: number): string {
  return value === "" ? "" : weekStartOf(value, weekStart);
}

export function canPreviewCopy(sourceWeek: string, targetWeek: string): boolean {
  return sourceWeek !== "" && targetWeek !== "" && sourceWeek !== targetWeek;
}

export function canCopy(preview: CopyWeekPreview): boolean {
  return preview.conflicts.length === 0 && preview.shifts.length > 0;
}

export function copyPreviewLine(
  shift: Pick<Shift, "employeeId" | "startLocal" | "endLocal" | "role">,
  employees: readonly Employee[],
) {
  return {
    name: employees.find((employee) => employee.id === shift.employeeId)?.name ?? "Employee",
    rest: ` · ${shift.startLocal.replace("T", " ")} → ${shift.endLocal.replace("T", " ")} · ${shift.role || "Shift"}`,
  };
}

export function copyIntro(location: string): string {
  return (
    `Copy shifts for ${locationLabel(location)} using local wall-clock times into the destination week. ` +
    "The copied schedule starts as Draft. Review every conflict before saving."
  );
}

// ---------- Print schedule PDF ----------

export type PrintLayout = "schedule_weekly" | "schedule";

export function printEmployees(employees: readonly Employee[], shifts: readonly Shift[], location: string): Employee[] {
  return employees.filter(
    (employee) =>
      worksAtLocation(employee, location) ||
      shifts.some((shift) => shift.employeeId === employee.id && locationOf(shift) === location),
  );
}

// The employee goes only with the by-employee layout, and only when one is chosen.
export function exportPayload(week: string, layout: PrintLayout, location: string, employeeId: string): ExportPayload {
  if (layout === "schedule" && employeeId !== "") return { week, format: "pdf", layout, location, employeeId };
  return { week, format: "pdf", layout, location };
}

// ---------- Publish ----------

export function publishText(location: string, week: string): string {
  return (
    `Save a published snapshot for ${locationLabel(location)} · ${weekRangeText(week)}. ` +
    "Later edits will mark this week as Changed. Nothing is sent online."
  );
}
