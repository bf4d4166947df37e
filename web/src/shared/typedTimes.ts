// What a manager types into a time, date or month field, read into the page's own forms: "HH:MM",
// "YYYY-MM-DD", "YYYY-MM". A text that cannot be read as exactly one value gives null, so the field
// can say so instead of storing a guess.

import { formatClock, pad } from "./calendar";

export type TimeFormat = "12h" | "24h";

// A clock time: "930", "0930", "9:30", "09:30", "9.30", "9" (the full hour), each with an optional
// "am"/"pm" ("9:30 pm", "930p", "9:30 p.m."). Without am/pm the hour is read on the 24-hour clock,
// whatever the workspace shows, so "21:15" and "9:30" mean what they say in either.
export function parseTime(text: string): string | null {
  const match = /^(\d{1,4}|\d{1,2}[:.]\d{2})\s*(?:([ap])\.?\s*m?\.?)?$/.exec(text.trim().toLowerCase());
  if (!match) return null;
  const [, clock, meridiem] = match;
  const digits = clock.replace(/[:.]/, "");
  const separated = clock.length !== digits.length;
  // Without a separator one or two digits are the hour, three or four the hour and the minutes.
  const hourDigits = separated ? clock.search(/[:.]/) : digits.length <= 2 ? digits.length : digits.length - 2;
  let hour = Number(digits.slice(0, hourDigits));
  const minute = hourDigits === digits.length ? 0 : Number(digits.slice(hourDigits));
  if (minute > 59) return null;
  if (meridiem) {
    if (hour < 1 || hour > 12) return null;
    hour = (hour % 12) + (meridiem === "p" ? 12 : 0);
  } else if (hour > 23) {
    return null;
  }
  return `${pad(hour)}:${pad(minute)}`;
}

// A time typed to its end: four digits, the minutes after a separator, or an "am"/"pm". "1", "13"
// and "130" read as times too, but are the way to "1300": they are held back until the field is left.
export function wholeTime(text: string): boolean {
  const typed = text.trim().toLowerCase();
  return /^(\d{4}|\d{1,2}[:.]\d{2})$/.test(typed) || /^(\d{1,4}|\d{1,2}[:.]\d{2})\s*[ap]/.test(typed);
}

// A stored "HH:MM" as the workspace shows times: "09:30", or "9:30 AM" on the 12-hour clock. The
// format is taken as the settings hold it, like formatClock's.
export function formatTime(value: string, timeFormat: string): string {
  if (!/^\d{2}:\d{2}$/.test(value)) return value;
  return formatClock(`0000-00-00T${value}`, timeFormat);
}

function validDate(year: number, month: number, day: number): string | null {
  // Four-digit years only: a shorter one is a date still being typed (the year 0015), not a date.
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return null;
  // Years from 1000 on: Date.UTC reads them as they stand (only 0–99 would be moved to the 1900s).
  const lastDay = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (day > lastDay) return null;
  return `${year}-${pad(month)}-${pad(day)}`;
}

// A calendar date: year first ("2026-12-15", "2026/12/5", "20261215") or, as the page's dates read
// in English, month first ("12/15/2026", "12152026"). Eight digits that make a date both ways are
// refused rather than read one way silently.
export function parseDate(text: string): string | null {
  const trimmed = text.trim();
  let match = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(trimmed);
  if (match) return validDate(Number(match[1]), Number(match[2]), Number(match[3]));
  match = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})$/.exec(trimmed);
  if (match) return validDate(Number(match[3]), Number(match[1]), Number(match[2]));
  if (!/^\d{8}$/.test(trimmed)) return null;
  const yearFirst = validDate(Number(trimmed.slice(0, 4)), Number(trimmed.slice(4, 6)), Number(trimmed.slice(6)));
  const monthFirst = validDate(Number(trimmed.slice(4)), Number(trimmed.slice(0, 2)), Number(trimmed.slice(2, 4)));
  if (yearFirst && monthFirst && yearFirst !== monthFirst) return null;
  return yearFirst ?? monthFirst;
}

// A date typed to its end: eight digits, a two-digit day after the year and month, or the year after
// the month and day. "2026-12-1" reads as a date on the way to "2026-12-15".
export function wholeDate(text: string): boolean {
  const typed = text.trim();
  return /^(\d{8}|\d{4}[-/.]\d{1,2}[-/.]\d{2}|\d{1,2}[-/.]\d{1,2}[-/.]\d{4})$/.test(typed);
}

// A month: "2026-12", "2026/12", "202612", "12/2026", "12-2026".
export function parseMonth(text: string): string | null {
  const trimmed = text.trim();
  let match = /^(\d{4})(?:[-/.](\d{1,2})|(\d{2}))$/.exec(trimmed);
  if (match) return validDate(Number(match[1]), Number(match[2] ?? match[3]), 1)?.slice(0, 7) ?? null;
  match = /^(\d{1,2})[-/.](\d{4})$/.exec(trimmed);
  if (match) return validDate(Number(match[2]), Number(match[1]), 1)?.slice(0, 7) ?? null;
  return null;
}

// A whole local date-time as the page writes it ("2026-12-15T09:30", or with a space for the "T"),
// typed or pasted into either part of a date-and-time field.
export function parseDateTime(text: string): string | null {
  const match = /^(\S+)(?:T|\s+)(.+)$/.exec(text.trim());
  if (!match) return null;
  const date = parseDate(match[1]);
  const time = parseTime(match[2]);
  return date && time ? `${date}T${time}` : null;
}
