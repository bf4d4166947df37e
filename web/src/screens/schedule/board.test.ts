import { describe, expect, it } from "vitest";
import {
  NO_FILTERS,
  boardDropMoves,
  boardRoles,
  boardRows,
  cardNotes,
  cellContent,
  coverageTile,
  dayTotals,
  needLines,
  requirementsInView,
  shiftsInView,
  showsCardLocations,
  weekMetrics,
} from "./board";
import { employee, requirement, shift, template, WEEK } from "../../testing/scheduleWeek";

const rowNames = (rows: ReturnType<typeof boardRows>) => rows.map((row) => `${row.name} ${row.start}-${row.end}`);

describe("shift rows", () => {
  const templates = [
    template("t-late", "Late", "14:00", "22:00"),
    template("t-early", "Early", "06:00", "14:00"),
    template("t-other", "Elsewhere", "06:00", "14:00", { location: "Dock" }),
    template("t-night", "Night", "22:00", "06:00", { location: "Main" }),
  ];

  it("take the location's shift types, then the needs, then the shifts, each key once, by start, end and name", () => {
    const needs = [
      requirement("r1", "2024-06-11", "06:00", "14:00", { location: "Main" }), // the Early type's times
      requirement("r2", "2024-06-11", "09:00", "17:00", { location: "Main", shiftName: "Office" }),
      requirement("r3", "2024-06-12", "10:00", "12:00", { location: "Main" }), // no name, no type
    ];
    const shifts = [
      shift("s1", "e1", "2024-06-12T14:00", "2024-06-12T22:00", { location: "Main" }), // Late by its times
      shift("s2", "e1", "2024-06-13T08:00", "2024-06-13T12:00", { location: "Main" }), // nothing matches
    ];
    expect(rowNames(boardRows(templates, needs, shifts, "Main"))).toEqual([
      "Early 06:00-14:00",
      "Custom shift 08:00-12:00",
      "Office 09:00-17:00",
      "Custom shift 10:00-12:00",
      "Late 14:00-22:00",
      "Night 22:00-06:00",
    ]);
    // The type of another location neither makes a row nor names one.
    expect(rowNames(boardRows(templates, [], [], "Dock"))).toEqual([
      "Early 06:00-14:00",
      "Elsewhere 06:00-14:00",
      "Late 14:00-22:00",
    ]);
  });

  it("keep a named shift in its requirement's row, or its type's row, after its times changed", () => {
    const needs = [requirement("r1", "2024-06-11", "09:00", "17:00", { shiftName: "Office" })];
    const moved = [
      shift("s1", "e1", "2024-06-11T10:00", "2024-06-11T16:00", { shiftName: "Office" }), // same date as the need
      shift("s2", "e1", "2024-06-12T07:00", "2024-06-12T15:00", { shiftName: "Early" }), // the type's name
      shift("s3", "e2", "2024-06-12T07:00", "2024-06-12T15:00", { shiftName: "Office" }), // no need that date
    ];
    const rows = boardRows([template("t-early", "Early", "06:00", "14:00")], needs, moved, "");
    expect(rowNames(rows)).toEqual(["Early 06:00-14:00", "Office 07:00-15:00", "Office 09:00-17:00"]);
    const office = rows.find((row) => row.key === JSON.stringify(["Office", "09:00", "17:00"]))!;
    expect(cellContent(office, "2024-06-11", moved, needs, [], "").shifts.map((s) => s.id)).toEqual(["s1"]);
    // A row made from a need hands the need's times, break and role on, at the shown location.
    expect(office.definition).toEqual({
      id: "r1",
      name: "Office",
      start: "09:00",
      end: "17:00",
      breakMinutes: 30,
      role: "",
      location: "",
    });
  });
});

describe("what is in view", () => {
  const shifts = [
    shift("before", "e1", "2024-06-09T22:00", "2024-06-10T06:00"), // carried in
    shift("main", "e1", "2024-06-11T09:00", "2024-06-11T17:00", { location: "Main", role: "Cook" }),
    shift("cook", "e2", "2024-06-12T09:00", "2024-06-12T17:00", { role: "Cook" }),
    shift("host", "e2", "2024-06-13T09:00", "2024-06-13T17:00", { role: "Host" }),
    shift("next", "e1", "2024-06-17T00:00", "2024-06-17T08:00"), // the next week
    shift("ending", "e1", "2024-06-16T20:00", "2024-06-17T00:00"),
  ];
  const ids = (list: { id: string }[]) => list.map((item) => item.id);

  it.each([
    [NO_FILTERS, "Draft", ["before", "cook", "host", "ending"]],
    [{ ...NO_FILTERS, employeeId: "e2" }, "Draft", ["cook", "host"]],
    [{ ...NO_FILTERS, role: "Cook" }, "Draft", ["cook"]],
    [{ ...NO_FILTERS, status: "Draft" }, "Draft", ["before", "cook", "host", "ending"]],
    // the status is the location's week's: another one hides every card
    [{ ...NO_FILTERS, status: "Published" }, "Draft", []],
  ] as const)("shifts with filters %j and status %s", (filters, status, expected) => {
    expect(ids(shiftsInView(shifts, WEEK, "", filters, status))).toEqual(expected);
  });

  it("takes requirements of the week at exactly the location, filtered by role only", () => {
    const rows = [
      requirement("a", "2024-06-09", "09:00", "17:00"),
      requirement("b", "2024-06-10", "09:00", "17:00", { role: "Cook" }),
      requirement("c", "2024-06-16", "09:00", "17:00", { role: "Host" }),
      requirement("d", "2024-06-17", "09:00", "17:00"),
      requirement("e", "2024-06-12", "09:00", "17:00", { location: "main" }),
    ];
    expect(ids(requirementsInView(rows, WEEK, "", ""))).toEqual(["b", "c"]);
    expect(ids(requirementsInView(rows, WEEK, "", "Host"))).toEqual(["c"]);
    expect(ids(requirementsInView(rows, WEEK, "Main", ""))).toEqual([]);
  });

  it("lists the roles of shifts, needs and employees once, in code-unit order", () => {
    const data = {
      shifts: [shift("s", "e", "2024-06-11T09:00", "2024-06-11T17:00", { role: "cook" })],
      requirements: [requirement("r", WEEK, "09:00", "17:00", { role: "Bar" })],
      employees: [employee("e", "Ana", { roles: ["Host", "Bar"] }), employee("f", "Bo", { roles: null, role: "Zed" })],
      templates: [],
    };
    expect(boardRoles(data)).toEqual(["Bar", "Host", "Zed", "cook"]);
  });
});

describe("day totals and the week summary", () => {
  const overnight = shift("night", "e1", "2024-06-11T22:00", "2024-06-12T06:00"); // 450 minutes
  const carried = shift("carried", "e2", "2024-06-09T22:00", "2024-06-10T06:00", { weekMinutes: 360 });
  const midnight = shift("midnight", "e2", "2024-06-13T16:00", "2024-06-14T00:00"); // 450 minutes
  const noWeekMinutes = shift("bare", "e3", "2024-06-15T09:00", "2024-06-15T10:00", { weekMinutes: undefined, breakMinutes: 0 });
  const shifts = [carried, overnight, midnight, noWeekMinutes];

  it.each([
    ["2024-06-10", "1 shift", "6 h"], // the carry-in counts on the first day
    ["2024-06-11", "1 shift", "7.50 h"],
    ["2024-06-12", "1 shift", "0 h"], // the overnight shift touches it; its hours stay on its start date
    ["2024-06-13", "1 shift", "7.50 h"],
    ["2024-06-14", "0 shifts", "0 h"], // ending at midnight does not touch the date
    ["2024-06-15", "1 shift", "1 h"], // without weekMinutes: its net minutes
  ])("%s: %s, %s", (date, count, hours) => {
    expect(dayTotals(shifts, WEEK, date)).toEqual({ count, hours });
  });

  it("adds the days up to the week's hours and counts employees once", () => {
    expect(weekMetrics(shifts, [], "Changed")).toEqual({
      shifts: "4 shifts",
      hours: "22 hours",
      employees: "3 employees",
      coverage: { value: "No staffing needs", caption: "Add shift requirements" },
      status: "Changed",
    });
  });

  it.each([
    [[[0, 1]], "0% staffed", "0 / 1 required positions"],
    [[[1, 8]], "13% staffed", "1 / 8 required positions"], // 12.5 rounds up
    [[[1, 3]], "33% staffed", "1 / 3 required positions"],
    [[[2, 3]], "67% staffed", "2 / 3 required positions"],
    [[[5, 2], [0, 2]], "50% staffed", "2 / 4 required positions"], // overfilled counts as its headcount
    [[[3, 3]], "100% staffed", "3 / 3 required positions"],
  ])("coverage of [filled, headcount] %j", (rows, value, caption) => {
    const requirements = rows.map(([filled, headcount], index) =>
      requirement(`r${index}`, WEEK, "09:00", "17:00", { filled, headcount }),
    );
    expect(coverageTile(requirements)).toEqual({ value, caption });
  });

  it("describes an open need by its missing staff and its short roles", () => {
    const group = [
      requirement("a", WEEK, "09:00", "17:00", { role: "Cook", headcount: 2, filled: 1 }),
      requirement("b", WEEK, "09:00", "17:00", { role: "Host", headcount: 1, filled: 3 }),
      requirement("c", WEEK, "09:00", "17:00", { role: "", headcount: 2, filled: 0 }),
    ];
    expect(needLines(group)).toEqual({
      title: "3 employees needed",
      summary: "2 / 5 staff · 3 needed",
      roles: ["Cook: 1 / 2", "Any role: 0 / 2"],
    });
  });
});

describe("cards", () => {
  const active = employee("e1", "Ana");
  const archived = employee("e2", "Bo", { active: false });

  const day = shift("day", "e1", "2024-06-11T09:00", "2024-06-11T17:00");
  const night = shift("night", "e1", "2024-06-11T22:00", "2024-06-12T06:00");
  it.each([
    ["a day shift", day, "2024-06-11", active, []],
    ["a day shift with notes", { ...day, notes: "bring keys" }, "2024-06-11", active, ["Has notes"]],
    ["a night shift on its first date", night, "2024-06-11", active, ["↗ Ends next day"]],
    ["a night shift on its second date", night, "2024-06-12", active, ["↳ Continues from previous day"]],
    ["an employee not loaded", day, "2024-06-11", undefined, ["Archived employee"]],
    [
      "everything at once",
      { ...night, notes: "x" },
      "2024-06-12",
      archived,
      ["Archived employee", "↳ Continues from previous day", "Has notes"],
    ],
  ] as const)("notes of %s", (_case, card, date, who, expected) => {
    expect(cardNotes(card, date, who)).toEqual(expected);
  });

  it("names locations only when the week's shifts are at more than one", () => {
    const here = shift("a", "e1", "2024-06-11T09:00", "2024-06-11T17:00", { location: "Main" });
    expect(showsCardLocations([here, { ...here, id: "b" }])).toBe(false);
    expect(showsCardLocations([here, { ...here, id: "b", location: undefined }])).toBe(true);
  });

  const card = shift("s", "e1", "2024-06-11T22:00", "2024-06-12T06:00", { location: "Main" });
  it.each([
    ["another date", card, "2024-06-13", "Main", [active], false, true],
    ["its own date", card, "2024-06-11", "Main", [active], false, false],
    ["while busy", card, "2024-06-13", "Main", [active], true, false],
    ["another location", card, "2024-06-13", "Dock", [active], false, false],
    ["an archived employee", { ...card, employeeId: "e2" }, "2024-06-13", "Main", [archived], false, false],
    ["an employee not loaded", card, "2024-06-13", "Main", [], false, false],
    ["an unknown shift", undefined, "2024-06-13", "Main", [active], false, false],
  ] as const)("a drop of a card onto %s moves: %s", (_case, dropped, date, location, employees, busy, moves) => {
    expect(boardDropMoves(dropped, date, location, employees, busy)).toBe(moves);
  });
});
