// The form that adds a shift's requirements for a day, the week or the month, or edits a stored
// group of them. The dialog holds the form's state; this only shows it and reports each change.

import type { CatalogEntry, ShiftTemplate } from "../../types";
import type { RequirementScope } from "../../operations";
import { AddRowButton, Field, Form, FormActions, TextField } from "../../shared/blocks";
import { CatalogSelect, ShiftTypeSelect } from "../../shared/pickers";
import { BreakField, DateField, MAX_REQUIREMENT_BREAK_MINUTES, MonthField, TimeField } from "../../shared/timeFields";
import {
  MAX_HEADCOUNT,
  MAX_ROLE_ROWS,
  applyTypeToForm,
  canSave,
  formTotal,
  nextRoleRow,
  rolesValid,
  weekBounds,
  type GroupForm,
} from "./requirements";
import { locationLabel } from "./week";

export interface RequirementFormProps {
  form: GroupForm;
  scope: RequirementScope;
  pickedType: string;
  templates: ShiftTemplate[];
  roles: CatalogEntry[];
  week: string;
  location: string;
  initialDate: string;
  // Only a form opened for the week offers the week or the month; any other applies to one day.
  offersScopes: boolean;
  stored: boolean;
  fixedShift: boolean;
  timezone: string;
  busy: boolean;
  onChange: (form: GroupForm) => void;
  onScope: (scope: RequirementScope) => void;
  onPickType: (id: string) => void;
  onSave: () => void;
  onCancel: () => void;
}

export function RequirementForm({
  form,
  scope,
  pickedType,
  templates,
  roles,
  week,
  location,
  initialDate,
  offersScopes,
  stored,
  fixedShift,
  timezone,
  busy,
  onChange,
  onScope,
  onPickType,
  onSave,
  onCancel,
}: RequirementFormProps) {
  const total = formTotal(form);
  const change = (next: Partial<GroupForm>) => onChange({ ...form, ...next });
  // A changed date or time no longer names the repeated hour its fold chose.
  const withoutFolds = (...folds: ("startFold" | "endFold")[]) => {
    const next = { ...form };
    for (const fold of folds) delete next[fold];
    return next;
  };

  const pickType = (id: string) => {
    const template = templates.find((entry) => entry.id === id);
    onPickType(id);
    if (template) onChange(applyTypeToForm(form, template));
  };

  return (
    <Form busy={busy} onSubmit={onSave}>
      {fixedShift ? (
        <p className="panel requirement-summary">
          <strong>{form.shiftName || "Shift"}</strong> · {form.start} – {form.end} · {form.date}
        </p>
      ) : (
        <>
          {templates.length > 0 && <ShiftTypeSelect templates={templates} value={pickedType} onChange={pickType} />}
          <TextField
            label="Shift name"
            maxLength={100}
            placeholder="Morning, Night, Night 2…"
            value={form.shiftName}
            onChange={(shiftName) => change({ shiftName })}
          />
        </>
      )}
      {!stored && offersScopes && (
        <>
          <p className="fine-print">Existing requirements for individual days are preserved.</p>
          <Field label="Apply requirements to">
            <select
              value={scope}
              onChange={(event) => {
                const next = event.target.value as RequirementScope;
                onScope(next);
                if (next === "week") change({ date: initialDate });
              }}
            >
              <option value="week">All days this week</option>
              <option value="month">All days this month</option>
            </select>
          </Field>
        </>
      )}
      {scope === "month" && (
        <Field label="Requirement month">
          <MonthField
            required
            value={form.date.slice(0, 7)}
            onChange={(month) => change({ date: month === "" ? "" : `${month}-01` })}
          />
        </Field>
      )}
      {scope === "day" && !stored && (
        <Field label="Required date">
          <DateField
            required
            {...weekBounds(week)}
            value={form.date}
            onChange={(date) => onChange({ ...withoutFolds("startFold", "endFold"), date })}
          />
        </Field>
      )}
      {!fixedShift && (
        <div className="form-grid">
          <Field label="Required start time">
            <TimeField required value={form.start} onChange={(start) => onChange({ ...withoutFolds("startFold"), start })} />
          </Field>
          <Field label="Required end time">
            <TimeField required value={form.end} onChange={(end) => onChange({ ...withoutFolds("endFold"), end })} />
          </Field>
        </div>
      )}
      <p className="fine-print">End times before the start continue into the next date. Times use {timezone}.</p>
      <Field label="Required location">
        <output>{locationLabel(location)}</output>
      </Field>
      <RoleRows form={form} roles={roles} onChange={change} />
      <div className="form-grid">
        <Field label="Total Employees Needed">
          <output aria-live="polite">{total}</output>
        </Field>
        <Field label="Required unpaid break (minutes)">
          <BreakField
            value={form.breakMinutes}
            max={MAX_REQUIREMENT_BREAK_MINUTES}
            onChange={(minutes) => change({ breakMinutes: minutes ?? 0 })}
          />
        </Field>
      </div>
      {total > MAX_HEADCOUNT && (
        <p className="warning" role="alert">
          A shift can require at most {MAX_HEADCOUNT} employees.
        </p>
      )}
      <FormActions submitLabel="Save shift requirement" onCancel={onCancel} submitDisabled={!canSave(form)} />
    </Form>
  );
}

// One row per required role, numbered from 1 in the accessible names; removing a row renumbers the
// rows after it.
function RoleRows({
  form,
  roles,
  onChange,
}: {
  form: GroupForm;
  roles: CatalogEntry[];
  onChange: (next: Partial<GroupForm>) => void;
}) {
  return (
    <div className="role-requirements">
      <h3>Required roles</h3>
      {form.roles.map((row, index) => {
        const number = index + 1;
        const setRow = (next: Partial<typeof row>) =>
          onChange({ roles: form.roles.map((other, at) => (at === index ? { ...other, ...next } : other)) });
        return (
          <div key={index} className="role-requirement-row">
            <Field label={`Required role ${number}`}>
              <CatalogSelect entries={roles} value={row.role} onChange={(role) => setRow({ role })} />
            </Field>
            <Field label={`Employees needed ${number}`}>
              <input
                type="number"
                required
                min={1}
                max={MAX_HEADCOUNT}
                step={1}
                value={row.headcount}
                onChange={(event) => setRow({ headcount: Number(event.target.value) })}
              />
            </Field>
            {form.roles.length > 1 && (
              <button
                type="button"
                aria-label={`Remove role ${number}`}
                onClick={() => onChange({ roles: form.roles.filter((_, at) => at !== index) })}
              >
                Remove
              </button>
            )}
          </div>
        );
      })}
      <AddRowButton
        disabled={form.roles.length >= MAX_ROLE_ROWS}
        onAdd={() => onChange({ roles: [...form.roles, nextRoleRow(form, roles)] })}
      >
        + Add role
      </AddRowButton>
      {!rolesValid(form) && (
        <p className="warning" role="alert">
          Choose a different named role for each row. Any role can only be used on its own.
        </p>
      )}
    </div>
  );
}
