// The page's time, date, month and date-and-time fields. Each hands on the page's own form ("HH:MM",
// "YYYY-MM-DD", "YYYY-MM", "YYYY-MM-DDTHH:MM") and shows times as the workspace's settings say.

import { createContext, useContext } from "react";
import { CalendarPicker } from "./CalendarPicker";
import { TypedField, type TypedFieldProps, type TypedFieldRules } from "./TypedField";
import {
  formatTime,
  parseDate,
  parseDateTime,
  parseMonth,
  parseTime,
  wholeDate,
  wholeTime,
  type TimeFormat,
} from "./typedTimes";

// The workspace's clock, from its settings; the frame provides it.
export const TimeFormatContext = createContext<TimeFormat>("24h");

const asIs = (value: string) => value;

function timeRules(timeFormat: TimeFormat): TypedFieldRules {
  const twelve = timeFormat === "12h";
  return {
    parse: parseTime,
    whole: wholeTime,
    format: (value) => formatTime(value, timeFormat),
    unreadable: twelve ? "Enter a time such as 9:30 AM, 21:15 or 930." : "Enter a time such as 09:30 or 930.",
    placeholder: twelve ? "h:mm AM" : "hh:mm",
  };
}

const DATE_RULES: TypedFieldRules = {
  parse: parseDate,
  whole: wholeDate,
  format: asIs,
  unreadable: "Enter a date such as 2026-12-15 or 12/15/2026.",
  placeholder: "yyyy-mm-dd",
};

export function TimeField(props: TypedFieldProps) {
  return <TypedField {...props} className="time-field" {...timeRules(useContext(TimeFormatContext))} />;
}

// `min` and `max` (date texts) bound the dates taken, as the engine's own date input's limits did.
export function DateField({ min, max, ...props }: TypedFieldProps & { min?: string; max?: string }) {
  const check = (date: string) =>
    (min !== undefined && date < min) || (max !== undefined && date > max)
      ? `Choose a date from ${min ?? "any day"} to ${max ?? "any day"}.`
      : "";
  return (
    <TypedField
      {...props}
      className="date-field"
      {...DATE_RULES}
      check={check}
      beside={(picked) => <CalendarPicker value={props.value} onPick={picked} />}
    />
  );
}

export function MonthField(props: TypedFieldProps) {
  return (
    <TypedField
      {...props}
      className="month-field"
      parse={parseMonth}
      format={asIs}
      unreadable="Enter a month such as 2026-12 or 12/2026."
      placeholder="yyyy-mm"
    />
  );
}

// A local date-time as a date field and a time field side by side, grouped under the field's name.
// Either part also takes a whole date-time typed or pasted in the page's form ("2026-12-15T09:30").
export function DateTimeField({
  value,
  onChange,
  required,
  label,
  dateLabel,
  timeLabel,
}: Pick<TypedFieldProps, "value" | "onChange" | "required"> & { label: string; dateLabel: string; timeLabel: string }) {
  const time = timeRules(useContext(TimeFormatContext));
  const date = value.slice(0, 10);
  const clock = value.slice(11, 16);
  const orWhole = (part: (text: string) => string | null) => (text: string) => parseDateTime(text) ?? part(text);
  const wholeOr = (part: (text: string) => boolean) => (text: string) => parseDateTime(text) !== null || part(text);
  // An emptied part is left to the form's required check; the other part keeps its value.
  const join = (nextDate: string, nextClock: string) => {
    if (nextDate !== "" && nextClock !== "") onChange(`${nextDate}T${nextClock}`);
  };
  return (
    <span className="date-time-field" role="group" aria-label={label}>
      <TypedField
        value={date}
        onChange={(next) => (next.includes("T") ? onChange(next) : join(next, clock || "00:00"))}
        required={required}
        aria-label={dateLabel}
        className="date-field"
        {...DATE_RULES}
        parse={orWhole(parseDate)}
        whole={wholeOr(wholeDate)}
        beside={(picked) => <CalendarPicker value={date} onPick={picked} />}
      />
      <TypedField
        value={clock}
        onChange={(next) => (next.includes("T") ? onChange(next) : join(date, next))}
        required={required}
        aria-label={timeLabel}
        className="time-field"
        {...time}
        parse={orWhole(parseTime)}
        whole={wholeOr(wholeTime)}
      />
    </span>
  );
}

// Unpaid breaks in whole minutes. A shift (and a shift type) may carry up to a whole day of break;
// a staffing requirement's interval is shorter than a day, so its break stops one minute short.
export const MAX_SHIFT_BREAK_MINUTES = 1440;
export const MAX_REQUIREMENT_BREAK_MINUTES = 1439;

// An emptied field hands on null; the form's required check keeps it from being sent.
export function BreakField({
  value,
  onChange,
  max,
}: {
  value: number | null;
  onChange: (minutes: number | null) => void;
  max: number;
}) {
  return (
    <input
      type="number"
      required
      min={0}
      max={max}
      step={1}
      value={value ?? ""}
      onChange={(event) => onChange(event.target.value === "" ? null : event.target.valueAsNumber)}
    />
  );
}
