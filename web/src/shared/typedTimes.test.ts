import { describe, expect, it } from "vitest";
import { formatTime, parseDate, parseDateTime, parseMonth, parseTime, wholeDate, wholeTime } from "./typedTimes";

describe("parseTime", () => {
  it.each([
    // the forms a manager types, with and without separators
    ["930", "09:30"],
    ["0930", "09:30"],
    ["9:30", "09:30"],
    ["09:30", "09:30"],
    ["21:15", "21:15"],
    ["2115", "21:15"],
    ["9.30", "09:30"],
    ["9", "09:00"],
    ["17", "17:00"],
    ["0", "00:00"],
    ["000", "00:00"],
    ["23:59", "23:59"],
    ["  7:05 ", "07:05"],
    // the 12-hour clock
    ["9:30 pm", "21:30"],
    ["9:30 PM", "21:30"],
    ["9:30pm", "21:30"],
    ["930p", "21:30"],
    ["9:30 p.m.", "21:30"],
    ["9 am", "09:00"],
    ["12:00 AM", "00:00"],
    ["12:05 am", "00:05"],
    ["12:00 PM", "12:00"],
    ["12:30 pm", "12:30"],
    ["1159pm", "23:59"],
  ])("reads %j as %s", (text, time) => {
    expect(parseTime(text)).toBe(time);
  });

  it.each([
    [""],
    ["24:00"],
    ["2400"],
    ["960"],
    ["9:60"],
    ["9:3"],
    ["12345"],
    ["9:30:00"],
    ["13:00 pm"],
    ["0:30 am"],
    ["0 pm"],
    ["9:30 xm"],
    ["nine"],
    ["-930"],
    ["9:"],
  ])("refuses %j", (text) => {
    expect(parseTime(text)).toBeNull();
  });
});

describe("formatTime", () => {
  it.each([
    ["09:30", "24h", "09:30"],
    ["09:30", "12h", "9:30 AM"],
    ["00:05", "12h", "12:05 AM"],
    ["12:00", "12h", "12:00 PM"],
    ["21:15", "12h", "9:15 PM"],
    ["", "12h", ""],
  ] as const)("shows %s on the %s clock as %j", (value, timeFormat, shown) => {
    expect(formatTime(value, timeFormat)).toBe(shown);
  });

  it.each(["00:00", "00:30", "09:30", "11:59", "12:00", "12:59", "13:00", "23:59"])(
    "reads back %s as the 12-hour clock shows it",
    (value) => {
      expect(parseTime(formatTime(value, "12h"))).toBe(value);
    },
  );
});

describe("parseDate", () => {
  it.each([
    ["2026-12-15", "2026-12-15"],
    ["2026/12/15", "2026-12-15"],
    ["2026.12.15", "2026-12-15"],
    ["2026-1-5", "2026-01-05"],
    ["20261215", "2026-12-15"],
    ["12/15/2026", "2026-12-15"],
    ["1/5/2026", "2026-01-05"],
    ["12152026", "2026-12-15"],
    ["01052026", "2026-01-05"],
    [" 2024-02-29 ", "2024-02-29"],
    ["2000-02-29", "2000-02-29"],
    ["2026-12-31", "2026-12-31"],
  ])("reads %j as %s", (text, date) => {
    expect(parseDate(text)).toBe(date);
  });

  it.each([
    [""],
    ["2026-13-01"],
    ["2026-00-10"],
    ["2026-12-32"],
    ["2026-04-31"],
    ["2025-02-29"],
    ["1900-02-29"],
    ["0015-12-15"],
    ["15-12-15"],
    ["12/15/26"],
    ["2026121"],
    ["202612150"],
    ["2026-12-15T09:30"],
    ["Dec 15 2026"],
    // eight digits that are a date read year first and another read month first
    ["10111012"],
  ])("refuses %j", (text) => {
    expect(parseDate(text)).toBeNull();
  });
});

describe("parseMonth", () => {
  it.each([
    ["2026-12", "2026-12"],
    ["2026/2", "2026-02"],
    ["202612", "2026-12"],
    ["12/2026", "2026-12"],
    ["2-2026", "2026-02"],
  ])("reads %j as %s", (text, month) => {
    expect(parseMonth(text)).toBe(month);
  });

  it.each([[""], ["2026-13"], ["20261"], ["2026-12-15"], ["0015-12"], ["12/26"]])("refuses %j", (text) => {
    expect(parseMonth(text)).toBeNull();
  });
});

describe("parseDateTime", () => {
  it.each([
    ["2026-12-15T09:30", "2026-12-15T09:30"],
    ["2026-12-15 09:30", "2026-12-15T09:30"],
    ["2026-12-15 930", "2026-12-15T09:30"],
    ["12/15/2026 9:30 pm", "2026-12-15T21:30"],
  ])("reads %j as %s", (text, local) => {
    expect(parseDateTime(text)).toBe(local);
  });

  it.each([["2026-12-15"], ["09:30"], ["2026-12-15T24:00"], ["2026-02-30T09:30"], ["2026-12-15T"]])(
    "refuses %j",
    (text) => {
      expect(parseDateTime(text)).toBeNull();
    },
  );
});

// Texts on the way to a longer one are not whole, though they read as a value.
describe("wholeTime and wholeDate", () => {
  it.each([
    ["1", false],
    ["13", false],
    ["130", false],
    ["1300", true],
    ["9:3", false],
    ["9:30", true],
    ["9.30", true],
    ["930p", true],
    ["9 pm", true],
  ])("time %j is whole: %s", (text, whole) => expect(wholeTime(text)).toBe(whole));

  it.each([
    ["2026-12-1", false],
    ["2026-12-15", true],
    ["2026/12/05", true],
    ["12/15/202", false],
    ["12/15/2026", true],
    ["1215202", false],
    ["12152026", true],
  ])("date %j is whole: %s", (text, whole) => expect(wholeDate(text)).toBe(whole));
});
