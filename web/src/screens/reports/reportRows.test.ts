import { describe, expect, it } from "vitest";
import type { Employee } from "../../types";
import { reportRows, totalScheduledMinutes } from "./reportRows";

const person = (id: string, changes: Partial<Employee> = {}): Employee => ({ id, name: id, active: true, ...changes });

describe("report rows", () => {
  it("lists active employees and archived ones with hours, in load order", () => {
    const employees = [
      person("a"),
      person("b", { active: false }),
      person("c", { active: false }),
      person("d"),
    ];
    const rows = reportRows({ employees, totals: { b: 0, c: 15, x: 60 } });
    expect(rows.map((row) => [row.id, row.archived, row.scheduled])).toEqual([
      ["a", false, "0 h"],
      ["c", true, "0.25 h"],
      ["d", false, "0 h"],
    ]);
  });

  it.each([
    // scheduled, target, max → target, maximum, over maximum, difference
    [450, 480, null, "8 h", "—", false, "-0.50 h"],
    [450, 420, 420, "7 h", "7 h", true, "+0.50 h"],
    [480, 480, 480, "8 h", "8 h", false, "0 h"],
    [20, null, 0, "—", "0 h", true, "—"],
    [0, 90, null, "1.50 h", "—", false, "-1.50 h"],
  ])("%s minutes against target %s and maximum %s", (scheduled, target, max, targetText, maxText, over, difference) => {
    const [row] = reportRows({
      employees: [person("e", { targetMinutes: target, maxMinutes: max })],
      totals: { e: scheduled },
    });
    expect([row.target, row.maximum, row.overMaximum, row.difference]).toEqual([targetText, maxText, over, difference]);
  });

  it("writes the roles, or a dash without any", () => {
    const rows = reportRows({
      employees: [person("a", { roles: ["Cook", "Host"] }), person("b", { role: "Server" }), person("c", { roles: [] })],
      totals: {},
    });
    expect(rows.map((row) => row.roles)).toEqual(["Cook, Host", "Server", "—"]);
  });

  it("totals every employee's minutes, listed or not", () => {
    expect(totalScheduledMinutes({ a: 450, b: 30, gone: 60 })).toBe(540);
    expect(totalScheduledMinutes({})).toBe(0);
  });
});
