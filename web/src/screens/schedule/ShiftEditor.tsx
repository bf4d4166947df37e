// The dialog in which one shift is added, edited, duplicated or deleted. It asks the native side who
// suits the shift while it is edited, and hands every change to the screen, which sends it.

import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { CatalogEntry, Employee, Fold, Shift, ShiftTemplate } from "../../types";
import { addDays, moveTimesToDate, todayInZone } from "../../shared/calendar";
import { ActionRow, Field, FormDialog } from "../../shared/blocks";
import { focusLost } from "../../shared/focusReturn";
import { useKeepBelowInPlace } from "../../shared/keepBelowInPlace";
import { CatalogSelect, ShiftTypeSelect } from "../../shared/pickers";
import { employeeRoles } from "../../shared/records";
import { showAfter } from "../../shared/showAfter";
import { BreakField, DateField, DateTimeField, MAX_SHIFT_BREAK_MINUTES } from "../../shared/timeFields";
import { applyShiftType, candidateOption, candidateRequestKey, notOfferedNote, provisionalCandidates } from "./editor";
import { useCandidates } from "./useCandidates";
import { useKeptSave } from "./useKeptSave";
import { UNSPECIFIED_LOCATION, type ShiftValue } from "./week";

export interface ShiftEditorProps {
  value: ShiftValue;
  employees: Employee[];
  shifts: Shift[];
  templates: ShiftTemplate[];
  roles: CatalogEntry[];
  locations: CatalogEntry[];
  timezone: string;
  lockedLocation: string;
  busy: boolean;
  onChange: (value: ShiftValue) => void;
  onClose: () => void;
  onSave: () => void;
  onDelete: () => void;
  onDuplicate: (startLocal: string, endLocal: string, startFold: Fold, endFold: Fold) => void;
}

export function ShiftEditor({
  value,
  employees,
  shifts,
  templates,
  roles,
  locations,
  timezone,
  lockedLocation,
  busy,
  onChange,
  onClose,
  onSave,
  onDelete,
  onDuplicate,
}: ShiftEditorProps) {
  const { candidates, loading, error } = useCandidates(value);
  // Duplication works from the shift as it was opened, whatever the form shows since.
  const [opened] = useState(value);

  const typesOffered = !value.shiftName && templates.length > 0;
  const typeField = useRef<HTMLDivElement>(null);
  const [typeRoom, setTypeRoom] = useState(0);
  // The provisional list reads every shift of the week for each employee: only a change that can
  // change it reckons it again (the request's key holds every field it reads).
  const requestKey = candidateRequestKey(value);
  const provisional = useMemo(
    () => (candidates === null ? provisionalCandidates(employees, shifts, value) : []),
    [candidates, employees, shifts, requestKey],
  );
  const shown = candidates ?? provisional;
  const chosen = shown.find((candidate) => candidate.employeeId === value.employeeId);
  const chosenEmployee = employees.find((employee) => employee.id === value.employeeId);
  const chosenRoles = chosenEmployee ? employeeRoles(chosenEmployee) : [];
  const lacksRole = value.employeeId !== "" && value.role !== "" && !!chosenEmployee && !chosenRoles.includes(value.role);
  const withoutFold = (fold: "startFold" | "endFold") => {
    const { [fold]: _dropped, ...rest } = value;
    return rest;
  };

  // A picked shift type takes its choice away with the focus in it: the focus goes on to the times
  // the type gave, where the manager looks next, instead of to the page.
  const times = useRef<HTMLDivElement>(null);
  const typePicked = useRef(false);
  useLayoutEffect(() => {
    if (!typePicked.current) return;
    typePicked.current = false;
    if (focusLost()) times.current?.querySelector("input")?.focus();
  });

  const { keeping, notSaved, keep } = useKeptSave({
    value,
    checking: loading,
    requestKey,
    inForm: times,
    whyNotSaved: () =>
      error !== "" ? "Shift not saved: the recommendations could not be checked." : notOfferedNote(value, shown, employees),
  });

  const unavailableReason =
    chosen && !chosen.available && (value.role === "" || chosenRoles.includes(value.role)) ? chosen.reason : null;
  const noneAvailable = !loading && error === "" && !shown.some((candidate) => candidate.available);

  // The notes take the room of those shown. While the recommendations are checked again they keep
  // the room they took, so that an answer that brings the same notes back moves nothing; a change of
  // their room while the manager works below them moves what is above instead.
  const notesBox = useRef<HTMLDivElement>(null);
  const notesRoom = useRef(0);
  const notesShown = `${notSaved}\n${unavailableReason}\n${noneAvailable}\n${error}`;
  useLayoutEffect(() => {
    if (!loading) notesRoom.current = notesBox.current?.offsetHeight ?? 0;
  }, [loading, notesShown]);
  useKeepBelowInPlace(notesBox, `${loading}\n${notesShown}`);

  const pickType = (id: string) => {
    const template = templates.find((entry) => entry.id === id);
    if (!template) return;
    typePicked.current = true;
    setTypeRoom(typeField.current?.offsetHeight ?? 0);
    onChange(applyShiftType(value, template, todayInZone(timezone), lockedLocation));
  };

  return (
    <FormDialog
      title={value.id !== undefined ? "Edit shift" : "Add shift"}
      busy={busy}
      onClose={onClose}
      onSubmit={onSave}
      submitLabel="Save shift"
      submitDisabled={loading || error !== ""}
      onPressedWhileOff={keep}
      keeping={keeping}
      after={
        value.id !== undefined && <SavedShiftActions opened={opened} onDuplicate={onDuplicate} onDelete={onDelete} />
      }
    >
      <Field label="Employee">
        <select
          required
          value={value.employeeId}
          disabled={loading || error !== ""}
          onChange={(event) => onChange({ ...value, employeeId: event.target.value })}
        >
          <option value="">{loading ? "Checking availability…" : "Choose a recommended employee…"}</option>
          {shown.map((candidate) => (
            <option key={candidate.employeeId} value={candidate.employeeId}>
              {candidateOption(candidate)}
            </option>
          ))}
        </select>
      </Field>
      <div
        ref={notesBox}
        className="candidate-notes"
        style={loading && notesRoom.current > 0 ? { minHeight: notesRoom.current } : undefined}
      >
        {notSaved !== "" && (
          <p className="warning" role="alert">
            {notSaved}
          </p>
        )}
        {unavailableReason !== null && (
          <p className="warning" role="alert">
            {unavailableReason}. You may select this employee; saving requires an explicit manager override.
          </p>
        )}
        {noneAvailable && (
          <p className="warning">
            No recommended employee is available. Select another employee and review the warnings to override.
          </p>
        )}
        {error !== "" && (
          <p className="warning" role="alert">
            Recommendations unavailable: {error}
          </p>
        )}
      </div>
      {typesOffered ? (
        <div ref={typeField} className="shift-type-field">
          <ShiftTypeSelect templates={templates} value="" onChange={pickType} />
        </div>
      ) : (
        // Once a type is picked its choice goes, and its room stays: the times the manager looks at
        // next, and the Save button, stay where they were.
        typeRoom > 0 && <div style={{ height: typeRoom }} aria-hidden="true" />
      )}
      <div className="form-grid" ref={times}>
        <Field label="Start date and time">
          <DateTimeField
            label="Start date and time"
            dateLabel="Start date"
            timeLabel="Start time"
            required
            value={value.startLocal}
            onChange={(startLocal) => onChange({ ...withoutFold("startFold"), startLocal })}
          />
        </Field>
        <Field label="End date and time">
          <DateTimeField
            label="End date and time"
            dateLabel="End date"
            timeLabel="End time"
            required
            value={value.endLocal}
            onChange={(endLocal) => onChange({ ...withoutFold("endFold"), endLocal })}
          />
        </Field>
      </div>
      <p className="fine-print">Times use {timezone}. For overnight shifts, choose the next date as the end date.</p>
      <div className="form-grid">
        <Field label="Unpaid break (minutes)">
          <BreakField
            value={value.breakMinutes}
            max={MAX_SHIFT_BREAK_MINUTES}
            onChange={(minutes) => onChange({ ...value, breakMinutes: minutes ?? 0 })}
          />
        </Field>
        <Field label="Role / position">
          <CatalogSelect entries={roles} value={value.role} onChange={(role) => onChange({ ...value, role })} />
        </Field>
      </div>
      <Field label="Location">
        {/* The shift stays at the shown location: another one is chosen on the screen. */}
        <CatalogSelect
          entries={locations}
          value={value.location ?? ""}
          emptyLabel={UNSPECIFIED_LOCATION}
          onChange={() => onChange({ ...value, location: lockedLocation })}
        />
      </Field>
      {lacksRole && (
        <p className="warning" role="alert">
          This employee does not have the role {value.role}. Saving requires a manager override.
        </p>
      )}
      <Field label="Local notes">
        <NotesField value={value.notes} onChange={(notes) => onChange({ ...value, notes })} />
      </Field>
    </FormDialog>
  );
}

// The notes keep what is typed to themselves and hand it on when the field is left, which any press
// of the editor's buttons does first: a key re-renders this field alone, not the whole editor and
// the screen under it. Nothing else in the editor depends on the notes.
function NotesField({ value, onChange }: { value: string; onChange: (notes: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const handOn = () => {
    if (draft !== null && draft !== value) onChange(draft);
    setDraft(null);
  };
  return (
    <textarea
      rows={3}
      maxLength={2000}
      value={draft ?? value}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={handOn}
    />
  );
}

// What only a stored shift offers: a copy onto another date, and its deletion after a confirmation.
function SavedShiftActions({
  opened,
  onDuplicate,
  onDelete,
}: {
  opened: ShiftValue;
  onDuplicate: ShiftEditorProps["onDuplicate"];
  onDelete: () => void;
}) {
  const [duplicateDate, setDuplicateDate] = useState(() => addDays(opened.startLocal.slice(0, 10), 1));
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const confirmation = useRef<HTMLDivElement>(null);

  const duplicate = () => {
    const times = moveTimesToDate(opened.startLocal, opened.endLocal, duplicateDate);
    onDuplicate(times.startLocal, times.endLocal, "earliest", "earliest");
  };

  return (
    <div className="edit-extras">
      <Field label="Duplicate onto date">
        <DateField value={duplicateDate} onChange={setDuplicateDate} onInvalid={() => setDuplicateDate("")} />
      </Field>
      <button type="button" disabled={duplicateDate === ""} onClick={duplicate}>
        Duplicate original shift
      </button>
      <button
        type="button"
        className="danger"
        onClick={() => showAfter(() => setConfirmingDelete(true), () => confirmation.current)}
      >
        Delete shift…
      </button>
      {confirmingDelete && (
        <div ref={confirmation} className="confirmation">
          <p>Delete this shift permanently?</p>
          <ActionRow>
            <button type="button" onClick={() => setConfirmingDelete(false)}>
              Keep shift
            </button>
            <button type="button" className="danger" onClick={onDelete}>
              Confirm delete
            </button>
          </ActionRow>
        </div>
      )}
    </div>
  );
}
