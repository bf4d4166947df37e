// The "By Weekly" view: one row per shift, one column per day; each cell holds the shift's open needs
// and its cards. Changes go back to the screen through the callbacks; the board itself sends nothing.

import { useMemo, useState, type CSSProperties, type DragEvent } from "react";
import type { Employee, LoadResult, Shift, StaffingRequirement, WeekStatus } from "../../types";
import type { RequirementScope } from "../../operations";
import { formatClock, formatDayLabel, hoursText, todayInZone } from "../../shared/calendar";
import { roleColor, shiftNetMinutes, worksAtLocation } from "../../shared/records";
import { formatTime } from "../../shared/typedTimes";
import {
  NO_FILTERS,
  boardDropMoves,
  boardRoles,
  boardRows,
  cardNotes,
  cellContent,
  dayTotals,
  fullyStaffed,
  needLines,
  requirementsInView,
  shiftsByRow,
  shiftsInView,
  showsCardLocations,
  weekMetrics,
  type BoardFilters,
  type ShiftDefinition,
  type ShiftRow,
} from "./board";
import { dateInWeek, locationOf, weekDates } from "./week";

export interface WeekBoardProps {
  data: LoadResult & { week: { status: WeekStatus } };
  week: string;
  location: string;
  busy: boolean;
  onAdd: (date: string, definition?: ShiftDefinition, scope?: RequirementScope) => void;
  onEdit: (shift: Shift) => void;
  onMove: (shift: Shift, date: string) => void;
  onNeed: (requirement: StaffingRequirement) => void;
}

const STATUSES: WeekStatus[] = ["Draft", "Published", "Changed"];
const FOOTNOTE =
  "Drag cards between days or open a card to edit. Overnight cards appear on both days. Totals count only hours " +
  "within this week, once on the start date (carry-ins on the first day). Status applies to this location’s week.";
const COVERAGE_TOOLTIP =
  "Staffing coverage uses saved requirements, filtered by location and role. Employee and status filters affect shift cards only.";

export function WeekBoard({ data, week, location, busy, onAdd, onEdit, onMove, onNeed }: WeekBoardProps) {
  const [filters, setFilters] = useState<BoardFilters>(NO_FILTERS);
  const [dropDate, setDropDate] = useState("");
  const settings = data.settings!;
  const status = data.week.status;
  const today = todayInZone(settings.timezone);
  const dates = weekDates(week);

  const roles = useMemo(() => boardRoles(data), [data]);
  const shifts = shiftsInView(data.shifts, week, location, filters, status);
  const requirements = requirementsInView(data.requirements, week, location, filters.role);
  const rows = boardRows(data.templates, requirements, shifts, location);
  const metrics = weekMetrics(shifts, requirements, status);
  const employeeById = new Map(data.employees.map((employee) => [employee.id, employee]));
  const showLocations = showsCardLocations(data.shifts);
  const scheduledHere = new Set(
    data.shifts.filter((shift) => locationOf(shift) === location).map((shift) => shift.employeeId),
  );
  const employeeChoices = data.employees.filter(
    (employee) => (employee.active && worksAtLocation(employee, location)) || scheduledHere.has(employee.id),
  );
  const rowShifts = shiftsByRow(shifts, requirements, data.templates, location);

  const setFilter = (key: keyof BoardFilters) => (value: string) => setFilters({ ...filters, [key]: value });

  const dragOver = (date: string | null) => (event: DragEvent) => {
    if (busy) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    if (date !== null) setDropDate(date);
  };
  const drop = (date: string) => (event: DragEvent) => {
    event.preventDefault();
    setDropDate("");
    const id = event.dataTransfer.getData("text/plain");
    const shift = data.shifts.find((candidate) => candidate.id === id);
    if (boardDropMoves(shift, date, location, data.employees, busy)) onMove(shift, date);
  };

  return (
    <section className="visual-week" aria-label="Visual week schedule">
      <div className="board-filters">
        <label>
          <span>Employee</span>
          <select aria-label="Schedule employee" value={filters.employeeId} onChange={(e) => setFilter("employeeId")(e.target.value)}>
            <option value="">All employees</option>
            {employeeChoices.map((employee) => (
              <option key={employee.id} value={employee.id}>
                {employee.active ? employee.name : `${employee.name} · Archived`}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>Role</span>
          <select aria-label="Week role" value={filters.role} onChange={(e) => setFilter("role")(e.target.value)}>
            <option value="">All roles</option>
            {roles.map((role) => (
              <option key={role} value={role}>
                {role}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>Status</span>
          <select aria-label="Schedule status" value={filters.status} onChange={(e) => setFilter("status")(e.target.value)}>
            <option value="">All shifts</option>
            {STATUSES.map((choice) => (
              <option key={choice} value={choice}>
                {choice}
              </option>
            ))}
          </select>
        </label>
        <div className="board-legend">
          <span>
            <i className="draft-dot" />
            Draft
          </span>
          <span>
            <i className="published-dot" />
            Published
          </span>
          <span>
            <i className="changed-dot" />
            Changed
          </span>
        </div>
      </div>

      <div className="week-metrics" role="group" aria-label="Week summary">
        <Metric glyph="▦" value={metrics.shifts} caption="In this view" />
        <Metric glyph="◷" value={metrics.hours} caption="After unpaid breaks" />
        <Metric glyph="♙" value={metrics.employees} caption="Scheduled this week" />
        <Metric glyph="◎" value={metrics.coverage.value} caption={metrics.coverage.caption} title={COVERAGE_TOOLTIP} />
        <Metric glyph="◇" value={status} caption="Location publication status" />
      </div>

      <div className="week-board-scroll">
        <div className="week-board shift-week-board" onDragEnd={() => setDropDate("")}>
          <div className="shift-column-heading">Shift</div>
          {dates.map((date) => {
            const totals = dayTotals(shifts, week, date);
            const isToday = date === today;
            return (
              <div
                key={date}
                role="group"
                className={isToday ? "week-day week-column-header is-today" : "week-day week-column-header"}
                aria-label={formatDayLabel(date, { weekday: "long", month: "short", day: "numeric" })}
                onDragOver={dragOver(null)}
                onDrop={drop(date)}
              >
                <strong>{formatDayLabel(date, { weekday: "short" })}</strong>
                <span className="week-day-date">
                  {formatDayLabel(date)}
                  {isToday ? " · Today" : ""}
                </span>
                <button type="button" className="day-add" aria-label={`Add shift on ${formatDayLabel(date)}`} onClick={() => onAdd(date)}>
                  +
                </button>
                <span className="day-totals">
                  <span>{totals.count}</span>
                  <span>{totals.hours}</span>
                </span>
              </div>
            );
          })}
          {rows.length === 0 && (
            <div className="week-grid-empty">
              No shifts configured yet. Create shift types in Shifts or use Add shift to create a requirement.
            </div>
          )}
          {rows.map((row) => (
            <div key={row.key} className="week-shift-row">
              <div className="shift-row-heading">
                <strong>{row.name}</strong>
                <span className="shift-row-times">
                  {formatTime(row.start, settings.timeFormat)}–{formatTime(row.end, settings.timeFormat)}
                </span>
                {row.end <= row.start && <span className="shift-row-times">Ends next day</span>}
                <button type="button" onClick={() => onAdd(dateInWeek(today, week), row.definition, "week")}>
                  + Add requirement
                </button>
              </div>
              {dates.map((date) => (
                <BoardCell
                  key={date}
                  row={row}
                  date={date}
                  isToday={date === today}
                  isDropTarget={date === dropDate}
                  shifts={rowShifts.get(row.key) ?? []}
                  requirements={requirements}
                  data={data}
                  location={location}
                  status={status}
                  busy={busy}
                  roles={roles}
                  employeeById={employeeById}
                  showLocations={showLocations}
                  onAdd={onAdd}
                  onEdit={onEdit}
                  onNeed={onNeed}
                  onDragOver={dragOver(date)}
                  onDragLeave={() => setDropDate("")}
                  onDrop={drop(date)}
                />
              ))}
            </div>
          ))}
        </div>
      </div>

      <p className="board-footnote">Showing filtered shifts. {FOOTNOTE}</p>
    </section>
  );
}

function Metric({ glyph, value, caption, title }: { glyph: string; value: string; caption: string; title?: string }) {
  return (
    <div className="week-metric" title={title}>
      <span className="metric-icon" aria-hidden="true">
        {glyph}
      </span>
      <span>
        <strong>{value}</strong>
        <small>{caption}</small>
      </span>
    </div>
  );
}

function BoardCell({
  row,
  date,
  isToday,
  isDropTarget,
  shifts,
  requirements,
  data,
  location,
  status,
  busy,
  roles,
  employeeById,
  showLocations,
  onAdd,
  onEdit,
  onNeed,
  onDragOver,
  onDragLeave,
  onDrop,
}: {
  row: ShiftRow;
  date: string;
  isToday: boolean;
  isDropTarget: boolean;
  shifts: Shift[];
  requirements: StaffingRequirement[];
  data: LoadResult;
  location: string;
  status: WeekStatus;
  busy: boolean;
  roles: string[];
  employeeById: Map<string, Employee>;
  showLocations: boolean;
  onAdd: WeekBoardProps["onAdd"];
  onEdit: WeekBoardProps["onEdit"];
  onNeed: WeekBoardProps["onNeed"];
  onDragOver: (event: DragEvent) => void;
  onDragLeave: () => void;
  onDrop: (event: DragEvent) => void;
}) {
  const cell = cellContent(row, date, shifts, requirements, data.templates, location);
  const day = formatDayLabel(date);
  const short = cell.groups.filter((group) => !fullyStaffed(group));
  const classes = ["shift-day-cell", isToday && "is-today", isDropTarget && "is-drop-target"].filter(Boolean).join(" ");
  return (
    <div
      role="group"
      className={classes}
      aria-label={`${row.name} on ${day}`}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      {short.map((group) => {
        const lines = needLines(group);
        return (
          <button
            key={group[0].id}
            type="button"
            className="week-need"
            aria-label={`View or edit ${row.name} requirements on ${day}`}
            onClick={() => onNeed(group[0])}
          >
            <strong>{lines.title}</strong>
            <small>{lines.summary}</small>
            {lines.roles.map((line) => (
              <small key={line}>{line}</small>
            ))}
            <span className="requirement-edit-hint">View / Edit requirements</span>
          </button>
        );
      })}
      {cell.shifts.map((shift) => (
        <ShiftCard
          key={shift.id}
          shift={shift}
          date={date}
          employee={employeeById.get(shift.employeeId)}
          status={status}
          busy={busy}
          color={roleColor(shift.role, roles)}
          timeFormat={data.settings!.timeFormat}
          showLocation={showLocations}
          onEdit={onEdit}
        />
      ))}
      {cell.groups.length > 0 && short.length === 0 && (
        <button type="button" className="cell-add-requirement" onClick={() => onNeed(cell.groups[0][0])}>
          View / Edit requirements
        </button>
      )}
      {cell.groups.length === 0 && (
        <button
          type="button"
          className="cell-add-requirement"
          aria-label={`Add ${row.name} requirement on ${day}`}
          onClick={() => onAdd(date, row.definition)}
        >
          + Add requirement
        </button>
      )}
    </div>
  );
}

function ShiftCard({
  shift,
  date,
  employee,
  status,
  busy,
  color,
  timeFormat,
  showLocation,
  onEdit,
}: {
  shift: Shift;
  date: string;
  employee: Employee | undefined;
  status: WeekStatus;
  busy: boolean;
  color: string;
  timeFormat: string;
  showLocation: boolean;
  onEdit: (shift: Shift) => void;
}) {
  const movable = !busy && !!employee?.active;
  return (
    <button
      type="button"
      className="week-shift"
      style={{ "--role-color": color } as CSSProperties}
      draggable={movable}
      disabled={busy}
      onDragStart={(event) => {
        event.dataTransfer.setData("text/plain", shift.id);
        event.dataTransfer.effectAllowed = "move";
      }}
      onClick={() => onEdit(shift)}
    >
      {/* A week shows a few hundred cards, and each element and text node of a card is styled and laid out
          again on every week switch: text stands straight in the flex rows, and the clock glyph is drawn
          by the stylesheet. */}
      <span className="week-shift-name">
        {employee?.name ?? "Unknown employee"}
        <i className={`shift-status ${status.toLowerCase()}`} title={`Week ${status.toLowerCase()}`} />
      </span>
      <span className="week-shift-time">{`${formatClock(shift.startLocal, timeFormat)}–${formatClock(shift.endLocal, timeFormat)}`}</span>
      <span className="week-shift-meta">
        {shift.role || "No role"}
        <span>{`${hoursText(shiftNetMinutes(shift))} h`}</span>
      </span>
      {showLocation && locationOf(shift) !== "" && <span className="week-shift-location">{shift.location}</span>}
      {cardNotes(shift, date, employee).map((note) => (
        <span key={note} className="card-note">
          {note}
        </span>
      ))}
    </button>
  );
}
