// The records the page reads from the native side's answers, by key. Only what the page uses is typed;
// everything else travels through untouched.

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
  startFold?: string | null;
  endFold?: string | null;
  shiftName?: string | null;
  filled?: number;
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
  backups: Record<string, unknown>[];
  version: string;
  week?: { status: WeekStatus };
}
