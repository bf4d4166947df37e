import { describe, expect, it } from "vitest";
import {
  currentLocation,
  dateInWeek,
  gridRows,
  locationList,
  locationStatus,
  movedShift,
  requirementShiftValue,
  storedShiftValue,
} from "./week";
import { employee, requirement, shift, template, WEEK } from "../../testing/scheduleWeek";

describe("locations of the week", () => {
  const catalogued = [
    { name: "Patio", active: false },
    { name: "Main", active: true },
  ];

  it.each([
    ["catalogued first, then the shifts' and needs' own, each once", catalogued, ["Dock", undefined], ["Main", "Yard"], ["Patio", "Main", "Dock", "", "Yard"]],
    ["nothing at all", [], [], [], []],
    ["only shifts without a location", [], [undefined], [], [""]],
  ])("%s", (_case, locations, shiftLocations, needLocations, expected) => {
    const data = {
      locations,
      shifts: shiftLocations.map((location, index) => shift(`s${index}`, "e", "2024-06-11T09:00", "2024-06-11T17:00", { location })),
      requirements: needLocations.map((location, index) => requirement(`r${index}`, WEEK, "09:00", "17:00", { location })),
    };
    expect(locationList(data)).toEqual(expected);
  });

  it.each([
    [null, "Main"], // the first active catalogued location
    ["Patio", "Patio"], // archived, still listed
    ["Gone", "Main"], // no longer in the week
  ])("chosen %s shows %s", (chosen, expected) => {
    expect(currentLocation(chosen, { locations: catalogued, shifts: [], requirements: [] })).toBe(expected);
  });

  it("falls back to the first listed name, then the empty name", () => {
    const onlyArchived = { locations: [{ name: "Patio", active: false }], shifts: [], requirements: [] };
    expect(currentLocation(null, onlyArchived)).toBe("Patio");
    expect(currentLocation(null, { locations: [], shifts: [], requirements: [] })).toBe("");
  });

  it.each([
    ["Main", "Published"],
    ["Dock", "Draft"], // no entry
    ["constructor", "Draft"], // a name that every object has a member of
  ])("status at %s is %s", (location, expected) => {
    expect(locationStatus({ locationStatuses: { Main: "Published" } }, location)).toBe(expected);
  });

  it.each([
    ["2024-06-12", "2024-06-12"],
    ["2024-06-16", "2024-06-16"],
    ["2024-06-17", WEEK],
    ["2024-06-09", WEEK],
  ])("a new requirement on today %s starts on %s", (today, expected) => {
    expect(dateInWeek(today, WEEK)).toBe(expected);
  });
});

describe("rows of the employee grid", () => {
  const employees = [
    employee("ana", "Ana Ortiz", { roles: ["Cook"] }),
    employee("bo", "Bo Li", { roles: ["Host"], locations: ["dock"] }),
    employee("cy", "Cy Park", { roles: ["Cook"], active: false }),
    employee("di", "Di Ruiz", { roles: ["Host"], active: false }),
  ];
  const shifts = [shift("s", "di", "2024-06-11T09:00", "2024-06-11T17:00", { location: "Main" })];
  const names = (search: string, role: string, location: string) =>
    gridRows({ employees, shifts }, location, { search, role }).map((row) => row.id);

  it.each([
    ["", "", "Main", ["ana", "di"]], // Bo works only at the dock; Cy is archived without a shift here
    ["", "", "Dock", ["ana", "bo"]], // work locations compare without case
    ["", "Host", "Main", ["di"]],
    ["OR", "", "Main", ["ana"]], // the name search ignores case
    ["zz", "", "Main", []],
  ])("search %j, role %j at %s", (search, role, location, expected) => {
    expect(names(search, role, location)).toEqual(expected);
  });
});

describe("values the shift editor opens with", () => {
  it("cuts a stored shift's times to minutes and finds the later of a repeated hour", () => {
    // 2024-11-03 01:30 in New York happens twice; 06:30 UTC is the second time.
    const stored = {
      ...shift("s", "e", "2024-11-03T01:30", "2024-11-03T05:00"),
      startLocal: "2024-11-03T01:30:00",
      startUtc: Date.parse("2024-11-03T06:30:00Z") / 1000,
      endUtc: Date.parse("2024-11-03T10:00:00Z") / 1000,
      location: undefined,
    };
    expect(storedShiftValue(stored)).toMatchObject({
      startLocal: "2024-11-03T01:30",
      endLocal: "2024-11-03T05:00",
      startFold: "latest",
      endFold: "earliest",
      location: "",
    });
  });

  it.each([
    ["a day need", requirement("r", WEEK, "09:00", "17:00"), "", "2024-06-10T17:00", ""],
    ["a night need", requirement("r", WEEK, "22:00", "06:00"), "", "2024-06-11T06:00", "Night"],
    ["a need ending at midnight", requirement("r", WEEK, "16:00", "00:00"), "", "2024-06-11T00:00", ""],
    ["a named need", requirement("r", WEEK, "22:00", "06:00", { shiftName: "Late" }), "", "2024-06-11T06:00", "Late"],
  ])("for one role of %s", (_case, need, _unused, endLocal, shiftName) => {
    const templates = [
      template("x", "Dock night", "22:00", "06:00", { location: "Dock" }),
      template("n", "Night", "22:00", "06:00"),
    ];
    expect(requirementShiftValue({ ...need, startFold: "latest", endFold: null }, "Cook", templates, "Main")).toEqual({
      employeeId: "",
      startLocal: `${WEEK}T${need.start}`,
      endLocal,
      shiftName,
      role: "Cook",
      location: "Main",
      breakMinutes: 30,
      notes: "",
      startFold: "latest",
      endFold: "earliest",
    });
  });

  it("moves an overnight shift by whole days and hands a new employee over", () => {
    const night = shift("s", "e", "2024-06-11T22:00", "2024-06-12T06:00", { notes: "n", role: "Cook", shiftName: "Night" });
    expect(movedShift(night, "2024-06-14", "f")).toEqual({
      id: "s",
      employeeId: "f",
      startLocal: "2024-06-14T22:00",
      endLocal: "2024-06-15T06:00",
      breakMinutes: 30,
      role: "Cook",
      notes: "n",
      shiftName: "Night",
      location: "",
    });
  });
});
