// The "By employee" view: one row per employee, one column per day, each cell holding that employee's
// cards. A card dropped on another row or day is saved for that employee on that date.

import type { Dispatch, DragEvent, SetStateAction } from "react";
import type { Employee, LoadResult, Shift } from "../../types";
import { addDays, formatClock, formatDayLabel, hoursText } from "../../shared/calendar";
import { EmptyNote, SearchField } from "../../shared/blocks";
import { employeeRoles } from "../../shared/records";
import {
  employeeRoleOptions,
  employeeShiftsOnDate,
  employeeWeekMinutes,
  gridRows,
  weekDates,
  type GridFilters,
} from "./week";

export interface EmployeeGridProps {
  data: LoadResult;
  week: string;
  location: string;
  today: string;
  busy: boolean;
  // The filters belong to the screen, so they outlast a switch to the board and back.
  filters: GridFilters;
  onFilters: Dispatch<SetStateAction<GridFilters>>;
  onAdd: (employee: Employee, date: string) => void;
  onEdit: (shift: Shift) => void;
  onMove: (shift: Shift, employee: Employee, date: string) => void;
}

export function EmployeeGrid({
  data,
  week,
  location,
  today,
  busy,
  filters,
  onFilters,
  onAdd,
  onEdit,
  onMove,
}: EmployeeGridProps) {
  const rows = gridRows(data, location, filters);
  const dates = weekDates(week);
  const timeFormat = data.settings!.timeFormat;

  const drop = (employee: Employee, date: string) => (event: DragEvent) => {
    event.preventDefault();
    const id = event.dataTransfer.getData("text/plain");
    const shift = data.shifts.find((candidate) => candidate.id === id);
    if (!shift || !employee.active || busy) return;
    onMove(shift, employee, date);
  };

  let body;
  if (data.employees.length === 0) {
    body = <EmptyNote>Add employees in the Employees tab, then click a day to create your first shift.</EmptyNote>;
  } else if (rows.length === 0) {
    body = <EmptyNote>No employees match your filters.</EmptyNote>;
  } else {
    body = (
      <div className="schedule-scroll">
        <table className="schedule">
          <thead>
            <tr>
              <th className="employee-column">Employee / hours</th>
              {dates.map((date) => (
                <th key={date} className={date === today ? "today" : undefined}>
                  <span className="schedule-weekday">{formatDayLabel(date, { weekday: "short" })}</span>
                  <span className="schedule-date">{formatDayLabel(date)}</span>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((employee) => {
              const roles = employeeRoles(employee);
              const target = employee.targetMinutes;
              return (
                <tr key={employee.id}>
                  <th className="employee-column" scope="row">
                    <strong>{employee.name}</strong>
                    <small>
                      {roles.join(", ")}
                      {employee.active ? "" : " · Archived"}
                    </small>
                    <span className="hours">
                      {hoursText(employeeWeekMinutes(data.shifts, employee.id, location))} h
                      {target !== undefined && target !== null ? ` / ${hoursText(target)} target` : ""}
                    </span>
                  </th>
                  {dates.map((date) => (
                    <td
                      key={date}
                      className={date === today ? "today" : undefined}
                      onDragOver={(event) => {
                        if (employee.active) event.preventDefault();
                      }}
                      onDrop={drop(employee, date)}
                    >
                      {employeeShiftsOnDate(data.shifts, employee.id, location, date).map((shift) => (
                        <GridCard
                          key={shift.id}
                          shift={shift}
                          date={date}
                          employee={employee}
                          timeFormat={timeFormat}
                          onEdit={onEdit}
                        />
                      ))}
                      {employee.active && (
                        <button
                          type="button"
                          className="add-shift"
                          aria-label={`Add shift for ${employee.name} on ${formatDayLabel(date)}`}
                          onClick={() => onAdd(employee, date)}
                        >
                          + Add shift
                        </button>
                      )}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    );
  }

  return (
    <>
      <div className="toolbar filters">
        <SearchField
          label="Search employees"
          startText={filters.search}
          onSearch={(search) => onFilters((current) => ({ ...current, search }))}
        />
        <select
          aria-label="Filter role"
          value={filters.role}
          onChange={(event) => {
            const role = event.target.value;
            onFilters((current) => ({ ...current, role }));
          }}
        >
          <option value="">All roles</option>
          {employeeRoleOptions(data.employees).map((role) => (
            <option key={role} value={role}>
              {role}
            </option>
          ))}
        </select>
        <span className="spacer" />
        <span className="muted">{rows.length} employees · scheduled hours</span>
      </div>
      {body}
      <p className="fine-print">
        Drag a shift to another employee or date, or open it to edit with the keyboard. Overnight shifts appear on
        each affected day. Publishing stores a local snapshot.
      </p>
    </>
  );
}

function GridCard({
  shift,
  date,
  employee,
  timeFormat,
  onEdit,
}: {
  shift: Shift;
  date: string;
  employee: Employee;
  timeFormat: string;
  onEdit: (shift: Shift) => void;
}) {
  const before = shift.startLocal < `${date}T00:00`;
  // A shift that ends at midnight does not reach the next date.
  const after = shift.endLocal > `${addDays(date, 1)}T00:00`;
  return (
    <button
      type="button"
      className="shift-card"
      draggable={employee.active}
      onDragStart={(event) => {
        event.dataTransfer.setData("text/plain", shift.id);
        event.dataTransfer.effectAllowed = "move";
      }}
      onClick={() => onEdit(shift)}
    >
      <strong>
        {before ? "↳ " : ""}
        {formatClock(shift.startLocal, timeFormat)} – {formatClock(shift.endLocal, timeFormat)}
        {after ? " ↗" : ""}
      </strong>
      <span className="shift-role">{shift.role || employeeRoles(employee).join(", ")}</span>
      {shift.location ? <span className="shift-location">{shift.location}</span> : null}
      <small>
        {shift.breakMinutes} min break{shift.notes ? " · Notes" : ""}
      </small>
    </button>
  );
}
