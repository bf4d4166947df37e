// The rules of the editor, the requirements form and the week's actions, apart from their dialogs.

import { describe, expect, it } from "vitest";
import type { GroupForm } from "./requirements";
import {
  applyTypeToForm,
  canSave,
  groupName,
  groupTimes,
  newGroupForm,
  nextRoleRow,
  roleCoverage,
  rolesValid,
  saveRequest,
  storedGroupForm,
} from "./requirements";
import { applyShiftType, candidatePayload, provisionalCandidates } from "./editor";
import { canCopy, canPreviewCopy, copyPreviewLine, copyWeekField, exportPayload, fillSummary, unfilledLine } from "./actions";
import { employee, requirement, shift, template, WEEK } from "../../testing/scheduleWeek";

const form = (roles: [string, number][], extra: Partial<GroupForm> = {}): GroupForm => ({
  ...newGroupForm(WEEK),
  start: "09:00",
  end: "17:00",
  roles: roles.map(([role, headcount]) => ({ role, headcount })),
  ...extra,
});

describe("the requirements form", () => {
  it.each([
    [[["Cook", 1]], true],
    [[["", 1]], true], // any role alone
    [[["Cook", 1], ["Host", 1]], true],
    [[["Cook", 1], ["cook", 1]], false], // names differ only in case
    [[["Cook", 1], ["", 1]], false], // any role beside a named one
    [[["", 1], ["", 1]], false],
  ] as const)("roles %j are valid: %s", (roles, valid) => {
    expect(rolesValid(form(roles.map(([r, h]) => [r, h])))).toBe(valid);
  });

  it.each([
    [[["Cook", 1]], true],
    [[["Cook", 100]], true],
    [[["Cook", 60], ["Host", 50]], false], // 110 in total
    [[["Cook", 0]], false], // an emptied count is 0
    [[["Cook", 1], ["cook", 1]], false],
  ] as const)("roles %j can be saved: %s", (roles, saves) => {
    expect(canSave(form(roles.map(([r, h]) => [r, h])))).toBe(saves);
  });

  it("adds a row with the first active role no row names yet, else any role", () => {
    const catalogue = [
      { name: "Bar", active: false },
      { name: "Cook", active: true },
      { name: "Host", active: true },
    ];
    expect(nextRoleRow(form([["Cook", 2]]), catalogue)).toEqual({ role: "Host", headcount: 1 });
    expect(nextRoleRow(form([["Cook", 2], ["Host", 1]]), catalogue)).toEqual({ role: "", headcount: 1 });
  });

  it("keeps the number of people when a shift type is picked, and drops the folds", () => {
    const picked = applyTypeToForm(
      form([["Cook", 2], ["Host", 3]], { startFold: "latest", endFold: "latest" }),
      template("n", "Night", "22:00", "06:00", { role: "Guard", breakMinutes: 45 }),
    );
    expect(picked).toEqual({ ...form([["Guard", 5]]), shiftName: "Night", start: "22:00", end: "06:00", breakMinutes: 45 });
    expect(applyTypeToForm(form([["Cook", 0]]), template("n", "Night", "22:00", "06:00")).roles).toEqual([
      { role: "", headcount: 1 },
    ]);
  });

  it.each([
    ["day", WEEK, "requirement_group_save", "2024-06-12"],
    ["week", "2024-06-12", "requirement_range_save", WEEK], // the week goes by its first day
    ["month", "2024-07-01", "requirement_range_save", "2024-07-01"],
  ] as const)("saves a new group for a %s", (scope, date, op, sentDate) => {
    const request = saveRequest(form([["Cook", 2]], { date }), scope, WEEK, "Main");
    expect(request.op).toBe(op);
    expect(request.payload).toMatchObject({
      date: scope === "day" ? date : sentDate,
      location: "Main",
      scope,
      startFold: "earliest",
      endFold: "earliest",
      roles: [{ role: "Cook", headcount: 2 }],
      originals: [],
    });
  });

  it("edits stored rows as one group, sending them back as loaded", () => {
    const rows = [
      requirement("a", "2024-06-12", "22:00", "06:00", { role: "Cook", headcount: 2, filled: 3, startFold: "latest" }),
      requirement("b", "2024-06-12", "22:00", "06:00", { role: "Host" }),
    ];
    const edited = storedGroupForm(rows);
    const request = saveRequest(edited, "day", WEEK, "Main");
    expect(request.op).toBe("requirement_group_save");
    expect(request.payload).toMatchObject({
      date: "2024-06-12",
      start: "22:00",
      roles: [
        { role: "Cook", headcount: 2 },
        { role: "Host", headcount: 1 },
      ],
      originals: rows,
      startFold: "latest",
      endFold: "earliest",
      location: "Main",
    });
  });

  it("names and times a listed group", () => {
    const types = [template("t", "Night", "22:00", "06:00", { location: "Dock" })];
    expect(groupName(requirement("r", WEEK, "22:00", "06:00"), types)).toBe("Night");
    expect(groupName(requirement("r", WEEK, "22:00", "06:00", { shiftName: "Late" }), types)).toBe("Late");
    expect(groupName(requirement("r", WEEK, "09:00", "17:00"), types)).toBe("Shift");
    expect(groupTimes(requirement("r", WEEK, "22:00", "06:00"))).toBe("22:00 – 06:00 (+1 day)");
    expect(groupTimes(requirement("r", WEEK, "09:00", "17:00"))).toBe("09:00 – 17:00");
    expect(roleCoverage(requirement("r", WEEK, "09:00", "17:00", { filled: 3, headcount: 2 }))).toBe("Any role: 2 / 2");
  });
});

describe("the shift editor", () => {
  const employees = [
    employee("ana", "Ana", { roles: ["Cook"] }),
    employee("bo", "Bo", { roles: ["Host"], locations: ["Dock"] }),
    employee("cy", "Cy", { active: false, roles: ["Cook"] }),
    employee("di", "Di", { roles: ["Cook"] }),
  ];
  const value = {
    employeeId: "cy",
    startLocal: "2024-06-11T09:00",
    endLocal: "2024-06-11T17:00",
    breakMinutes: 30,
    role: "Cook",
    location: "Main",
    notes: "keys",
  };

  it("offers free active employees and the chosen one, judged on role and location", () => {
    const shifts = [
      shift("busy", "di", "2024-06-11T16:59", "2024-06-11T20:00"), // overlaps by a minute
      shift("edge", "ana", "2024-06-11T17:00", "2024-06-11T20:00"), // touches only
    ];
    expect(provisionalCandidates(employees, shifts, value).map((c) => [c.employeeId, c.available])).toEqual([
      ["ana", true],
      ["bo", false],
      ["cy", true],
    ]);
    // The shift being edited does not block its own employee.
    expect(provisionalCandidates(employees, shifts, { ...value, id: "busy", employeeId: "di" }).map((c) => c.employeeId)).toContain("di");
  });

  it("asks for candidates without notes, with folds, and without an id for a new shift", () => {
    expect(candidatePayload(value)).toEqual({
      employeeId: "cy",
      startLocal: "2024-06-11T09:00",
      endLocal: "2024-06-11T17:00",
      role: "Cook",
      location: "Main",
      breakMinutes: 30,
      notes: "",
      startFold: "earliest",
      endFold: "earliest",
    });
    expect(candidatePayload({ ...value, id: "s", startFold: "latest" })).toMatchObject({ id: "s", startFold: "latest" });
  });

  it.each([
    ["a night type on the shift's date", "2024-06-11T09:00", template("n", "Night", "22:00", "06:00"), "2024-06-11T22:00", "2024-06-12T06:00"],
    ["a type ending at midnight", "2024-06-11T09:00", template("l", "Late", "16:00", "00:00"), "2024-06-11T16:00", "2024-06-12T00:00"],
    ["a day type without a start yet: today", "", template("d", "Day", "09:00", "17:00"), "2024-06-13T09:00", "2024-06-13T17:00"],
  ])("applies %s", (_case, startLocal, type, start, end) => {
    const applied = applyShiftType({ ...value, startLocal, startFold: "latest", endFold: "latest" }, type, "2024-06-13", "Main");
    expect(applied).toEqual({
      ...value,
      startLocal: start,
      endLocal: end,
      breakMinutes: 30,
      role: "",
      shiftName: type.name,
      location: "Main",
    });
  });
});

describe("the week's actions", () => {
  it.each([
    ["2024-06-13", 0, "2024-06-10"], // a Thursday, weeks from Monday
    ["2024-06-10", 0, "2024-06-10"],
    ["2024-06-13", 6, "2024-06-09"], // weeks from Sunday
    ["2024-01-02", 2, "2023-12-27"], // across the year, weeks from Wednesday
    ["", 0, ""], // an emptied field stays empty
  ])("a copy week field given %j with week start %i holds %j", (typed, weekStart, expected) => {
    expect(copyWeekField(typed, weekStart)).toBe(expected);
  });

  it.each([
    ["2024-06-03", "2024-06-10", true],
    ["2024-06-10", "2024-06-10", false],
    ["", "2024-06-10", false],
    ["2024-06-03", "", false],
  ])("previews a copy from %j to %j: %s", (source, target, allowed) => {
    expect(canPreviewCopy(source, target)).toBe(allowed);
  });

  it("copies only a preview with shifts and no conflicts", () => {
    const one = [shift("s", "e", "2024-06-11T09:00", "2024-06-11T17:00")];
    expect(canCopy({ shifts: one, conflicts: [], warnings: ["w"] })).toBe(true);
    expect(canCopy({ shifts: one, conflicts: ["c"], warnings: [] })).toBe(false);
    expect(canCopy({ shifts: [], conflicts: [], warnings: [] })).toBe(false);
    expect(copyPreviewLine({ ...one[0], employeeId: "x", role: "" }, [employee("e", "Ana")])).toEqual({
      name: "Employee",
      rest: " · 2024-06-11 09:00 → 2024-06-11 17:00 · Shift",
    });
  });

  it("reports Smart Fill's count and each short requirement", () => {
    expect(fillSummary(1, "Main")).toBe("1 shift added for Main.");
    expect(fillSummary(0, "")).toBe("0 shifts added for Unspecified location.");
    const short = { ...requirement("r", WEEK, "22:00", "06:00"), missing: 2, reasons: ["No available employee has the required role", "Shift is outside weekly availability"] };
    expect(unfilledLine(short)).toBe(
      "Jun 10 · 22:00 – 06:00 · Any role: 2 employee(s) still needed. No available employee has the required role; Shift is outside weekly availability",
    );
  });

  it.each([
    ["schedule_weekly", "ana", { week: WEEK, format: "pdf", layout: "schedule_weekly", location: "" }],
    ["schedule", "", { week: WEEK, format: "pdf", layout: "schedule", location: "" }],
    ["schedule", "ana", { week: WEEK, format: "pdf", layout: "schedule", location: "", employeeId: "ana" }],
  ] as const)("prints layout %s with employee %j", (layout, employeeId, expected) => {
    expect(exportPayload(WEEK, layout, "", employeeId)).toEqual(expected);
  });
});
