import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  addDays,
  foldOfInstant,
  formatClock,
  formatDayLabel,
  hoursText,
  moveTimesToDate,
  shiftsOnDate,
  todayInZone,
  weekStartOf,
} from "./calendar";

// The device's own zone must never move a date: run the date arithmetic in a zone with daylight
// saving (Node applies a change of TZ at once).
declare const process: { env: Record<string, string | undefined> };
const deviceZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "America/New_York";
  expect(new Date(2024, 2, 10, 12).getTimezoneOffset()).toBe(240);
});
afterAll(() => {
  if (deviceZone === undefined) delete process.env.TZ;
  else process.env.TZ = deviceZone;
});

describe("date arithmetic", () => {
  it.each([
    ["2024-06-10", 1, "2024-06-11"],
    ["2024-06-10", -1, "2024-06-09"],
    ["2024-06-30", 1, "2024-07-01"],
    ["2024-02-28", 1, "2024-02-29"],
    ["2024-12-31", 1, "2025-01-01"],
    ["2024-01-01", -7, "2023-12-25"],
    // the device's daylight-saving changes (New York: 10 March and 3 November 2024)
    ["2024-03-09", 1, "2024-03-10"],
    ["2024-03-10", 1, "2024-03-11"],
    ["2024-11-04", -1, "2024-11-03"],
    ["2024-11-03", -1, "2024-11-02"],
    ["2024-03-04", 7, "2024-03-11"],
  ])("addDays(%s, %i) = %s", (date, days, expected) => {
    expect(addDays(date, days)).toBe(expected);
  });

  it.each([
    ["2024-06-16", 0, "2024-06-10"], // Sunday, weeks from Monday
    ["2024-06-10", 0, "2024-06-10"], // already the first day
    ["2024-06-10", 6, "2024-06-09"], // Monday, weeks from Sunday
    ["2024-06-16", 6, "2024-06-16"],
    ["2024-06-13", 2, "2024-06-12"], // Thursday, weeks from Wednesday
    ["2024-06-11", 2, "2024-06-05"], // Tuesday, weeks from Wednesday
    ["2024-01-01", 6, "2023-12-31"], // across the year
    ["2024-03-12", 6, "2024-03-10"], // across the device's daylight-saving change
  ])("weekStartOf(%s, %i) = %s", (date, weekStart, expected) => {
    expect(weekStartOf(date, weekStart)).toBe(expected);
  });

  it.each([
    // 05:30 UTC on 17 June is still the 16th in Los Angeles, already the 17th in Tokyo
    ["2024-06-17T05:30:00Z", "America/Los_Angeles", "2024-06-16"],
    ["2024-06-17T05:30:00Z", "Asia/Tokyo", "2024-06-17"],
    ["2024-12-31T23:30:00Z", "Pacific/Auckland", "2025-01-01"],
    ["2024-06-17T05:30:00Z", "Not/A_Zone", "2024-06-16"], // unknown to the web view: the default zone
  ])("todayInZone at %s in %s is %s", (instant, zone, expected) => {
    expect(todayInZone(zone, new Date(instant))).toBe(expected);
  });

  it("counts today in Los Angeles by default", () => {
    expect(todayInZone(undefined, new Date("2024-06-17T05:30:00Z"))).toBe("2024-06-16");
  });
});

describe("labels, clock times and hours", () => {
  it.each([
    ["2024-06-10", undefined, "Jun 10"],
    ["2024-06-10", { weekday: "short" } as const, "Mon"],
    ["2024-06-16", { month: "short", day: "numeric", year: "numeric" } as const, "Jun 16, 2024"],
    ["2024-11-03", undefined, "Nov 3"],
  ])("formatDayLabel(%s, %o) = %s", (date, options, expected) => {
    expect(formatDayLabel(date, options)).toBe(expected);
  });

  it.each([
    ["2024-06-10T00:05", "12h", "12:05 AM"],
    ["2024-06-10T00:05", "24h", "00:05"],
    ["2024-06-10T00:30", "12h", "12:30 AM"],
    ["2024-06-10T07:05", "12h", "7:05 AM"],
    ["2024-06-10T07:05", "24h", "07:05"],
    ["2024-06-10T12:00", "12h", "12:00 PM"],
    ["2024-06-10T12:00", "24h", "12:00"],
    ["2024-06-10T23:59", "12h", "11:59 PM"],
    ["2024-06-10T13:45", "anything else", "1:45 PM"],
  ])("formatClock(%s, %s) = %s", (local, format, expected) => {
    expect(formatClock(local, format)).toBe(expected);
  });

  it.each([
    [0, "0"],
    [480, "8"],
    [450, "7.50"],
    [30, "0.50"],
    [20, "0.33"],
    [-90, "-1.50"],
    [2400, "40"],
  ])("hoursText(%i) = %s", (minutes, expected) => {
    expect(hoursText(minutes)).toBe(expected);
  });
});

describe("shifts by date", () => {
  const overnight = { id: "night", startLocal: "2024-06-10T22:00", endLocal: "2024-06-11T06:00", startUtc: 300 };
  const toMidnight = { id: "late", startLocal: "2024-06-10T16:00", endLocal: "2024-06-11T00:00", startUtc: 200 };
  const early = { id: "early", startLocal: "2024-06-10T06:00", endLocal: "2024-06-10T10:00", startUtc: 100 };
  const sameStart = { id: "same", startLocal: "2024-06-10T06:00", endLocal: "2024-06-10T09:00", startUtc: 100 };
  const shifts = [overnight, toMidnight, early, sameStart];

  it.each([
    ["2024-06-09", []],
    // ordered by start instant, ties in list order
    ["2024-06-10", ["early", "same", "late", "night"]],
    // an overnight shift shows on both dates; one that ends at midnight only on its own date
    ["2024-06-11", ["night"]],
    ["2024-06-12", []],
  ])("on %s: %o", (date, expected) => {
    expect(shiftsOnDate(shifts, date).map((shift) => shift.id)).toEqual(expected);
  });

  it.each([
    // keeps the times of day and the span of days
    ["2024-06-10T22:00", "2024-06-11T06:00", "2024-06-13", "2024-06-13T22:00", "2024-06-14T06:00"],
    ["2024-06-10T09:00", "2024-06-10T17:00", "2024-06-08", "2024-06-08T09:00", "2024-06-08T17:00"],
    ["2024-06-29T20:00", "2024-07-01T08:00", "2024-07-30", "2024-07-30T20:00", "2024-08-01T08:00"],
    ["2024-03-09T22:00", "2024-03-10T06:00", "2024-11-02", "2024-11-02T22:00", "2024-11-03T06:00"],
  ])("moveTimesToDate(%s, %s, %s)", (startLocal, endLocal, date, newStart, newEnd) => {
    expect(moveTimesToDate(startLocal, endLocal, date)).toEqual({ startLocal: newStart, endLocal: newEnd });
  });
});

describe("folds of repeated local times", () => {
  const at = (text: string) => Date.parse(text) / 1000;
  it.each([
    // New York falls back at 06:00 UTC on 3 November 2024: 01:00-01:59 local happens twice
    ["2024-11-03T05:30:00Z", "America/New_York", "earliest"],
    ["2024-11-03T06:30:00Z", "America/New_York", "latest"],
    ["2024-11-03T06:00:00Z", "America/New_York", "latest"],
    ["2024-11-03T07:00:00Z", "America/New_York", "earliest"], // 02:00 occurs once
    ["2024-06-10T12:00:00Z", "America/New_York", "earliest"],
    // Lord Howe turns its clocks back by half an hour
    ["2024-04-06T15:15:00Z", "Australia/Lord_Howe", "latest"],
    ["2024-04-06T14:45:00Z", "Australia/Lord_Howe", "earliest"],
    ["2024-11-03T06:30:00Z", "UTC", "earliest"],
  ])("foldOfInstant(%s, %s) = %s", (instant, zone, expected) => {
    expect(foldOfInstant(at(instant), zone)).toBe(expected);
  });
});
