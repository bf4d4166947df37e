// Adds or edits one shift type. The record is sent whole; `location` joins it only once a location
// is picked, so a new shift type saved without one is sent without the key.

import type { LoadResult } from "../../types";
import type { TemplateSavePayload } from "../../operations";
import { Field, FormDialog, TextField } from "../../shared/blocks";
import { CatalogSelect } from "../../shared/pickers";
import { roleCatalog } from "../../shared/records";
import { BreakField, MAX_SHIFT_BREAK_MINUTES, TimeField } from "../../shared/timeFields";

// While the break field is empty the draft holds null; the form's required check keeps it from
// being sent.
export type ShiftTypeDraft = Omit<TemplateSavePayload, "breakMinutes"> & { breakMinutes: number | null };

export function ShiftTypeDialog({
  shiftType,
  data,
  busy,
  onChange,
  onClose,
  onSave,
}: {
  shiftType: ShiftTypeDraft;
  data: LoadResult;
  busy: boolean;
  onChange: (shiftType: ShiftTypeDraft) => void;
  onClose: () => void;
  onSave: (shiftType: TemplateSavePayload) => void;
}) {
  const set = (changes: Partial<ShiftTypeDraft>) => onChange({ ...shiftType, ...changes });
  return (
    <FormDialog
      title={shiftType.id === undefined ? "Add shift" : "Edit shift type"}
      busy={busy}
      onClose={onClose}
      onSubmit={() => {
        if (shiftType.breakMinutes !== null) onSave({ ...shiftType, breakMinutes: shiftType.breakMinutes });
      }}
      submitLabel="Save shift type"
      className="dialog-form"
    >
      <TextField label="Shift name" required maxLength={100} value={shiftType.name} onChange={(name) => set({ name })} />
      <div className="form-grid">
        <Field label="Start time">
          <TimeField required value={shiftType.start} onChange={(start) => set({ start })} />
        </Field>
        <Field label="End time">
          <TimeField required value={shiftType.end} onChange={(end) => set({ end })} />
        </Field>
      </div>
      <p className="fine-print shift-type-note">An end time at or before the start time is on the following date.</p>
      <Field label="Unpaid break (minutes)">
        <BreakField
          value={shiftType.breakMinutes}
          max={MAX_SHIFT_BREAK_MINUTES}
          onChange={(breakMinutes) => set({ breakMinutes })}
        />
      </Field>
      <Field label="Role">
        <CatalogSelect entries={roleCatalog(data)} value={shiftType.role ?? ""} onChange={(role) => set({ role })} />
      </Field>
      <Field label="Location">
        <CatalogSelect
          entries={data.locations ?? []}
          value={shiftType.location ?? ""}
          emptyLabel="Unspecified location"
          onChange={(location) => set({ location })}
        />
      </Field>
    </FormDialog>
  );
}
