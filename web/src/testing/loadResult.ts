// The one builder of a `load` answer for the page's tests: an empty week of a set-up company, with
// what a test needs changed.

import type { LoadResult } from "../types";

export function loadResult(changes: Partial<LoadResult> = {}): LoadResult {
  return {
    settings: { name: "Harbour Bistro", timezone: "America/New_York", weekStart: 0, timeFormat: "12h" },
    employees: [],
    shifts: [],
    templates: [],
    roles: [],
    locations: [],
    requirements: [],
    locationStatuses: {},
    totals: {},
    timezones: ["America/New_York", "UTC"],
    dataLocation: "/home/sam/.local/share/Quorvale/Schedule/profiles/p1/workspace.sqlite",
    backups: [],
    version: "2.0.0",
    week: { status: "Draft" },
    ...changes,
  };
}
