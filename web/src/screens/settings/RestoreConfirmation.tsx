// The last step before a chosen backup replaces the workspace: what the backup holds, and a box the
// user must tick.

import type { RestorePreview } from "../../types";
import { ActionRow, Modal } from "../../shared/blocks";

export function RestoreConfirmation({
  preview,
  confirmed,
  busy,
  onConfirmedChange,
  onCancel,
  onRestore,
}: {
  preview: RestorePreview;
  confirmed: boolean;
  busy: boolean;
  onConfirmedChange: (confirmed: boolean) => void;
  onCancel: () => void;
  onRestore: () => void;
}) {
  const details: [string, string | number][] = [
    ["Created", preview.createdAt],
    ["Owner account", preview.owner],
    ["Schema version", preview.schemaVersion],
    ["Employees", preview.employeeCount],
    ["Shifts", preview.shiftCount],
  ];
  return (
    <Modal
      title="Replace this local workspace?"
      onClose={() => {
        if (!busy) onCancel();
      }}
    >
      <p>
        The backup passed native validation. Restoring replaces the current local scheduling data. A pre-restore
        snapshot is created automatically.
      </p>
      <dl className="restore-details">
        {details.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{String(value)}</dd>
          </div>
        ))}
      </dl>
      <label className="check">
        <input type="checkbox" checked={confirmed} onChange={(event) => onConfirmedChange(event.target.checked)} />
        <span>I confirm that this backup will replace my current local data.</span>
      </label>
      <ActionRow>
        <button type="button" disabled={busy} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="danger" disabled={busy || !confirmed} onClick={onRestore}>
          Replace data and restore
        </button>
      </ActionRow>
    </Modal>
  );
}
