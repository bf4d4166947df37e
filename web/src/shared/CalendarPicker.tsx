// A month of days to pick a date from with the pointer, opened from a button beside a date's text box.
// It is the page's own: the engine's calendar popup took the keyboard while it was open, so digits
// typed meanwhile went nowhere, and it stayed open after a day was picked. This one never takes the
// focus: the button hands it to the date's text box, digits typed there replace the date as usual
// and close the month, and a picked day closes it too. Typing stays the way in for the keyboard and
// for screen readers, so the button and the month are neither in the tab order nor read out.

import { createContext, useContext, useEffect, useRef, useState, type MouseEvent } from "react";
import { DEFAULT_ZONE, addDays, formatDayLabel, pad, todayInZone, weekdayIndex } from "./calendar";

const WEEKDAYS = ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"];
// The company's first day of the week (0 Monday to 6 Sunday), with which each row of the month begins.
export const WeekStartContext = createContext(0);
// The company's time zone, in which today's month is counted.
export const CompanyZoneContext = createContext(DEFAULT_ZONE);
// Its size, for placing it below the button, or above it where the window ends.
const POPUP_HEIGHT = 270;
const POPUP_WIDTH = 252;

// The month a date text lies in, or today's in the company's zone for a text that is no date.
function monthOf(date: string, zone: string): string {
  return (/^\d{4}-\d{2}-\d{2}$/.test(date) ? date : todayInZone(zone)).slice(0, 7);
}

function stepMonth(month: string, by: number): string {
  const index = Number(month.slice(0, 4)) * 12 + Number(month.slice(5, 7)) - 1 + by;
  return `${pad(Math.floor(index / 12), 4)}-${pad((index % 12) + 1)}`;
}

// The days of a month in rows from the week's first day, with blanks before the first.
function monthDays(month: string, weekStart: number): (string | null)[] {
  const first = `${month}-01`;
  const days: (string | null)[] = Array((weekdayIndex(first) - weekStart + 7) % 7).fill(null);
  for (let day = first; day.startsWith(month); day = addDays(day, 1)) days.push(day);
  return days;
}

// A press on the month keeps the focus where it is (in the date's text box).
const keepFocus = (event: MouseEvent) => event.preventDefault();

export function CalendarPicker({ value, onPick }: { value: string; onPick: (date: string) => void }) {
  const [open, setOpen] = useState<{ month: string; top: number; left: number } | null>(null);
  const root = useRef<HTMLSpanElement>(null);
  const weekStart = useContext(WeekStartContext);
  const zone = useContext(CompanyZoneContext);

  // Any key closes it (the keyboard has taken over; Escape closes only the month, not its dialog), as
  // do a press elsewhere and a scroll, which would leave it beside nothing.
  useEffect(() => {
    if (!open) return;
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
      }
      setOpen(null);
    };
    const press = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(null);
    };
    const scroll = () => setOpen(null);
    document.addEventListener("keydown", key, true);
    document.addEventListener("pointerdown", press, true);
    document.addEventListener("scroll", scroll, true);
    return () => {
      document.removeEventListener("keydown", key, true);
      document.removeEventListener("pointerdown", press, true);
      document.removeEventListener("scroll", scroll, true);
    };
  }, [open !== null]);

  const toggle = (event: MouseEvent<HTMLButtonElement>) => {
    event.currentTarget.closest(".typed-field-row")?.querySelector("input")?.focus();
    if (open) {
      setOpen(null);
      return;
    }
    const box = event.currentTarget.getBoundingClientRect();
    const below = box.bottom + 4 + POPUP_HEIGHT <= window.innerHeight;
    setOpen({
      month: monthOf(value, zone),
      top: below ? box.bottom + 4 : Math.max(4, box.top - 4 - POPUP_HEIGHT),
      left: Math.max(4, Math.min(box.right - POPUP_WIDTH, window.innerWidth - POPUP_WIDTH - 4)),
    });
  };

  const pick = (date: string) => {
    setOpen(null);
    onPick(date);
  };

  return (
    <span className="calendar-picker" aria-hidden="true" ref={root}>
      <button type="button" tabIndex={-1} title="Choose from the calendar" onMouseDown={keepFocus} onClick={toggle}>
        <svg viewBox="0 0 16 16" width="16" height="16">
          <rect x="1.5" y="3" width="13" height="11.5" rx="1.5" fill="none" stroke="currentColor" />
          <path d="M1.5 6.5h13M5 1.5v3M11 1.5v3" stroke="currentColor" />
        </svg>
      </button>
      {open && (
        <span className="calendar-month" style={{ top: open.top, left: open.left }} onMouseDown={keepFocus}>
          <span className="calendar-month-head">
            <button type="button" tabIndex={-1} title="Previous month" onClick={() => setOpen({ ...open, month: stepMonth(open.month, -1) })}>
              ‹
            </button>
            <strong>{formatDayLabel(`${open.month}-01`, { month: "long", year: "numeric" })}</strong>
            <button type="button" tabIndex={-1} title="Next month" onClick={() => setOpen({ ...open, month: stepMonth(open.month, 1) })}>
              ›
            </button>
          </span>
          <span className="calendar-month-days">
            {[...WEEKDAYS.slice(weekStart), ...WEEKDAYS.slice(0, weekStart)].map((day) => (
              <small key={day}>{day}</small>
            ))}
            {monthDays(open.month, weekStart).map((day, index) =>
              day === null ? (
                <span key={`blank-${index}`} />
              ) : (
                <button
                  key={day}
                  type="button"
                  tabIndex={-1}
                  title={day}
                  className={day === value ? "picked" : undefined}
                  onClick={() => pick(day)}
                >
                  {Number(day.slice(8))}
                </button>
              ),
            )}
          </span>
        </span>
      )}
    </span>
  );
}
