// Copies one week's shifts at the shown location into another week, after a preview of what would be
// copied, what blocks the copy and what needs the manager's override.

import { useState } from "react";
import type { CopyWeekPreview, Employee } from "../../types";
import { callNative } from "../../native";
import { addDays } from "../../shared/calendar";
import { ActionRow, Field, Modal } from "../../shared/blocks";
import { useHandOnPress } from "../../shared/handOnPress";
import { DateField } from "../../shared/timeFields";
import type { RunAction, SaveWithWarnings } from "../screenProps";
import { canCopy, canPreviewCopy, copyIntro, copyPreviewLine, copyWeekField } from "./actions";
import { newRequestId } from "./requestId";

export interface CopyWeekDialogProps {
  week: string;
  employees: Employee[];
  weekStart: number;
  location: string;
  busy: boolean;
  run: RunAction;
  saveWithWarnings: SaveWithWarnings;
  onClose: () => void;
}

export function CopyWeekDialog({ week, employees, weekStart, location, busy, run, saveWithWarnings, onClose }: CopyWeekDialogProps) {
  const [sourceWeek, setSourceWeek] = useState(() => addDays(week, -7));
  const [targetWeek, setTargetWeek] = useState(week);
  const [preview, setPreview] = useState<CopyWeekPreview | null>(null);
  // One id for the copy, its override and any retry: a repeat answers the first run's result.
  const [requestId, setRequestId] = useState(newRequestId);

  // A week changed after a preview takes the preview, and the copy button with it, away; a press of
  // that button that leaves a week field, which hands its typed week on, is told why nothing was
  // copied.
  const [previewDropped, setPreviewDropped] = useState(false);
  const copyPress = useHandOnPress({
    off: preview === null || !canCopy(preview),
    onPress: () => copy(),
    className: "primary",
  });
  const changeWeek = (current: string, set: (value: string) => void) => (typed: string) => {
    const next = copyWeekField(typed, weekStart);
    if (next === current) return;
    set(next);
    setPreviewDropped(preview !== null && copyPress.underWay());
    setPreview(null);
    setRequestId(newRequestId());
  };

  const showPreview = () =>
    run(async () => {
      setPreviewDropped(false);
      setPreview(await callNative("copy_preview", { sourceWeek, targetWeek, location }));
      return false;
    });

  const copy = () =>
    run(() => saveWithWarnings("copy_week", { sourceWeek, targetWeek, location, requestId }, onClose), "Week copied locally.");

  return (
    <Modal
      title="Copy week"
      onClose={() => {
        if (!busy) onClose();
      }}
    >
      <p>{copyIntro(location)}</p>
      <fieldset className="busy-fieldset" disabled={busy}>
        <div className="form-grid">
          <Field label="Source week start">
            <WeekDateField value={sourceWeek} onChange={changeWeek(sourceWeek, setSourceWeek)} />
          </Field>
          <Field label="Destination week start">
            <WeekDateField value={targetWeek} onChange={changeWeek(targetWeek, setTargetWeek)} />
          </Field>
        </div>
        <button type="button" disabled={!canPreviewCopy(sourceWeek, targetWeek)} onClick={showPreview}>
          Preview copy
        </button>
        {previewDropped && (
          <p className="warning" role="alert">
            The weeks changed since the preview, so nothing was copied. Preview the copy again.
          </p>
        )}
        {preview && (
          <div className="copy-preview">
            <h3>{preview.shifts.length} shifts to copy</h3>
            {preview.conflicts.length > 0 && (
              <>
                <p className="error">Blocking conflicts must be resolved first.</p>
                <ul>
                  {preview.conflicts.map((conflict, index) => (
                    <li key={index}>{conflict}</li>
                  ))}
                </ul>
              </>
            )}
            {preview.warnings.length > 0 && (
              <>
                <h4>Warnings</h4>
                <ul>
                  {preview.warnings.map((warning, index) => (
                    <li key={index}>{warning}</li>
                  ))}
                </ul>
              </>
            )}
            <div className="preview-list">
              {preview.shifts.map((shift, index) => {
                const line = copyPreviewLine(shift, employees);
                return (
                  <div key={index}>
                    <strong>{line.name}</strong>
                    {line.rest}
                  </div>
                );
              })}
            </div>
            <ActionRow>
              <button type="button" onClick={onClose}>
                Cancel
              </button>
              <button type="button" {...copyPress.buttonProps}>
                Copy {preview.shifts.length} shifts
              </button>
            </ActionRow>
          </div>
        )}
      </fieldset>
    </Modal>
  );
}

// A date field that stands for a week. The date typed counts as soon as it reads as a date, so
// "Preview copy" takes it without the field being left first; the field goes on showing what is
// typed until it is left, because moving the text to its week's first day under the user's fingers
// would change the day and month being typed. Text that is not a date counts as no week.
function WeekDateField({ value, onChange }: { value: string; onChange: (typed: string) => void }) {
  return <DateField required value={value} onChange={onChange} onInvalid={() => onChange("")} />;
}
