// What the frame hands each tab's screen. Kept apart from the tab switch so that the screens, which
// need these types, and the switch, which needs the screens, do not import each other.

import type { OverridableOperation, PayloadOf } from "../operations";
import type { LoadResult } from "../types";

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
  saveWithWarnings: SaveWithWarnings;
}
