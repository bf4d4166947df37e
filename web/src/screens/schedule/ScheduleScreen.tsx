// The Schedule tab: one week at one work location, as a board of shifts or a grid of employees, with
// its publication status and the week's actions. Every operation runs through the frame's runAction.

import { memo, useCallback, useMemo, useState } from "react";
import type { Employee, Fold, Shift, StaffingRequirement } from "../../types";
import type { RequirementScope } from "../../operations";
import { callNative } from "../../native";
import { todayInZone, weekStartOf } from "../../shared/calendar";
import { StatusLine } from "../../shared/blocks";
import { WeekPicker } from "../../shared/WeekPicker";
import { roleCatalog } from "../../shared/records";
import type { ScreenProps } from "../screenProps";
import { exportPayload, printEmployees, type FillResult, type PrintLayout } from "./actions";
import type { ShiftDefinition } from "./board";
import { CopyWeekDialog } from "./CopyWeekDialog";
import { EmployeeGrid } from "./EmployeeGrid";
import { RequirementsDialog } from "./RequirementsDialog";
import { newRequestId } from "./requestId";
import { ShiftEditor } from "./ShiftEditor";
import { FillResultPanel, PrintDialog, PublishDialog } from "./WeekActions";
import { WeekBoard } from "./WeekBoard";
import {
  currentLocation,
  dateInWeek,
  hasRequirementInWeek,
  locationLabel,
  locationList,
  locationStatus,
  movedShift,
  newShiftValue,
  storedShiftValue,
  type GridFilters,
  type ShiftValue,
} from "./week";
import "./schedule.css";

interface RequirementsRequest {
  date: string;
  create: boolean;
  initialShift?: ShiftDefinition;
  scope?: RequirementScope;
  requirementId?: string;
}

// The screen shows one dialog at a time. A shift opened from the requirements dialog goes over it:
// that dialog stays underneath, hidden, with its list and form as they were, until the shift closes.
type OpenDialog =
  | { kind: "requirements"; request: RequirementsRequest }
  | { kind: "shift"; value: ShiftValue; over?: RequirementsRequest }
  | { kind: "copy" }
  | { kind: "print" }
  | { kind: "publish" };

function withoutRequirements(dialog: OpenDialog | null): OpenDialog | null {
  if (dialog?.kind === "requirements") return null;
  if (dialog?.kind === "shift" && dialog.over) return { kind: "shift", value: dialog.value };
  return dialog;
}

function withoutShift(dialog: OpenDialog | null): OpenDialog | null {
  if (dialog?.kind !== "shift") return dialog;
  return dialog.over ? { kind: "requirements", request: dialog.over } : null;
}

// The board and the grid draw hundreds of cards: they render again only when what they show changes,
// not for each key typed into a dialog over them (the shift editor's draft lives in this screen).
const MemoWeekBoard = memo(WeekBoard);
const MemoEmployeeGrid = memo(EmployeeGrid);

export function ScheduleScreen({ data, week, setWeek, run, saveWithWarnings, busy }: Omit<ScreenProps, "tab">) {
  const settings = data.settings!;
  const [view, setView] = useState<"week" | "employee">("week");
  const [chosenLocation, setChosenLocation] = useState<string | null>(null);
  const [gridFilters, setGridFilters] = useState<GridFilters>({ search: "", role: "" });
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const [fillResult, setFillResult] = useState<FillResult | null>(null);
  const [fileStatus, setFileStatus] = useState("");
  // The print choices outlast the dialog: opened again, it offers what was chosen last.
  const [printLayout, setPrintLayout] = useState<PrintLayout>("schedule_weekly");
  const [printEmployee, setPrintEmployee] = useState("");

  const locations = locationList(data);
  const location = currentLocation(chosenLocation, data);
  const status = locationStatus(data, location);
  const printable = dialog?.kind === "print" ? printEmployees(data.employees, data.shifts, location) : [];
  // A choice made at another location is kept, but is shown and sent only while the dialog offers
  // that employee: the PDF never holds someone the manager cannot see chosen.
  const printEmployeeShown = printable.some((employee) => employee.id === printEmployee) ? printEmployee : "";
  const today = todayInZone(settings.timezone);
  const edited = dialog?.kind === "shift" ? dialog : null;
  let requirements: RequirementsRequest | undefined;
  if (dialog?.kind === "requirements") requirements = dialog.request;
  else if (dialog?.kind === "shift") requirements = dialog.over;

  // Another location is another week's worth of needs: what was shown for the last one goes. This is
  // done while rendering, not in an effect: an effect that has not run yet when the first click lands
  // would close the dialog that click opened.
  const [shownLocation, setShownLocation] = useState(location);
  if (shownLocation !== location) {
    setShownLocation(location);
    setFillResult(null);
    setDialog(withoutRequirements(dialog));
  }

  const close = () => setDialog(null);
  // An action that ends after its dialog could have been closed closes only that dialog.
  const closeDialog = (kind: "copy" | "print" | "publish") =>
    setDialog((current) => (current?.kind === kind ? null : current));
  const openRequirements = useCallback(
    (request: RequirementsRequest) => setDialog({ kind: "requirements", request }),
    [],
  );
  const openShift = useCallback((value: ShiftValue) => setDialog({ kind: "shift", value }), []);
  const openEditor = useCallback((shift: Shift) => openShift(storedShiftValue(shift)), [openShift]);
  // A save that completes after the manager's override closes whatever editor is open by then.
  const closeEditor = () => setDialog(withoutShift);

  const saveShift = useCallback(
    (payload: ShiftValue, notice: string, complete?: () => void) =>
      run(() => saveWithWarnings("shift_save", payload, complete), notice),
    [run, saveWithWarnings],
  );

  const moveOnBoard = useCallback(
    (shift: Shift, date: string) => saveShift(movedShift(shift, date), "Shift moved."),
    [saveShift],
  );
  const moveOnGrid = useCallback(
    (shift: Shift, employee: Employee, date: string) => saveShift(movedShift(shift, date, employee.id), "Shift moved."),
    [saveShift],
  );
  const addOnGrid = useCallback(
    (employee: Employee, date: string) => openShift(newShiftValue(employee, date, location)),
    [openShift, location],
  );

  const addRequirement = useCallback(
    (date: string, initialShift?: ShiftDefinition, scope?: RequirementScope) =>
      openRequirements({ date, create: true, initialShift, scope }),
    [openRequirements],
  );
  const viewNeed = useCallback(
    (requirement: StaffingRequirement) =>
      openRequirements({ date: requirement.date, create: false, requirementId: requirement.id }),
    [openRequirements],
  );
  const boardData = useMemo(() => ({ ...data, week: { status } }), [data, status]);

  const smartFill = () =>
    run(async () => {
      setFillResult(null);
      if (!hasRequirementInWeek(data.requirements, week, location)) {
        openRequirements({ date: week, create: true });
        return false;
      }
      const preview = await callNative("staffing_preview", { week, location, priority: "balanced" });
      let count = 0;
      if (preview.proposals.length > 0) {
        const applied = await callNative("staffing_apply", {
          week: preview.week,
          revision: preview.revision,
          requestId: newRequestId(),
          proposals: preview.proposals,
        });
        count = applied.count;
      }
      setFillResult({ count, unfilled: preview.unfilled });
      // Nothing was added without proposals: the week on screen is still current.
      return preview.proposals.length > 0 ? undefined : false;
    });

  const savePdf = () =>
    run(async () => {
      const answer = await callNative("export", exportPayload(week, printLayout, location, printEmployeeShown));
      if (answer.saved) {
        setFileStatus(`Schedule PDF saved: ${answer.path}`);
        closeDialog("print");
      } else {
        setFileStatus("PDF export canceled.");
      }
      return false;
    });

  const publish = () =>
    run(async () => {
      await callNative("publish", { week, location });
      closeDialog("publish");
    }, "Week published locally.");

  return (
    <div className="schedule-screen">
      <div className="toolbar schedule-toolbar">
        <WeekPicker week={week} onChange={setWeek} />
        <button type="button" data-focus-key="today" onClick={() => setWeek(weekStartOf(today, settings.weekStart))}>
          Today
        </button>
        <span className={`badge status-${status.toLowerCase()}`}>{status}</span>
        <span className="spacer" />
        <button type="button" className="primary" onClick={() => addRequirement(dateInWeek(today, week))}>
          + Add shift
        </button>
      </div>

      <section className="week-intro">
        <div>
          <p className="eyebrow">DRAG. DROP. CHECK.</p>
          <h2>Build the week visually.</h2>
          <p>Move shift cards between days. Review your team and staffing needs before publishing.</p>
        </div>
        <div className="week-intro-actions">
          <button type="button" onClick={() => setDialog({ kind: "copy" })}>
            Copy week
          </button>
          <button type="button" disabled={busy} onClick={smartFill}>
            Smart Fill / Auto-fill
          </button>
          <button type="button" onClick={() => openRequirements({ date: week, create: false })}>
            Shift requirements
          </button>
          <button type="button" disabled={busy} onClick={() => setDialog({ kind: "print" })}>
            Print schedule PDF
          </button>
          {/* Only marked disabled once the week is published: the focus, given back to it when the
              confirmation closes, stays where the manager was. */}
          <button
            type="button"
            className="primary publish-week"
            data-focus-key="publish"
            aria-disabled={status === "Published"}
            onClick={() => status !== "Published" && setDialog({ kind: "publish" })}
          >
            {status === "Changed" ? "Republish" : "Publish"}
          </button>
        </div>
      </section>
      {/* Under the button that asked for it, where the manager looks: the page is never scrolled to it. */}
      <FillResultPanel result={fillResult} location={location} />

      {dialog?.kind === "print" && (
        <PrintDialog
          week={week}
          location={location}
          employees={printable}
          layout={printLayout}
          employeeId={printEmployeeShown}
          busy={busy}
          onLayout={setPrintLayout}
          onEmployee={setPrintEmployee}
          onSave={savePdf}
          onClose={close}
        />
      )}
      <div className="toolbar schedule-view-controls">
        <div className="view-switch" role="group" aria-label="Schedule views">
          <button type="button" aria-pressed={view === "week"} onClick={() => setView("week")}>
            By Weekly
          </button>
          <button type="button" aria-pressed={view === "employee"} onClick={() => setView("employee")}>
            By employee
          </button>
        </div>
        <label className="location-filter">
          <span>Location</span>
          <select
            aria-label="Schedule location"
            disabled={busy}
            value={location}
            onChange={(event) => setChosenLocation(event.target.value)}
          >
            {(locations.length > 0 ? locations : [""]).map((name) => (
              <option key={name} value={name}>
                {locationLabel(name)}
              </option>
            ))}
          </select>
        </label>
      </div>
      {/* A line of its own under the view controls, as on Reports: a long path takes the page's width,
          not the room beside the controls. */}
      <StatusLine text={fileStatus} />

      {view === "week" && (
        <MemoWeekBoard
          key={location}
          data={boardData}
          week={week}
          location={location}
          busy={busy}
          onAdd={addRequirement}
          onEdit={openEditor}
          onMove={moveOnBoard}
          onNeed={viewNeed}
        />
      )}

      {requirements && (
        <RequirementsDialog
          key={`${location}\n${requirements.date}\n${requirements.create}`}
          data={data}
          week={week}
          location={location}
          initialDate={requirements.date}
          create={requirements.create}
          initialShift={requirements.initialShift}
          initialRequirementId={requirements.requirementId}
          initialScope={requirements.scope}
          hidden={dialog?.kind === "shift"}
          run={run}
          busy={busy}
          onClose={close}
          onAssign={(value) => setDialog({ kind: "shift", value, over: requirements })}
        />
      )}

      {view === "employee" && (
        <MemoEmployeeGrid
          data={data}
          week={week}
          location={location}
          today={today}
          busy={busy}
          filters={gridFilters}
          onFilters={setGridFilters}
          onAdd={addOnGrid}
          onEdit={openEditor}
          onMove={moveOnGrid}
        />
      )}

      {edited && (
        <ShiftEditor
          value={edited.value}
          employees={data.employees}
          shifts={data.shifts}
          templates={data.templates}
          roles={roleCatalog(data)}
          locations={(data.locations ?? []).filter((entry) => entry.name === location)}
          timezone={settings.timezone}
          lockedLocation={location}
          busy={busy}
          onChange={(value) => setDialog((current) => (current?.kind === "shift" ? { ...current, value } : current))}
          onClose={closeEditor}
          onSave={() => saveShift(edited.value, "Shift saved.", closeEditor)}
          onDelete={() =>
            run(async () => {
              await callNative("shift_delete", { id: edited.value.id! });
              closeEditor();
            }, "Shift deleted.")
          }
          onDuplicate={(startLocal: string, endLocal: string, startFold: Fold, endFold: Fold) =>
            run(
              () => saveWithWarnings("shift_duplicate", { id: edited.value.id!, startLocal, endLocal, startFold, endFold }, closeEditor),
              "Shift duplicated.",
            )
          }
        />
      )}
      {dialog?.kind === "copy" && (
        <CopyWeekDialog
          week={week}
          employees={data.employees}
          weekStart={settings.weekStart}
          location={location}
          busy={busy}
          run={run}
          saveWithWarnings={saveWithWarnings}
          onClose={() => closeDialog("copy")}
        />
      )}
      {dialog?.kind === "publish" && (
        <PublishDialog
          week={week}
          location={location}
          republish={status === "Changed"}
          onPublish={publish}
          onClose={close}
        />
      )}
    </div>
  );
}
