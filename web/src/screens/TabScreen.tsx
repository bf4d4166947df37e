// The choice of screen by tab.

import { EmployeesScreen } from "./employees/EmployeesScreen";
import { ReportsScreen } from "./reports/ReportsScreen";
import { ScheduleScreen } from "./schedule/ScheduleScreen";
import { SettingsScreen } from "./settings/SettingsScreen";
import { ShiftsScreen } from "./shifts/ShiftsScreen";
import type { ScreenProps } from "./screenProps";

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
