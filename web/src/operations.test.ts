import { describe, expect, it } from "vitest";
import { callNative } from "./native";
import type { StaffingRequirement } from "./types";
import { installFakeShell } from "./testing/fakeShell";

const row: StaffingRequirement = {
  id: "3d3f3c1a-2b7e-4c55-9a0e-5f8f1d2c6b70",
  date: "2024-06-10",
  start: "09:00",
  end: "17:00",
  breakMinutes: 30,
  role: "Cook",
  location: "Main",
  headcount: 2,
  startFold: null,
  endFold: null,
  shiftName: "",
};
const group = {
  date: "2024-06-10",
  start: "09:00",
  end: "17:00",
  breakMinutes: 30,
  location: "Main",
  roles: [{ role: "Cook", headcount: 2 }],
};

// The type checker (run by the page build over the tests too) holds each marked line to fail: a
// request the native side would refuse for its shape, or an answer it never gives, does not compile.
describe("the operation table", () => {
  it("sends each payload to the native side as it was given", async () => {
    const shell = installFakeShell();
    const sends = [
      // @ts-expect-error no such operation
      () => callNative("shift_update", { id: "s1" }),
      // @ts-expect-error the week is required
      () => callNative("load"),
      // @ts-expect-error the week start is a number
      () => callNative("settings_save", { name: "Bistro", timezone: "UTC", weekStart: "0", timeFormat: "12h" }),
      // @ts-expect-error roles are a list or absent, never null
      () => callNative("employee_save", { name: "Ann", active: true, roles: null }),
      // @ts-expect-error saving a location without its address would clear the stored one
      () => callNative("location_save", { name: "Annex", active: false }),
      // @ts-expect-error only the by-employee schedule takes an employee
      () => callNative("export", { week: "2024-06-10", format: "pdf", layout: "schedule_weekly", employeeId: "e1" }),
      // @ts-expect-error no such export format
      () => callNative("export", { week: "2024-06-10", format: "docx" }),
      // @ts-expect-error a range creates a new group: it replaces no rows
      () => callNative("requirement_range_save", { ...group, originals: [row], scope: "week" }),
      // @ts-expect-error a restore is confirmed with true only
      () => callNative("restore", { token: "t", confirmed: false }),
      () => callNative("requirement_range_save", { ...group, originals: [], scope: "month" }),
      () => callNative("requirement_group_delete", { originals: [row] }),
      () => callNative("export", { week: "2024-06-10", format: "pdf", layout: "schedule", employeeId: "e1", location: "" }),
      () => callNative("restore_preview"),
    ];
    // @ts-expect-error the backup answers the path it saved
    shell.answer("backup", () => ({ saved: true, file: "/tmp/x.qvbk" }));

    for (const send of sends) void send();
    expect(shell.calls.map((call) => [call.op, call.payload])).toEqual([
      ["shift_update", { id: "s1" }],
      ["load", {}],
      ["settings_save", { name: "Bistro", timezone: "UTC", weekStart: "0", timeFormat: "12h" }],
      ["employee_save", { name: "Ann", active: true, roles: null }],
      ["location_save", { name: "Annex", active: false }],
      ["export", { week: "2024-06-10", format: "pdf", layout: "schedule_weekly", employeeId: "e1" }],
      ["export", { week: "2024-06-10", format: "docx" }],
      ["requirement_range_save", { ...group, originals: [row], scope: "week" }],
      ["restore", { token: "t", confirmed: false }],
      ["requirement_range_save", { ...group, originals: [], scope: "month" }],
      ["requirement_group_delete", { originals: [row] }],
      ["export", { week: "2024-06-10", format: "pdf", layout: "schedule", employeeId: "e1", location: "" }],
      ["restore_preview", {}],
    ]);
  });
});
