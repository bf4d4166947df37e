import { describe, expect, it } from "vitest";
import type { StaffingRequirement } from "../types";
import { employeeRoles, groupRequirements, roleCatalog, roleColor, ROLE_COLORS, shiftNetMinutes, worksAtLocation } from "./records";

const row = (id: string, changes: Partial<StaffingRequirement> = {}): StaffingRequirement => ({
  id,
  date: "2024-06-10",
  start: "09:00",
  end: "17:00",
  breakMinutes: 30,
  role: "Cook",
  location: "Main",
  headcount: 1,
  ...changes,
});

describe("requirement groups", () => {
  it("groups the rows of one shift, in the order of first rows, rows in list order", () => {
    const rows = [
      row("a"),
      row("b", { date: "2024-06-11" }),
      row("c", { role: "Server", headcount: 3 }),
      // an absent shift name and fold read as empty and "earliest"
      row("d", { role: "Host", shiftName: "", startFold: "earliest", endFold: null }),
      row("e", { shiftName: "Lunch" }),
      row("f", { endFold: "latest" }),
      row("g", { location: "Annex" }),
      row("h", { breakMinutes: 0 }),
      row("i", { end: "18:00" }),
      row("j", { date: "2024-06-11", role: "Server" }),
    ];
    expect(groupRequirements(rows).map((group) => group.map((r) => r.id))).toEqual([
      ["a", "c", "d"],
      ["b", "j"],
      ["e"],
      ["f"],
      ["g"],
      ["h"],
      ["i"],
    ]);
  });
});

describe("employees and roles", () => {
  it.each([
    [{ start: 0, end: 8 * 3600, breakMinutes: 30 }, 450],
    [{ start: 0, end: 600, breakMinutes: 0 }, 10],
    [{ start: 0, end: 600, breakMinutes: 20 }, 0], // never below 0
  ])("shiftNetMinutes(%o) = %i", ({ start, end, breakMinutes }, expected) => {
    expect(shiftNetMinutes({ startUtc: start, endUtc: end, breakMinutes })).toBe(expected);
  });

  it.each([
    [{ role: "Cook", roles: ["Server", "Host"] }, ["Server", "Host"]],
    [{ role: "Cook", roles: [] }, []], // an empty list stays empty
    [{ role: "Cook", roles: null }, ["Cook"]],
    [{ role: "Cook" }, ["Cook"]],
    [{ role: "" }, []],
    [{}, []],
  ])("employeeRoles(%o) = %o", (employee, expected) => {
    expect(employeeRoles(employee)).toEqual(expected);
  });

  it("takes the roles catalogue when the answer has one, else the employees' roles in first appearance", () => {
    const employees = [
      { id: "1", name: "A", active: true, role: "Cook", roles: ["Cook", "Host"] },
      { id: "2", name: "B", active: false, role: "Server" },
      { id: "3", name: "C", active: true, role: "Host", roles: ["Host"] },
    ];
    const roles = [{ name: "Archived", active: false, address: "" }];
    expect(roleCatalog({ roles, employees })).toBe(roles);
    expect(roleCatalog({ roles: [], employees })).toEqual([]);
    expect(roleCatalog({ employees })).toEqual([
      { name: "Cook", active: true, address: "" },
      { name: "Host", active: true, address: "" },
      { name: "Server", active: true, address: "" },
    ]);
  });

  it.each([
    [undefined, "Main", true],
    [null, "Main", true],
    [[], "Main", true], // no locations means every location
    [["Main"], "Main", true],
    [["main street"], "Main Street", true],
    [["Annex"], "Main", false],
    [["Annex"], "", false],
  ])("worksAtLocation(%o, %s) = %s", (locations, location, expected) => {
    expect(worksAtLocation({ locations }, location)).toBe(expected);
  });

  it("colours roles by their place in the sorted list, the seventh taking the first colour again", () => {
    const sorted = ["A", "B", "C", "D", "E", "F", "G"];
    expect(sorted.map((role) => roleColor(role, sorted))).toEqual([...ROLE_COLORS, ROLE_COLORS[0]]);
    expect(roleColor("", sorted)).toBe("#237d80");
    expect(roleColor("Unlisted", sorted)).toBe("#237d80");
    expect(ROLE_COLORS).toEqual(["#237d80", "#b78532", "#397399", "#597c96", "#b56a4b", "#75824b"]);
  });
});
