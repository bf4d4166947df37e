// Pickers over the roles and locations catalogues, and over the shift types. Archived entries stay visible where a record still
// names them, so editing an old record never silently changes what it holds.

import type { SelectHTMLAttributes } from "react";
import type { CatalogEntry, Employee, ShiftTemplate } from "../types";
import { Field } from "./blocks";
import { employeeRoles } from "./records";

type SelectProps = Omit<SelectHTMLAttributes<HTMLSelectElement>, "value" | "onChange" | "children">;

export function CatalogSelect({
  entries,
  value,
  onChange,
  emptyLabel = "Any role",
  ...select
}: {
  entries: readonly CatalogEntry[];
  value: string;
  onChange: (name: string) => void;
  emptyLabel?: string;
} & SelectProps) {
  const shown = entries.filter((entry) => entry.active || entry.name === value);
  const unknown = value !== "" && !entries.some((entry) => entry.name === value);
  return (
    <select {...select} value={value} onChange={(event) => onChange(event.target.value)}>
      <option value="">{emptyLabel}</option>
      {shown.map((entry) => (
        <option key={entry.name} value={entry.name}>
          {entry.active ? entry.name : `${entry.name} (archived)`}
        </option>
      ))}
      {unknown && <option value={value}>{`${value} (archived)`}</option>}
    </select>
  );
}

// Choosing a shift type fills a form's times from it; the type itself is not stored with the form.
export function ShiftTypeSelect({
  templates,
  value,
  onChange,
}: {
  templates: readonly ShiftTemplate[];
  value: string;
  onChange: (id: string) => void;
}) {
  return (
    <Field label="Choose shift">
      <select value={value} onChange={(event) => onChange(event.target.value)}>
        <option value="">Choose a shift…</option>
        {templates.map((template) => (
          <option key={template.id} value={template.id}>
            {template.name}
          </option>
        ))}
      </select>
    </Field>
  );
}

// A select that only adds (it always shows its prompt) and a row of removable chips.
function ChipPicker({
  held,
  entries,
  selectLabel,
  prompt,
  removeLabel,
  onChange,
  whenNoneHeld,
}: {
  held: readonly string[];
  entries: readonly CatalogEntry[];
  selectLabel: string;
  prompt: string;
  removeLabel: string;
  onChange: (next: string[]) => void;
  whenNoneHeld?: string;
}) {
  const addable = entries.filter((entry) => entry.active && !held.includes(entry.name));
  return (
    <>
      <select
        aria-label={selectLabel}
        value=""
        onChange={(event) => {
          if (event.target.value !== "") onChange([...held, event.target.value]);
        }}
      >
        <option value="">{prompt}</option>
        {addable.map((entry) => (
          <option key={entry.name} value={entry.name}>
            {entry.name}
          </option>
        ))}
      </select>
      <div className="role-chips">
        {held.map((name, index) => (
          <span key={`${index}:${name}`} className="role-chip">
            {name}
            <button
              type="button"
              aria-label={`${removeLabel}${name}`}
              onClick={() => onChange(held.filter((_, at) => at !== index))}
            >
              ×
            </button>
          </span>
        ))}
        {held.length === 0 && whenNoneHeld && <span className="fine-print">{whenNoneHeld}</span>}
      </div>
    </>
  );
}

export function EmployeeRolesField<T extends Pick<Employee, "role" | "roles">>({
  employee,
  roles,
  onChange,
}: {
  employee: T;
  roles: readonly CatalogEntry[];
  onChange: (employee: T) => void;
}) {
  return (
    <Field label="Roles / positions" hint="Choose one or more qualifications. Configure roles in Settings.">
      <ChipPicker
        held={employeeRoles(employee)}
        entries={roles}
        selectLabel="Add employee role"
        prompt="Add a role…"
        removeLabel="Remove role "
        onChange={(next) => onChange({ ...employee, roles: next, role: next[0] ?? "" })}
      />
      {roles.length === 0 && <span className="fine-print">Add roles in Settings before assigning qualifications.</span>}
    </Field>
  );
}

export function EmployeeLocationsField<T extends Pick<Employee, "locations">>({
  employee,
  locations,
  onChange,
}: {
  employee: T;
  locations: readonly CatalogEntry[];
  onChange: (employee: T) => void;
}) {
  return (
    <Field
      label="Work locations"
      hint="No locations selected means all locations automatically. Locations come from Settings."
    >
      <ChipPicker
        held={employee.locations ?? []}
        entries={locations}
        selectLabel="Add employee location"
        prompt="Add a work location…"
        removeLabel="Remove work location "
        whenNoneHeld="All locations (automatic)"
        onChange={(next) => onChange({ ...employee, locations: next })}
      />
      {locations.length === 0 && (
        <span className="fine-print">Add locations in Settings to restrict where an employee can work.</span>
      )}
    </Field>
  );
}
