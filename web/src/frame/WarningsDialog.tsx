// Rules a manager may override come back as warnings and store nothing; this dialog asks for the
// override and sends the very same save again with it.

import type { OverridableOperation, PayloadOf } from "../operations";
import { callNative } from "../native";
import { ActionRow, Modal } from "../shared/blocks";
import type { RunAction } from "../screens/screenProps";

// The warnings an overridable save answered with instead of saving, or null when it saved.
export function heldWarnings(answer: unknown): string[] | null {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer) || !("warnings" in answer)) return null;
  return Array.isArray(answer.warnings) ? answer.warnings.map(String) : [];
}

// The held save: the payload exactly as it was sent, to be sent again with the override.
export interface PendingWarnings<Op extends OverridableOperation = OverridableOperation> {
  warnings: string[];
  op: Op;
  payload: PayloadOf<Op>;
  complete?: () => void;
}

export function WarningsDialog({
  pending,
  busy,
  run,
  onDrop,
}: {
  pending: PendingWarnings;
  busy: boolean;
  run: RunAction;
  onDrop: () => void;
}) {
  const override = () =>
    run(async () => {
      const answer = await callNative(pending.op, { ...pending.payload, override: true });
      if (heldWarnings(answer) !== null) {
        throw new Error("The save was not completed. Review the scheduling warnings again.");
      }
      pending.complete?.();
      onDrop();
    }, "Saved with manager override.");

  return (
    <Modal
      title="Review scheduling warnings"
      onClose={() => {
        if (!busy) onDrop();
      }}
    >
      <p>The following warnings require your explicit manager override. Overlaps cannot be overridden.</p>
      <ul className="warning-list">
        {pending.warnings.map((warning, index) => (
          <li key={index}>{warning}</li>
        ))}
      </ul>
      <ActionRow>
        <button type="button" disabled={busy} onClick={onDrop}>
          Cancel save
        </button>
        <button type="button" className="primary" disabled={busy} onClick={override}>
          Override warnings and save
        </button>
      </ActionRow>
    </Modal>
  );
}
