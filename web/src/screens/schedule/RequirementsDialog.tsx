// The week's staffing requirements at the shown location: the list of shifts with their coverage, and
// the form that adds a shift's requirements for a day, the week or the month, or edits a stored one.

import { useState } from "react";
import type { LoadResult, StaffingRequirement } from "../../types";
import type { RequirementScope } from "../../operations";
import { callNative } from "../../native";
import { ActionRow, EmptyNote, Field, Modal } from "../../shared/blocks";
import { CatalogSelect } from "../../shared/pickers";
import { roleCatalog } from "../../shared/records";
import { BreakField, DateField, MAX_REQUIREMENT_BREAK_MINUTES, MonthField, TimeField } from "../../shared/timeFields";
import type { RunAction } from "../screenProps";
import type { ShiftDefinition } from "./board";
import {
  MAX_HEADCOUNT,
  MAX_ROLE_ROWS,
  applyTypeToForm,
  canSave,
  editsStoredRows,
  formTotal,
  groupName,
  groupTimes,
  matchingTemplateId,
  newGroupForm,
  nextRoleRow,
  roleCoverage,
  rolesValid,
  saveRequest,
  shiftKey,
  storedGroupForm,
  weekBounds,
  weekGroups,
  type GroupForm,
} from "./requirements";
import { locationLabel, requirementShiftValue, type ShiftValue } from "./week";

export interface RequirementsDialogProps {
  data: LoadResult;
  week: string;
  location: string;
  initialDate: string;
  create: boolean;
  initialShift?: ShiftDefinition;
  initialRequirementId?: string;
  initialScope?: RequirementScope;
  hidden: boolean;
  run: RunAction;
  busy: boolean;
  onClose: () => void;
  onAssign: (value: ShiftValue) => void;
}

export function RequirementsDialog({
  data,
  week,
  location,
  initialDate,
  create,
  initialShift,
  initialRequirementId,
  initialScope = "day",
  hidden,
  run,
  busy,
  onClose,
  onAssign,
}: RequirementsDialogProps) {
  const templates = data.templates;
  const roles = roleCatalog(data);

  const [selectedKey, setSelectedKey] = useState<string | null>(() => {
    const opening = data.requirements.find((row) => row.id === initialRequirementId);
    return opening ? shiftKey(opening) : null;
  });
  const [form, setForm] = useState<GroupForm | null>(() => (create ? newGroupForm(initialDate, initialShift) : null));
  const [scope, setScope] = useState<RequirementScope>(initialScope);
  const [pickedType, setPickedType] = useState(() => (form ? matchingTemplateId(form, templates) : ""));

  if (hidden) return null;

  const groups = weekGroups(data.requirements, week, location);
  const listed = selectedKey === null ? groups : groups.filter((group) => shiftKey(group[0]) === selectedKey);
  const selectedGroup = selectedKey === null ? undefined : listed[0];
  const stored = form !== null && editsStoredRows(form);
  const fixedShift = form !== null && (stored || initialShift !== undefined);
  const total = formTotal(form);
  const valid = rolesValid(form);
  const settings = data.settings!;

  const openForm = (value: GroupForm) => {
    const editing = editsStoredRows(value);
    setPickedType(matchingTemplateId(value, templates));
    setScope(editing ? "day" : initialScope);
    if (editing) setSelectedKey(shiftKey(value));
    setForm(value);
  };
  const change = (next: Partial<GroupForm>) => setForm({ ...form!, ...next });
  const withoutFolds = (...folds: ("startFold" | "endFold")[]) => {
    const next = { ...form! };
    for (const fold of folds) delete next[fold];
    return next;
  };

  const save = () => {
    if (!form || !canSave(form)) return;
    const request = saveRequest(form, scope, week, location);
    return run(async () => {
      if (request.op === "requirement_group_save") await callNative(request.op, request.payload);
      else await callNative(request.op, request.payload);
      if (scope === "day") setSelectedKey(shiftKey(form));
      setForm(null);
    }, "Shift requirement saved locally.");
  };

  const remove = (group: StaffingRequirement[]) =>
    run(() => callNative("requirement_group_delete", { originals: group }), "Shift requirement removed.");

  const cancelForm = () => {
    if (stored || selectedKey !== null || !create) setForm(null);
    else onClose();
  };

  const assign = (group: StaffingRequirement[], role: string) => {
    setForm(null);
    setSelectedKey(shiftKey(group[0]));
    onAssign(requirementShiftValue(group[0], role, templates, location));
  };

  let title = "Weekly shift requirements";
  if (form) title = stored ? "Edit shift requirement" : "Add shift";

  return (
    <Modal
      title={title}
      wide={form === null}
      onClose={() => {
        if (!busy) onClose();
      }}
    >
      <p className="muted">
        {locationLabel(location)} · Set shift times and the employees needed for each role. Smart Fill assigns eligible
        employees for this location.
      </p>
      {selectedGroup && (
        <div className="view-switch" role="tablist" aria-label="Shift requirement tabs">
          <button type="button" role="tab" aria-selected={form === null} disabled={busy} onClick={() => setForm(null)}>
            View
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={form !== null}
            disabled={busy}
            onClick={() => openForm(storedGroupForm(selectedGroup))}
          >
            Edit Shift
          </button>
        </div>
      )}

      {form ? (
        <form
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
        >
          <fieldset disabled={busy}>
            {fixedShift ? (
              <p className="panel requirement-summary">
                <strong>{form.shiftName || "Shift"}</strong> · {form.start} – {form.end} · {form.date}
              </p>
            ) : (
              <>
                {templates.length > 0 && (
                  <Field label="Choose shift">
                    <select
                      value={pickedType}
                      onChange={(event) => {
                        const template = templates.find((entry) => entry.id === event.target.value);
                        setPickedType(event.target.value);
                        if (template) setForm(applyTypeToForm(form, template));
                      }}
                    >
                      <option value="">Choose a shift…</option>
                      {templates.map((template) => (
                        <option key={template.id} value={template.id}>
                          {template.name}
                        </option>
                      ))}
                    </select>
                  </Field>
                )}
                <Field label="Shift name">
                  <input
                    type="text"
                    maxLength={100}
                    placeholder="Morning, Night, Night 2…"
                    value={form.shiftName}
                    onChange={(event) => change({ shiftName: event.target.value })}
                  />
                </Field>
              </>
            )}
            {!stored && initialScope === "week" && (
              <>
                <p className="fine-print">Existing requirements for individual days are preserved.</p>
                <Field label="Apply requirements to">
                  <select
                    value={scope}
                    onChange={(event) => {
                      const next = event.target.value as RequirementScope;
                      setScope(next);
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
                  onChange={(date) => setForm({ ...withoutFolds("startFold", "endFold"), date })}
                />
              </Field>
            )}
            {!fixedShift && (
              <div className="form-grid">
                <Field label="Required start time">
                  <TimeField
                    required
                    value={form.start}
                    onChange={(start) => setForm({ ...withoutFolds("startFold"), start })}
                  />
                </Field>
                <Field label="Required end time">
                  <TimeField
                    required
                    value={form.end}
                    onChange={(end) => setForm({ ...withoutFolds("endFold"), end })}
                  />
                </Field>
              </div>
            )}
            <p className="fine-print">
              End times before the start continue into the next date. Times use {settings.timezone}.
            </p>
            <Field label="Required location">
              <output>{locationLabel(location)}</output>
            </Field>
            <div className="role-requirements">
              <h3>Required roles</h3>
              {form.roles.map((row, index) => {
                const number = index + 1;
                const setRow = (next: Partial<typeof row>) =>
                  change({ roles: form.roles.map((other, at) => (at === index ? { ...other, ...next } : other)) });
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
                        onClick={() => change({ roles: form.roles.filter((_, at) => at !== index) })}
                      >
                        Remove
                      </button>
                    )}
                  </div>
                );
              })}
              <button
                type="button"
                disabled={form.roles.length >= MAX_ROLE_ROWS}
                onClick={() => change({ roles: [...form.roles, nextRoleRow(form, roles)] })}
              >
                + Add role
              </button>
              {!valid && (
                <p className="warning" role="alert">
                  Choose a different named role for each row. Any role can only be used on its own.
                </p>
              )}
            </div>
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
                A shift can require at most 100 employees.
              </p>
            )}
            <ActionRow>
              <button type="button" onClick={cancelForm}>
                Cancel
              </button>
              <button type="submit" className="primary" disabled={!canSave(form)}>
                Save shift requirement
              </button>
            </ActionRow>
          </fieldset>
        </form>
      ) : (
        <fieldset disabled={busy}>
          {selectedKey !== null && (
            <button type="button" onClick={() => setSelectedKey(null)}>
              View all weekly requirements
            </button>
          )}
          <button type="button" className="primary" onClick={() => openForm(newGroupForm(initialDate, initialShift))}>
            + Add shift
          </button>
          {listed.length === 0 ? (
            <EmptyNote>No shift requirements this week. Add a shift to use Smart Fill.</EmptyNote>
          ) : (
            <div className="table-scroll">
              <table className="data-table requirements-table">
                <thead>
                  <tr>
                    <th>Shift / date / time</th>
                    <th>Required roles / coverage</th>
                    <th>Total Employees Needed</th>
                    <th>Actions</th>
                  </tr>
                </thead>
                <tbody>
                  {listed.map((group) => (
                    <tr key={group[0].id}>
                      <td>
                        <strong className="requirement-shift-name">{groupName(group[0], templates)}</strong>
                        <span>{group[0].date}</span>
                        <small>{groupTimes(group[0])}</small>
                      </td>
                      <td>
                        {group.map((row) => (
                          <div key={row.id} className="requirement-role-coverage">
                            <span>{roleCoverage(row)}</span>
                            <button
                              type="button"
                              disabled={(row.filled ?? 0) >= row.headcount}
                              onClick={() => assign(group, row.role)}
                            >
                              {group.length > 1 ? `Assign employee · ${row.role || "Any role"}` : "Assign employee"}
                            </button>
                          </div>
                        ))}
                      </td>
                      <td>{group.reduce((sum, row) => sum + row.headcount, 0)}</td>
                      <td className="row-actions">
                        <button type="button" onClick={() => openForm(storedGroupForm(group))}>
                          Edit need
                        </button>
                        <button type="button" onClick={() => remove(group)}>
                          Remove need
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
          <ActionRow>
            <button type="button" onClick={onClose}>
              Done
            </button>
          </ActionRow>
        </fieldset>
      )}
    </Modal>
  );
}
