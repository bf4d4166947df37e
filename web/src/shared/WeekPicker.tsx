// Steps the shown week back and forth; shared by the Schedule and Reports screens.

import { addDays, formatDayLabel } from "./calendar";

export function WeekPicker({ week, onChange }: { week: string; onChange: (week: string) => void }) {
  return (
    <div className="week-picker">
      <button type="button" aria-label="Previous week" onClick={() => onChange(addDays(week, -7))}>
        ‹
      </button>
      <strong>
        {formatDayLabel(week)} – {formatDayLabel(addDays(week, 6), { month: "short", day: "numeric", year: "numeric" })}
      </strong>
      <button type="button" aria-label="Next week" onClick={() => onChange(addDays(week, 7))}>
        ›
      </button>
    </div>
  );
}
