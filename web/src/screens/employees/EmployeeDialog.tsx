// Adds or edits one employee. The record is sent whole, so keys the form does not show go back as
// they came; `id` is there exactly when an existing employee is edited.

import { useState } from "react";
import type { Employee, LoadResult } from "../../types";
import { Field, FormDialog, TextField } from "../../shared/blocks";
import { EmployeeLocationsField, EmployeeRolesField } from "../../shared/pickers";
import { roleCatalog } from "../../shared/records";
import { hoursFieldValue, minutesFromHoursField } from "./employeeList";

export type EmployeeDraft = Omit<Employee, "id" | "roles" | "locations"> & {
  id?: string;
  roles: string[];
  locations?: string[]; // absent: the native side keeps what is stored (every location for a new employee)
};

function WeeklyHoursField({
  label,
  minutes,
  onChange,
}: {
  label: string;
  minutes: number | null | undefined;
  onChange: (minutes: number | null) => void;
}) {
  // The field keeps what the user typed (7.30 stays 7.30) as long as it stands for the record's minutes.
  const [text, setText] = useState(() => hoursFieldValue(minutes));
  const shown = minutesFromHoursField(text) === (minutes ?? null) ? text : hoursFieldValue(minutes);
  return (
    <Field label={label}>
      <input
        type="number"
        min={0}
        max={168}
        step={0.25}
        value={shown}
        onChange={(event) => {
          setText(event.target.value);
          onChange(minutesFromHoursField(event.target.value));
        }}
      />
    </Field>
  );
}

export function EmployeeDialog({
  employee,
  data,
  busy,
  onChange,
  onClose,
  onSave,
}: {
  employee: EmployeeDraft;
  data: LoadResult;
  busy: boolean;
  onChange: (employee: EmployeeDraft) => void;
  onClose: () => void;
  onSave: () => void;
}) {
  const set = (changes: Partial<EmployeeDraft>) => onChange({ ...employee, ...changes });
  return (
    <FormDialog
      title={employee.id === undefined ? "Add employee" : "Edit employee"}
      busy={busy}
      onClose={onClose}
      onSubmit={onSave}
      submitLabel="Save employee"
      className="dialog-form"
    >
      <TextField label="Employee name" required maxLength={200} value={employee.name} onChange={(name) => set({ name })} />
      <EmployeeRolesField employee={employee} roles={roleCatalog(data)} onChange={onChange} />
      <EmployeeLocationsField employee={employee} locations={data.locations ?? []} onChange={onChange} />
      <div className="form-grid">
        <TextField
          label="Email (optional)"
          type="email"
          maxLength={254}
          value={employee.email ?? ""}
          onChange={(email) => set({ email })}
        />
        <TextField
          label="Phone (optional)"
          type="tel"
          maxLength={80}
          value={employee.phone ?? ""}
          onChange={(phone) => set({ phone })}
        />
      </div>
      <div className="form-grid">
        <WeeklyHoursField
          label="Weekly target hours (optional)"
          minutes={employee.targetMinutes}
          onChange={(targetMinutes) => set({ targetMinutes })}
        />
        <WeeklyHoursField
          label="Weekly maximum hours (optional)"
          minutes={employee.maxMinutes}
          onChange={(maxMinutes) => set({ maxMinutes })}
        />
      </div>
      <Field label="Employee status">
        <select
          value={employee.active ? "active" : "archived"}
          onChange={(event) => set({ active: event.target.value === "active" })}
        >
          <option value="active">Active — can receive new shifts</option>
          <option value="archived">Archived — keep schedule history</option>
        </select>
      </Field>
    </FormDialog>
  );
}
