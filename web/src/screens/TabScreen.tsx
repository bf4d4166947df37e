// What the frame hands each tab's screen, and the choice of screen by tab.

import type { OverridableOperation, PayloadOf } from "../operations";
import type { LoadResult } from "../types";
import { EmployeesScreen } from "./employees/EmployeesScreen";
import { ReportsScreen } from "./reports/ReportsScreen";
import { ScheduleScreen } from "./schedule/ScheduleScreen";
import { SettingsScreen } from "./settings/SettingsScreen";
import { ShiftsScreen } from "./shifts/ShiftsScreen";

export const TABS = ["Schedule", "Employees", "Shifts", "Reports", "Settings"] as const;
export type Tab = (typeof TABS)[number];

// Runs one user action; an action that returns false changed nothing that needs a reload.
export type RunAction = (action: () => Promise<unknown> | unknown, notice?: string) => Promise<void>;

// Sends a save that the manager may have to confirm; true when it went through, false when it is held
// for the override. `complete` runs only once the save went through.
export type SaveWithWarnings = <Op extends OverridableOperation>(
  op: Op,
  payload: PayloadOf<Op>,
  complete?: () => void,
) => Promise<boolean>;

export interface ScreenProps {
  tab: Tab;
  data: LoadResult;
  run: RunAction;
  busy: boolean;
  week: string;
  setWeek: (week: string) => void;
  validate: SaveWithWarnings;
}

// Each tab's screen comes from its folder under screens/.
export function TabScreen({ tab, ...props }: ScreenProps) {
  const { data, run, busy, week, setWeek } = props;
  switch (tab) {
    case "Schedule":
      return <ScheduleScreen {...props} />;
    case "Employees":
      return <EmployeesScreen data={data} run={run} busy={busy} />;
    case "Shifts":
      return <ShiftsScreen data={data} run={run} busy={busy} />;
    case "Reports":
      return <ReportsScreen data={data} week={week} setWeek={setWeek} run={run} />;
    case "Settings":
      return <SettingsScreen data={data} run={run} busy={busy} />;
    default:
      return null;
  }
}
