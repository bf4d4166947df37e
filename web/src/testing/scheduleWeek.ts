// Small records for the Schedule screen's tests: a week of 10 June 2024 in New York.

import type { Employee, LoadResult, Shift, ShiftTemplate, StaffingRequirement } from "../types";
import { loadResult } from "./loadResult";

export const WEEK = "2024-06-10";

export function employee(id: string, name: string, extra: Partial<Employee> = {}): Employee {
  return { id, name, role: "", roles: [], active: true, locations: [], targetMinutes: null, maxMinutes: null, ...extra };
}

// Local times in New York (UTC−4 in June): the instants follow from them.
function instant(local: string): number {
  return Date.parse(`${local}:00-04:00`) / 1000;
}

export function shift(id: string, employeeId: string, startLocal: string, endLocal: string, extra: Partial<Shift> = {}): Shift {
  const startUtc = instant(startLocal);
  const endUtc = instant(endLocal);
  return {
    id,
    employeeId,
    startUtc,
    endUtc,
    timezone: "America/New_York",
    startLocal,
    endLocal,
    breakMinutes: 30,
    role: "",
    notes: "",
    location: "",
    shiftName: "",
    weekMinutes: (endUtc - startUtc) / 60 - 30,
    ...extra,
  };
}

export function template(id: string, name: string, start: string, end: string, extra: Partial<ShiftTemplate> = {}): ShiftTemplate {
  return { id, name, start, end, breakMinutes: 30, role: "", location: "", ...extra };
}

export function requirement(
  id: string,
  date: string,
  start: string,
  end: string,
  extra: Partial<StaffingRequirement> = {},
): StaffingRequirement {
  return {
    id,
    date,
    start,
    end,
    breakMinutes: 30,
    role: "",
    location: "",
    headcount: 1,
    startFold: "earliest",
    endFold: "earliest",
    shiftName: "",
    filled: 0,
    ...extra,
  };
}

export function weekData(extra: Partial<LoadResult> = {}): LoadResult {
  return loadResult({
    settings: { name: "Harbour Bistro", timezone: "America/New_York", weekStart: 0, timeFormat: "24h" },
    timezones: ["America/New_York"],
    dataLocation: "/data/workspace.sqlite",
    ...extra,
  });
}
