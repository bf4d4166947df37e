// One employee's weekly available times and dated unavailable periods. Rows are numbered from 1 in
// their accessible names, so removing a row renumbers the rows after it.

import type { Availability, Employee, UnavailablePeriod, WeeklyPeriod } from "../../types";
import { AddRowButton, FormDialog } from "../../shared/blocks";
import { WEEKDAY_NAMES } from "../../shared/CompanyForm";
import { DateField, TimeField } from "../../shared/timeFields";

// An end of 00:00 is midnight at the end of the day, so 00:00 to 00:00 is the whole day.
const ALL_DAY = { start: "00:00", end: "00:00" };

function replaceAt<T>(rows: readonly T[], index: number, changes: Partial<T>): T[] {
  return rows.map((row, at) => (at === index ? { ...row, ...changes } : row));
}

function TimeRange<T extends { start: string; end: string }>({
  row,
  n,
  startLabel,
  endLabel,
  removeLabel,
  onChange,
  onRemove,
}: {
  row: T;
  n: number;
  startLabel: string;
  endLabel: string;
  removeLabel: string;
  onChange: (changes: Partial<T>) => void;
  onRemove: () => void;
}) {
  return (
    <>
      <TimeField
        aria-label={`${startLabel}${n}`}
        required
        value={row.start}
        onChange={(start) => onChange({ start } as Partial<T>)}
      />
      <span>to</span>
      <TimeField
        aria-label={`${endLabel}${n}`}
        required
        value={row.end}
        onChange={(end) => onChange({ end } as Partial<T>)}
      />
      <button type="button" onClick={() => onChange(ALL_DAY as Partial<T>)}>
        All day
      </button>
      <button type="button" className="remove" aria-label={`${removeLabel}${n}`} onClick={onRemove}>
        ×
      </button>
    </>
  );
}

export function AvailabilityDialog({
  employee,
  value,
  busy,
  onChange,
  onClose,
  onSave,
}: {
  employee: Pick<Employee, "name">;
  value: Availability;
  busy: boolean;
  onChange: (value: Availability) => void;
  onClose: () => void;
  onSave: () => void;
}) {
  const setWeekly = (weekly: WeeklyPeriod[]) => onChange({ ...value, weekly });
  const setExceptions = (exceptions: UnavailablePeriod[]) => onChange({ ...value, exceptions });
  return (
    <FormDialog
      title={`Availability · ${employee.name}`}
      busy={busy}
      onClose={onClose}
      onSubmit={onSave}
      submitLabel="Save availability"
      className="dialog-form"
    >
      <p className="muted">
        Weekly ranges describe when the employee is available. No weekly ranges means unrestricted availability.
        Date exceptions describe unavailable periods. For overnight availability, add ranges on both dates. An end
        time of 00:00 means midnight at the end of that day; 00:00 to 00:00 covers the whole day.
      </p>

      <h3>Weekly available times</h3>
      {value.weekly.map((row, index) => (
        <div className="availability-row" key={index}>
          <select
            aria-label={`Weekday for range ${index + 1}`}
            value={row.weekday}
            onChange={(event) => setWeekly(replaceAt(value.weekly, index, { weekday: Number(event.target.value) }))}
          >
            {WEEKDAY_NAMES.map((day, weekday) => (
              <option key={day} value={weekday}>
                {day}
              </option>
            ))}
          </select>
          <TimeRange
            row={row}
            n={index + 1}
            startLabel="Available start "
            endLabel="Available end "
            removeLabel="Remove weekly range "
            onChange={(changes) => setWeekly(replaceAt(value.weekly, index, changes))}
            onRemove={() => setWeekly(value.weekly.filter((_, at) => at !== index))}
          />
        </div>
      ))}
      <AddRowButton
        className="add-row"
        onAdd={() => setWeekly([...value.weekly, { weekday: 0, start: "09:00", end: "17:00" }])}
      >
        + Add available range
      </AddRowButton>

      <h3>Date-specific unavailable times</h3>
      {value.exceptions.map((row, index) => (
        <div className="availability-row" key={index}>
          <DateField
            aria-label={`Unavailable date ${index + 1}`}
            required
            value={row.date}
            onChange={(date) => setExceptions(replaceAt(value.exceptions, index, { date }))}
          />
          <TimeRange
            row={row}
            n={index + 1}
            startLabel="Unavailable start "
            endLabel="Unavailable end "
            removeLabel="Remove exception "
            onChange={(changes) => setExceptions(replaceAt(value.exceptions, index, changes))}
            onRemove={() => setExceptions(value.exceptions.filter((_, at) => at !== index))}
          />
        </div>
      ))}
      <AddRowButton
        className="add-row"
        onAdd={() => setExceptions([...value.exceptions, { date: "", start: "00:00", end: "00:00" }])}
      >
        + Add unavailable period
      </AddRowButton>

      <p className="fine-print">Availability conflicts warn at save time and require an explicit manager override.</p>
    </FormDialog>
  );
}
