// Dates, clock times and hours as the page shows them. A date text is "%Y-%m-%d", a local date-time
// text "%Y-%m-%dT%H:%M" in the workplace zone; both compare correctly as plain text. Arithmetic on a
// date always works on 12:00 UTC of that date, so the device's own zone and its daylight-saving
// changes can never move a date.

import type { Fold, Shift } from "../types";

export const DEFAULT_ZONE = "America/Los_Angeles";
const DAY_MS = 86_400_000;

function noonUtc(date: string): number {
  return Date.parse(`${date.slice(0, 10)}T12:00:00Z`);
}

export function pad(value: number, width = 2): string {
  return String(value).padStart(width, "0");
}

function dateText(instantMs: number): string {
  const moment = new Date(instantMs);
  return `${pad(moment.getUTCFullYear(), 4)}-${pad(moment.getUTCMonth() + 1)}-${pad(moment.getUTCDate())}`;
}

export function addDays(date: string, days: number): string {
  return dateText(noonUtc(date) + days * DAY_MS);
}

// 0 = Monday … 6 = Sunday, the numbering of the company's week start.
export function weekdayIndex(date: string): number {
  return (new Date(noonUtc(date)).getUTCDay() + 6) % 7;
}

// The nearest date on or before `date` that falls on the configured first weekday.
export function weekStartOf(date: string, weekStart: number): string {
  return addDays(date, -((weekdayIndex(date) - weekStart + 7) % 7));
}

function zoneParts(formatter: Intl.DateTimeFormat, instant: Date): Record<string, string> {
  const parts: Record<string, string> = {};
  for (const part of formatter.formatToParts(instant)) parts[part.type] = part.value;
  return parts;
}

// Formatters are kept by zone and options: building one costs far more than formatting with it,
// and the week board formats dozens of labels on each render.
const formatters = new Map<string, Intl.DateTimeFormat>();

function zoneFormatter(zone: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = JSON.stringify([zone, options]);
  let formatter = formatters.get(key);
  if (formatter === undefined) {
    try {
      formatter = new Intl.DateTimeFormat("en-US", { ...options, timeZone: zone });
    } catch {
      // A zone the web view does not know (the native side's list can be newer than the browser's):
      // the default zone keeps the page usable rather than failing to render.
      formatter = new Intl.DateTimeFormat("en-US", { ...options, timeZone: DEFAULT_ZONE });
    }
    formatters.set(key, formatter);
  }
  return formatter;
}

export function todayInZone(zone: string = DEFAULT_ZONE, now: Date = new Date()): string {
  const parts = zoneParts(zoneFormatter(zone, { year: "numeric", month: "2-digit", day: "2-digit" }), now);
  return `${parts.year}-${parts.month}-${parts.day}`;
}

export function formatDayLabel(
  date: string,
  options: Intl.DateTimeFormatOptions = { month: "short", day: "numeric" },
): string {
  return zoneFormatter("UTC", options).format(new Date(noonUtc(date)));
}

// Hour and minute of a local date-time text, "07:05" for the 24-hour clock, "7:05 AM" otherwise.
export function formatClock(local: string, timeFormat: string): string {
  const hour = Number(local.slice(11, 13));
  const minute = local.slice(14, 16);
  if (timeFormat === "24h") return `${pad(hour)}:${minute}`;
  return `${hour % 12 === 0 ? 12 : hour % 12}:${minute} ${hour < 12 ? "AM" : "PM"}`;
}

// Minutes as hours with two decimals, whole hours without them: 480 → "8", 450 → "7.50".
export function hoursText(minutes: number): string {
  const text = (minutes / 60).toFixed(2);
  return text.endsWith(".00") ? text.slice(0, -3) : text;
}

// The shifts that touch the date; an overnight shift belongs to every date it touches.
export function shiftsOnDate<T extends Pick<Shift, "startLocal" | "endLocal" | "startUtc">>(
  shifts: readonly T[],
  date: string,
): T[] {
  const dayStart = `${date}T00:00`;
  const nextDayStart = `${addDays(date, 1)}T00:00`;
  return shifts
    .filter((shift) => shift.startLocal < nextDayStart && shift.endLocal > dayStart)
    .sort((a, b) => a.startUtc - b.startUtc);
}

// Moves a shift to start on `date` with the same times of day and the same span of days.
export function moveTimesToDate(
  startLocal: string,
  endLocal: string,
  date: string,
): { startLocal: string; endLocal: string } {
  const days = Math.round((noonUtc(date) - noonUtc(startLocal)) / DAY_MS);
  return {
    startLocal: `${date}${startLocal.slice(10)}`,
    endLocal: `${addDays(endLocal, days)}${endLocal.slice(10)}`,
  };
}

const REPEAT_PROBES_MINUTES = [30, 60, 90, 120, 180];

// Which occurrence of a repeated local time an instant is: when the wall clock already showed the
// same minute up to three hours earlier, this is the later one.
export function foldOfInstant(instantSeconds: number, zone: string): Fold {
  const formatter = zoneFormatter(zone, {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  });
  const at = (seconds: number) => formatter.format(new Date(seconds * 1000));
  const shown = at(instantSeconds);
  return REPEAT_PROBES_MINUTES.some((minutes) => at(instantSeconds - minutes * 60) === shown) ? "latest" : "earliest";
}
