// The week's other actions: the Smart Fill result, the print dialog and the publish confirmation.

import type { Employee } from "../../types";
import { ActionRow, Field, FormDialog, Modal } from "../../shared/blocks";
import { fillSummary, publishText, unfilledLine, weekRangeText, type FillResult, type PrintLayout } from "./actions";
import { locationLabel } from "./week";

// The panel's status region stays in the page between runs, and only its content comes and goes, so
// that a screen reader announces each result.
export function FillResultPanel({ result, location }: { result: FillResult | null; location: string }) {
  return (
    <section className={result ? "panel auto-fill-result" : undefined} role="status">
      {result && (
        <>
          <p>
            <strong>{fillSummary(result.count, location)}</strong>
          </p>
          <p>Existing assignments are preserved. Publish when ready.</p>
          {result.unfilled.length > 0 ? (
            <div className="warning">
              <h3>Unfilled staffing needs</h3>
              {result.unfilled.map((entry, index) => (
                <p key={`${entry.id}:${index}`}>{unfilledLine(entry)}</p>
              ))}
            </div>
          ) : (
            <p>All required staff slots are filled.</p>
          )}
        </>
      )}
    </section>
  );
}

export function PrintDialog({
  week,
  location,
  employees,
  layout,
  employeeId,
  busy,
  onLayout,
  onEmployee,
  onSave,
  onClose,
}: {
  week: string;
  location: string;
  employees: Employee[];
  layout: PrintLayout;
  employeeId: string;
  busy: boolean;
  onLayout: (layout: PrintLayout) => void;
  onEmployee: (employeeId: string) => void;
  onSave: () => void;
  onClose: () => void;
}) {
  return (
    <FormDialog title="Print schedule PDF" busy={busy} onClose={onClose} onSubmit={onSave} submitLabel="Save PDF">
      <p>
        {locationLabel(location)} · {weekRangeText(week)}
      </p>
      <Field label="Print layout">
        <select value={layout} onChange={(event) => onLayout(event.target.value as PrintLayout)}>
          <option value="schedule_weekly">By Weekly - shifts and days</option>
          <option value="schedule">By employee - employees and days</option>
        </select>
      </Field>
      {layout === "schedule" && (
        <Field label="Employee to print">
          <select value={employeeId} onChange={(event) => onEmployee(event.target.value)}>
            <option value="">All employees</option>
            {employees.map((employee) => (
              <option key={employee.id} value={employee.id}>
                {employee.name}
              </option>
            ))}
          </select>
        </Field>
      )}
    </FormDialog>
  );
}

// Escape closes the confirmation even while the publication runs; its "×" is disabled meanwhile.
export function PublishDialog({
  week,
  location,
  republish,
  onPublish,
  onClose,
}: {
  week: string;
  location: string;
  republish: boolean;
  onPublish: () => void;
  onClose: () => void;
}) {
  return (
    <Modal title={republish ? "Republish this week?" : "Publish this week?"} onClose={onClose}>
      <p>{publishText(location, week)}</p>
      <ActionRow>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary" onClick={onPublish}>
          Publish locally
        </button>
      </ActionRow>
    </Modal>
  );
}
