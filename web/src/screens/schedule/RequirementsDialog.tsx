// The week's staffing requirements at the shown location: the list of shifts with their coverage, or
// the form that adds or edits one shift's requirements. The dialog decides which shows, and which
// shift group the list narrows to.

import { useState } from "react";
import type { LoadResult, StaffingRequirement } from "../../types";
import type { RequirementScope } from "../../operations";
import { callNative } from "../../native";
import { ActionRow, Modal } from "../../shared/blocks";
import { roleCatalog } from "../../shared/records";
import type { RunAction } from "../screenProps";
import type { ShiftDefinition } from "./board";
import { RequirementForm } from "./RequirementForm";
import { RequirementList } from "./RequirementList";
import {
  canSave,
  editsStoredRows,
  matchingTemplateId,
  newGroupForm,
  saveRequest,
  shiftKey,
  storedGroupForm,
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

  const groups = weekGroups(data.requirements, week, location);
  const listed = selectedKey === null ? groups : groups.filter((group) => shiftKey(group[0]) === selectedKey);
  const selectedGroup = selectedKey === null ? undefined : listed[0];
  const stored = form !== null && editsStoredRows(form);
  const fixedShift = form !== null && (stored || initialShift !== undefined);

  const openForm = (value: GroupForm) => {
    const editing = editsStoredRows(value);
    setPickedType(matchingTemplateId(value, templates));
    setScope(editing ? "day" : initialScope);
    if (editing) setSelectedKey(shiftKey(value));
    setForm(value);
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
    // Kept, out of sight, under a shift opened from it: its Assign button takes the focus back when
    // that shift closes.
    <Modal
      title={title}
      wide={form === null}
      hidden={hidden}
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
        <RequirementForm
          form={form}
          scope={scope}
          pickedType={pickedType}
          templates={templates}
          roles={roles}
          week={week}
          location={location}
          initialDate={initialDate}
          offersScopes={initialScope === "week"}
          stored={stored}
          fixedShift={fixedShift}
          timezone={data.settings!.timezone}
          busy={busy}
          onChange={setForm}
          onScope={setScope}
          onPickType={setPickedType}
          onSave={save}
          onCancel={cancelForm}
        />
      ) : (
        <fieldset className="busy-fieldset" disabled={busy}>
          {selectedKey !== null && (
            <button type="button" onClick={() => setSelectedKey(null)}>
              View all weekly requirements
            </button>
          )}
          <button type="button" className="primary" onClick={() => openForm(newGroupForm(initialDate, initialShift))}>
            + Add shift
          </button>
          <RequirementList
            groups={listed}
            templates={templates}
            onAssign={assign}
            onEdit={(group) => openForm(storedGroupForm(group))}
            onRemove={remove}
          />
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
