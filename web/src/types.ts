// The records the page reads from the native side's answers, by key. Only what the page uses is typed;
// everything else travels through untouched. What each operation takes and answers is operations.ts.

export type TimeFormat = "12h" | "24h";
export type Fold = "earliest" | "latest";
export type WeekStatus = "Draft" | "Published" | "Changed";

export interface CompanySettings {
  name: string;
  timezone: string;
  weekStart: number;
  timeFormat: string;
}

export interface CatalogEntry {
  name: string;
  active: boolean;
  address?: string;
}

export interface Employee {
  id: string;
  name: string;
  role?: string;
  roles?: string[] | null;
  email?: string;
  phone?: string;
  targetMinutes?: number | null;
  maxMinutes?: number | null;
  active: boolean;
  locations?: string[] | null;
}

export interface Shift {
  id: string;
  employeeId: string;
  startUtc: number;
  endUtc: number;
  timezone: string;
  startLocal: string;
  endLocal: string;
  breakMinutes: number;
  role: string;
  notes: string;
  location?: string;
  shiftName?: string;
  weekMinutes?: number;
}

export interface ShiftTemplate {
  id: string;
  name: string;
  start: string;
  end: string;
  breakMinutes: number;
  role: string;
  location?: string;
}

export interface StaffingRequirement {
  id: string;
  date: string;
  start: string;
  end: string;
  breakMinutes: number;
  role: string;
  location?: string;
  headcount: number;
  startFold?: Fold | null;
  endFold?: Fold | null;
  shiftName?: string | null;
  filled?: number;
}

// The answer of operations that return no data.
export interface OkResult {
  ok: true;
}

// Rules a manager may override were broken; nothing was stored.
export interface WarningsResult {
  warnings: string[];
}

export interface WeeklyPeriod {
  weekday: number;
  start: string;
  end: string;
}

export interface UnavailablePeriod {
  date: string;
  start: string;
  end: string;
}

export interface Availability {
  weekly: WeeklyPeriod[];
  exceptions: UnavailablePeriod[];
}

export interface BackupEntry {
  name: string;
  createdAt: string;
}

// A chosen backup's own description, with the counts found in it and the token that confirms the restore.
export interface RestorePreview {
  createdAt: string;
  owner: string;
  schemaVersion: number;
  employeeCount: number;
  shiftCount: number;
  token: string;
  format?: number;
  sha256?: string;
  size?: number;
}

export interface SavedFile {
  saved: true;
  path: string;
}

// A cancelled save dialog writes nothing.
export type ExportResult = SavedFile | { saved: false };

export interface AssignmentCandidate {
  employeeId: string;
  name: string;
  available: boolean;
  reason: string;
  weeklyMinutes: number;
  deficit: number;
}

// One shift the automatic filler proposes; sent back unchanged to apply it.
export interface StaffingProposal {
  id: string;
  requirementId: string;
  employeeId: string;
  employeeName: string;
  startLocal: string;
  endLocal: string;
  startUtc: number;
  endUtc: number;
  startFold: Fold | null;
  endFold: Fold | null;
  breakMinutes: number;
  role: string;
  location: string;
  shiftName: string;
  notes: string;
}

export interface UnfilledRequirement extends Omit<StaffingRequirement, "filled"> {
  missing: number;
  reasons: string[];
}

export interface StaffingPreview {
  week: string;
  revision: string;
  proposals: StaffingProposal[];
  unfilled: UnfilledRequirement[];
}

export interface CopyWeekPreview {
  shifts: Shift[];
  conflicts: string[];
  warnings: string[];
}

export interface LoadResult {
  settings: CompanySettings | null;
  employees: Employee[];
  shifts: Shift[];
  templates: ShiftTemplate[];
  roles?: CatalogEntry[];
  locations?: CatalogEntry[];
  requirements: StaffingRequirement[];
  locationStatuses: Record<string, WeekStatus>;
  totals: Record<string, number>;
  timezones: string[];
  dataLocation: string;
  backups: BackupEntry[];
  version: string;
  week?: { status: WeekStatus };
}
