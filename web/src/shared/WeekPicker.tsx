// Steps the shown week back and forth; shared by the Schedule and Reports screens.

import { useLayoutEffect, useRef } from "react";
import { addDays, formatDayLabel } from "./calendar";
import { markPointerOver } from "./pointerOver";

export function WeekPicker({ week, onChange }: { week: string; onChange: (week: string) => void }) {
  const previous = useRef<HTMLButtonElement>(null);
  const next = useRef<HTMLButtonElement>(null);
  // A week change remounts the screen with this picker in it, its button back under the pointer.
  useLayoutEffect(() => markPointerOver([previous.current, next.current]), []);
  return (
    <div className="week-picker">
      {/* Drawn anew with the new week: the focus keys lead the focus back to the button pressed. */}
      <button
        ref={previous}
        type="button"
        aria-label="Previous week"
        data-focus-key="previous-week"
        onClick={() => onChange(addDays(week, -7))}
      >
        ‹
      </button>
      <strong>
        {formatDayLabel(week)} – {formatDayLabel(addDays(week, 6), { month: "short", day: "numeric", year: "numeric" })}
      </strong>
      <button ref={next} type="button" aria-label="Next week" data-focus-key="next-week" onClick={() => onChange(addDays(week, 7))}>
        ›
      </button>
    </div>
  );
}
