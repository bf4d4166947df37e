import { describe, expect, it } from "vitest";
import type { Employee } from "../../types";
import { filterEmployees, hoursFieldValue, minutesFromHoursField, roleFilterChoices } from "./employeeList";

const person = (name: string, changes: Partial<Employee> = {}): Employee => ({ id: name, name, active: true, ...changes });

// In load order: active first, then by name.
const staff = [
  person("ANN", { roles: ["Cook"] }),
  person("Bob", { role: "cook", roles: null }),
  person("Joanna", { roles: ["Server", "Cook"] }),
  person("Zed", { roles: [] }),
  person("Annika", { active: false, roles: ["Sommelier"] }),
];

describe("the employee list filters", () => {
  it.each([
    [{ search: "", status: "active", role: "" }, ["ANN", "Bob", "Joanna", "Zed"]],
    [{ search: "ann", status: "active", role: "" }, ["ANN", "Joanna"]],
    [{ search: "ANN", status: "all", role: "" }, ["ANN", "Joanna", "Annika"]],
    [{ search: "", status: "archived", role: "" }, ["Annika"]],
    [{ search: "", status: "all", role: "Cook" }, ["ANN", "Joanna"]],
    // the single `role` of an employee without a list counts; the match is exact
    [{ search: "", status: "all", role: "cook" }, ["Bob"]],
    [{ search: "o", status: "active", role: "Server" }, ["Joanna"]],
    [{ search: "x", status: "all", role: "" }, []],
  ] as const)("%o shows %o in load order", (filters, names) => {
    expect(filterEmployees(staff, filters).map((employee) => employee.name)).toEqual(names);
  });

  it("offers every role held, an archived employee's too, once each in code-unit order", () => {
    expect(roleFilterChoices(staff)).toEqual(["Cook", "Server", "Sommelier", "cook"]);
    expect(roleFilterChoices([person("A", { role: "" })])).toEqual([]);
  });
});

describe("weekly hours fields", () => {
  it.each([
    ["7.5", 450],
    ["0.25", 15],
    ["8", 480],
    ["168", 10080],
    ["0", 0],
    ["", null],
    ["  ", null],
  ])("%s hours are %s minutes", (text, minutes) => {
    expect(minutesFromHoursField(text)).toBe(minutes);
  });

  it("shows stored minutes as hours, and nothing for none", () => {
    expect([450, 480, 15, 0, null, undefined].map(hoursFieldValue)).toEqual(["7.5", "8", "0.25", "0", "", ""]);
  });
});
