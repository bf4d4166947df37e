// The shift editor's rules apart from its drawing: the employees it offers before the native side has
// ranked them, the candidate request, and what picking a shift type does to the edited shift.

import type { AssignmentCandidate, Employee, Shift, ShiftTemplate } from "../../types";
import type { AssignmentCandidatesPayload } from "../../operations";
import { addDays } from "../../shared/calendar";
import { employeeRoles, worksAtLocation } from "../../shared/records";
import type { ShiftValue } from "./week";

export const PROVISIONAL_REASON = "Role or work location does not match";

// Until the ranking answers: every active (or chosen) employee who is free at those times, judged
// on role and location only.
export function provisionalCandidates(
  employees: readonly Employee[],
  shifts: readonly Shift[],
  value: ShiftValue,
): AssignmentCandidate[] {
  const location = value.location ?? "";
  const busyElsewhere = (employee: Employee) =>
    shifts.some(
      (shift) =>
        shift.employeeId === employee.id &&
        shift.id !== value.id &&
        shift.startLocal < value.endLocal &&
        shift.endLocal > value.startLocal,
    );
  return employees
    .filter((employee) => (employee.active || employee.id === value.employeeId) && !busyElsewhere(employee))
    .map((employee) => ({
      employeeId: employee.id,
      name: employee.name,
      available:
        worksAtLocation(employee, location) && (value.role === "" || employeeRoles(employee).includes(value.role)),
      reason: PROVISIONAL_REASON,
      weeklyMinutes: 0,
      deficit: 0,
    }));
}

// Notes and the shift name do not change who suits the shift, so they are not part of the request.
export function candidatePayload(value: ShiftValue): AssignmentCandidatesPayload {
  const payload: AssignmentCandidatesPayload = {
    employeeId: value.employeeId,
    startLocal: value.startLocal,
    endLocal: value.endLocal,
    role: value.role,
    location: value.location ?? "",
    breakMinutes: value.breakMinutes,
    notes: "",
    startFold: value.startFold ?? "earliest",
    endFold: value.endFold ?? "earliest",
  };
  if (value.id !== undefined) payload.id = value.id;
  return payload;
}

export function candidateRequestKey(value: ShiftValue): string {
  return JSON.stringify(candidatePayload(value));
}

// A shift type gives the shift its times on the shift's date (an end at or before the start lies on
// the next date), its break, role and name; the location stays the shown one.
export function applyShiftType(
  value: ShiftValue,
  template: ShiftTemplate,
  today: string,
  lockedLocation: string,
): ShiftValue {
  const date = value.startLocal ? value.startLocal.slice(0, 10) : today;
  const endDate = template.end <= template.start ? addDays(date, 1) : date;
  const { startFold: _start, endFold: _end, ...rest } = value;
  return {
    ...rest,
    startLocal: `${date}T${template.start}`,
    endLocal: `${endDate}T${template.end}`,
    breakMinutes: template.breakMinutes,
    role: template.role,
    shiftName: template.name,
    location: lockedLocation,
  };
}

// Why a shift whose check has answered is not saved for the chosen employee: "" while the answer
// still offers them (available or not: the save then asks for the manager's override).
export function notOfferedNote(
  value: ShiftValue,
  offered: readonly AssignmentCandidate[],
  employees: readonly Employee[],
): string {
  if (value.employeeId === "" || offered.some((candidate) => candidate.employeeId === value.employeeId)) return "";
  const name = employees.find((employee) => employee.id === value.employeeId)?.name ?? "The chosen employee";
  return `Shift not saved: ${name} is not offered for the shift as it now stands. Choose another employee.`;
}

export function candidateOption(candidate: AssignmentCandidate): string {
  return candidate.available
    ? `${candidate.name} · Recommended`
    : `${candidate.name} · Not available: ${candidate.reason}`;
}
