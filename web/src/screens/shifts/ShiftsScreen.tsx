// The Shifts tab: reusable shift types as cards, their dialog and the delete confirmation.

import { useState } from "react";
import type { LoadResult, ShiftTemplate } from "../../types";
import type { RunAction } from "../screenProps";
import { callNative } from "../../native";
import { ActionRow, EmptyNote, Modal } from "../../shared/blocks";
import { ShiftTypeDialog, type ShiftTypeDraft } from "./ShiftTypeDialog";
import "./shifts.css";

const newShiftType = (): ShiftTypeDraft => ({ name: "", start: "09:00", end: "17:00", breakMinutes: 30, role: "" });

function ShiftTypeCard({
  template,
  onEdit,
  onDelete,
}: {
  template: ShiftTemplate;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const location = template.location ?? "";
  return (
    // The screen's title is the page's level-1 heading, so each card's name is the next level.
    <article className="panel template">
      <h2>{template.name}</h2>
      <p className="template-time">
        {template.start} – {template.end}
        {/* "%H:%M" texts compare as times of day */}
        {template.end <= template.start && <small> next day</small>}
      </p>
      <p className="muted">
        {template.role === "" ? "Any role" : template.role} · {template.breakMinutes} min unpaid break
        {location !== "" && ` · ${location}`}
      </p>
      <ActionRow>
        <button type="button" onClick={onEdit}>
          Edit
        </button>
        <button type="button" className="danger" onClick={onDelete}>
          Delete
        </button>
      </ActionRow>
    </article>
  );
}

export function ShiftsScreen({ data, run, busy }: { data: LoadResult; run: RunAction; busy: boolean }) {
  const [edited, setEdited] = useState<ShiftTypeDraft | null>(null);
  const [candidate, setCandidate] = useState<ShiftTemplate | null>(null);

  return (
    <>
      <div className="toolbar">
        <span className="muted">Reusable shift times. Assign them manually in the shift form.</span>
        <span className="spacer" />
        <button type="button" className="primary" onClick={() => setEdited(newShiftType())}>
          + Add shift
        </button>
      </div>

      {data.templates.length === 0 ? (
        <EmptyNote>No shift types yet. Create one for your common shift times.</EmptyNote>
      ) : (
        <div className="template-grid">
          {data.templates.map((template) => (
            <ShiftTypeCard
              key={template.id}
              template={template}
              onEdit={() => setEdited({ ...template })}
              onDelete={() => setCandidate(template)}
            />
          ))}
        </div>
      )}

      {edited && (
        <ShiftTypeDialog
          shiftType={edited}
          data={data}
          busy={busy}
          onChange={setEdited}
          onClose={() => setEdited(null)}
          onSave={(shiftType) =>
            run(async () => {
              await callNative("template_save", shiftType);
              setEdited(null);
            }, "Shift type saved.")
          }
        />
      )}

      {candidate && (
        // A delete already sent still completes and reports, so this closes at any time.
        <Modal title="Delete shift type?" onClose={() => setCandidate(null)}>
          <p>Delete “{candidate.name}”? Existing shifts keep their times.</p>
          <ActionRow>
            <button type="button" disabled={busy} onClick={() => setCandidate(null)}>
              Cancel
            </button>
            <button
              type="button"
              className="danger"
              disabled={busy}
              onClick={() =>
                run(async () => {
                  await callNative("template_delete", { id: candidate.id });
                  setCandidate(null);
                }, "Shift type deleted.")
              }
            >
              Delete shift type
            </button>
          </ActionRow>
        </Modal>
      )}
    </>
  );
}
