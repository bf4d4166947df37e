// The Reports tab: the week's scheduled hours per employee against target and maximum, and the
// report saved as PDF or XLSX.

import { useState } from "react";
import type { LoadResult } from "../../types";
import type { ExportFormat } from "../../operations";
import type { RunAction } from "../screenProps";
import { callNative } from "../../native";
import { hoursText } from "../../shared/calendar";
import { EmptyNote, StatusLine } from "../../shared/blocks";
import { WeekPicker } from "../../shared/WeekPicker";
import { reportRows, totalScheduledMinutes } from "./reportRows";
import "./reports.css";

export function ReportsScreen({
  data,
  week,
  setWeek,
  run,
}: {
  data: LoadResult;
  week: string;
  setWeek: (week: string) => void;
  run: RunAction;
}) {
  const [fileStatus, setFileStatus] = useState("");
  const rows = reportRows(data);

  // Saving a file changes nothing in the workspace: no reload, no notice.
  const exportReport = (format: ExportFormat) =>
    run(async () => {
      const answer = await callNative("export", { week, format, layout: "report" });
      setFileStatus(answer.saved ? `Saved ${format.toUpperCase()} locally: ${answer.path}` : "Export canceled.");
      return false;
    });

  return (
    <>
      <div className="toolbar">
        <WeekPicker week={week} onChange={setWeek} />
        <span className="spacer" />
        <button type="button" onClick={() => exportReport("pdf")}>
          Export PDF
        </button>
        <button type="button" className="primary" onClick={() => exportReport("xlsx")}>
          Export Excel (.xlsx)
        </button>
      </div>
      <StatusLine text={fileStatus} />

      <section className="report-summary panel">
        <div>
          <p className="eyebrow">Total scheduled</p>
          <p className="report-total">
            {hoursText(totalScheduledMinutes(data.totals))} <small>hours</small>
          </p>
        </div>
        <p className="muted">
          Net scheduled time after unpaid breaks, allocated to the workplace week. These are scheduled hours, not worked
          hours or payroll.
        </p>
      </section>

      {rows.length === 0 ? (
        <EmptyNote>No employees or scheduled hours for this week.</EmptyNote>
      ) : (
        <div className="panel table-scroll">
          <table className="data-table report-table">
            <thead>
              <tr>
                <th>Employee</th>
                <th>Role</th>
                <th>Scheduled hours</th>
                <th>Target hours</th>
                <th>Maximum hours</th>
                <th>Difference from target</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.id}>
                  <td>
                    <strong>{row.name}</strong>
                    {row.archived && <small className="archived-note">Archived</small>}
                  </td>
                  <td>{row.roles}</td>
                  <td>{row.scheduled}</td>
                  <td>{row.target}</td>
                  <td className={row.overMaximum ? "warning-text" : undefined}>{row.maximum}</td>
                  <td>{row.difference}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </>
  );
}
