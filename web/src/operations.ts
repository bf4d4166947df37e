// Every operation the native command `dispatch` knows: what its payload holds and what it answers.
// `callNative`, the frame, the screens and the test double all take their types from the one table
// below, so a misspelt operation name, a missing argument or a key of the wrong type does not compile.
// Keys the native side reads as optional are optional here; keys it refuses to go without are required.

import type {
  AssignmentCandidate,
  Availability,
  CatalogEntry,
  CompanySettings,
  CopyWeekPreview,
  Employee,
  ExportResult,
  Fold,
  LoadResult,
  OkResult,
  RestorePreview,
  SavedFile,
  Shift,
  ShiftTemplate,
  StaffingPreview,
  StaffingProposal,
  StaffingRequirement,
  WarningsResult,
} from "./types";

// The payload of an operation that reads nothing from it: the empty object.
export type NoPayload = Record<string, never>;

// A shift as the editor, a drop or a candidate request sends it. The local times are in the workplace
// zone; a fold picks one of the two instants of a repeated local time, and absent or null means none.
export interface ShiftRequest {
  id?: string; // absent for a new shift: the native side makes one
  employeeId: string;
  startLocal: string;
  endLocal: string;
  startFold?: Fold | null;
  endFold?: Fold | null;
  breakMinutes: number;
  role: string;
  notes: string;
  location?: string;
  shiftName?: string;
}

// Only the JSON value true overrides the warnings.
interface Overridable {
  override?: boolean;
}

export type ShiftSavePayload = ShiftRequest & Overridable;

export interface ShiftDuplicatePayload extends Overridable {
  id: string; // the stored shift copied; its employee, break, role, notes and location go with it
  startLocal: string;
  endLocal: string;
  startFold?: Fold | null;
  endFold?: Fold | null;
}

// The shift being added or edited; the employee may still be unchosen.
export type AssignmentCandidatesPayload = Omit<ShiftRequest, "employeeId"> & { employeeId?: string };

// Roles go as the list `roles`, or, without that key, as the one text `role`; null is refused for both
// lists. Without `locations` the employee keeps the work locations already stored.
export type EmployeeSavePayload = {
  id?: string; // absent for a new employee
  name: string;
  active: boolean;
  email?: string;
  phone?: string;
  targetMinutes?: number | null;
  maxMinutes?: number | null;
  locations?: readonly string[];
} & ({ roles: readonly string[]; role?: string } | { roles?: never; role: string });

export interface EmployeeAvailabilityPayload extends Availability {
  employeeId: string;
}

// A role has no address: whatever is sent is ignored, so a listed entry goes back as it is.
export type RoleSavePayload = CatalogEntry;

// An absent address clears the stored one, so archiving a location sends its address back.
export type LocationSavePayload = Required<CatalogEntry>;

export interface TemplateSavePayload {
  id?: string; // absent for a new shift type
  name: string;
  start: string;
  end: string;
  breakMinutes: number;
  role: string;
  location?: string;
}

export interface IdPayload {
  id: string;
}

export interface WeekPayload {
  week: string;
}

export interface CopyPreviewPayload {
  sourceWeek: string;
  targetWeek: string;
  location?: string; // absent: the shifts of every location
}

// The request id makes a repeated copy answer the first run's result instead of copying again.
export interface CopyWeekPayload extends CopyPreviewPayload, Overridable {
  requestId: string;
}

export interface CopyWeekResult {
  count: number;
}

export interface PublishPayload extends WeekPayload {
  location?: string; // absent: the whole week
}

// One row of a staffing requirement: one role at one shift on one date.
export interface RequirementRowPayload {
  id?: string; // absent for a new row
  date: string;
  start: string;
  end: string;
  breakMinutes: number;
  role?: string;
  location?: string;
  headcount: number;
  startFold?: Fold | null;
  endFold?: Fold | null;
  shiftName?: string;
}

export interface RequiredRole {
  role: string; // empty: any role
  headcount: number;
}

// One shift's requirements on one date, a row per role. `originals` are the rows being replaced exactly
// as they were loaded (empty for a new group); the native side refuses the save when they changed since.
export interface RequirementGroupPayload {
  date: string;
  start: string;
  end: string;
  breakMinutes: number;
  location: string;
  shiftName?: string;
  startFold?: Fold | null;
  endFold?: Fold | null;
  roles: readonly RequiredRole[];
  originals: readonly StaffingRequirement[];
  scope?: RequirementScope; // read only by the range save
}

export type RequirementScope = "day" | "week" | "month";

// A new group repeated over every day of the week or month that holds `date`.
export interface RequirementRangePayload extends Omit<RequirementGroupPayload, "originals" | "scope"> {
  originals: readonly [];
  scope: "week" | "month";
}

export interface RequirementGroupDeletePayload {
  originals: readonly StaffingRequirement[];
}

// "least_hours" ranks candidates by the minutes already planned; anything else by the shortfall
// against each employee's weekly target first.
export type StaffingPriority = "least_hours" | "balanced";

export interface StaffingPreviewPayload extends WeekPayload {
  location?: string; // only requirements at exactly this location
  date?: string; // only requirements on this date
  priority?: StaffingPriority;
}

// The preview's revision and proposals go back unchanged; a changed schedule refuses the apply.
export interface StaffingApplyPayload extends WeekPayload {
  revision: string;
  requestId: string;
  proposals: readonly StaffingProposal[];
}

export type ExportFormat = "pdf" | "xlsx";

// Only the by-employee schedule can be narrowed to one employee.
export type ExportPayload = {
  week: string;
  format: ExportFormat;
  location?: string;
} & ({ layout?: "report" | "schedule_weekly"; employeeId?: never } | { layout: "schedule"; employeeId?: string });

export interface RestorePayload {
  token: string; // from the preview
  confirmed: true;
}

// The table: operation name → payload and answer. A dialog cancelled by the user is part of the answer
// (`saved` false, null), never an error.
export interface Operations {
  load: { payload: WeekPayload; result: LoadResult };
  settings_save: { payload: CompanySettings; result: OkResult };
  employee_save: { payload: EmployeeSavePayload; result: Employee };
  availability_get: { payload: { employeeId: string }; result: Availability };
  employee_availability: { payload: EmployeeAvailabilityPayload; result: OkResult };
  role_save: { payload: RoleSavePayload; result: OkResult };
  location_save: { payload: LocationSavePayload; result: OkResult };
  template_save: { payload: TemplateSavePayload; result: ShiftTemplate };
  template_delete: { payload: IdPayload; result: OkResult };
  shift_save: { payload: ShiftSavePayload; result: Shift | WarningsResult };
  shift_duplicate: { payload: ShiftDuplicatePayload; result: Shift | WarningsResult };
  shift_delete: { payload: IdPayload; result: OkResult };
  copy_preview: { payload: CopyPreviewPayload; result: CopyWeekPreview };
  copy_week: { payload: CopyWeekPayload; result: CopyWeekResult | WarningsResult };
  publish: { payload: PublishPayload; result: OkResult };
  assignment_candidates: { payload: AssignmentCandidatesPayload; result: AssignmentCandidate[] };
  requirement_save: { payload: RequirementRowPayload; result: { id: string } };
  requirement_delete: { payload: IdPayload; result: OkResult };
  requirement_group_save: { payload: RequirementGroupPayload; result: { ids: string[]; total: number } };
  requirement_range_save: { payload: RequirementRangePayload; result: { created: number; skipped: number } };
  requirement_group_delete: { payload: RequirementGroupDeletePayload; result: OkResult };
  staffing_preview: { payload: StaffingPreviewPayload; result: StaffingPreview };
  staffing_apply: { payload: StaffingApplyPayload; result: { count: number } };
  export: { payload: ExportPayload; result: ExportResult };
  backup: { payload: NoPayload; result: SavedFile };
  restore_preview: { payload: NoPayload; result: RestorePreview | null };
  restore: { payload: RestorePayload; result: OkResult };
}

export type OperationName = keyof Operations;
export type PayloadOf<Op extends OperationName> = Operations[Op]["payload"];
export type ResultOf<Op extends OperationName> = Operations[Op]["result"];

// The operations that may be sent without a payload (it goes as the empty object).
export type OperationWithoutPayload = {
  [Op in OperationName]: NoPayload extends PayloadOf<Op> ? Op : never;
}[OperationName];

// The saves that may answer warnings instead of storing, and take `override` to go through them.
export type OverridableOperation = {
  [Op in OperationName]: WarningsResult extends ResultOf<Op> ? Op : never;
}[OperationName];

// The keys each operation's payload may hold, as data: the page's side of the check against the
// native operation table and the keys the native side reads (operations.test.ts). The type checker
// holds the list to the table above: an unknown key, an operation left out or a key missing from its
// list does not compile.
type KeyOfEither<T> = T extends unknown ? Extract<keyof T, string> : never;
export type PayloadKey<Op extends OperationName> = PayloadOf<Op> extends NoPayload ? never : KeyOfEither<PayloadOf<Op>>;

const shiftKeys = [
  "id",
  "employeeId",
  "startLocal",
  "endLocal",
  "startFold",
  "endFold",
  "breakMinutes",
  "role",
  "notes",
  "location",
  "shiftName",
] as const;
const requirementGroupKeys = [
  "date",
  "start",
  "end",
  "breakMinutes",
  "location",
  "shiftName",
  "startFold",
  "endFold",
  "roles",
  "originals",
  "scope",
] as const;

export const payloadKeys = {
  load: ["week"],
  settings_save: ["name", "timezone", "weekStart", "timeFormat"],
  employee_save: ["id", "name", "active", "email", "phone", "targetMinutes", "maxMinutes", "locations", "roles", "role"],
  availability_get: ["employeeId"],
  employee_availability: ["employeeId", "weekly", "exceptions"],
  role_save: ["name", "active", "address"],
  location_save: ["name", "active", "address"],
  template_save: ["id", "name", "start", "end", "breakMinutes", "role", "location"],
  template_delete: ["id"],
  shift_save: [...shiftKeys, "override"],
  shift_duplicate: ["id", "startLocal", "endLocal", "startFold", "endFold", "override"],
  shift_delete: ["id"],
  copy_preview: ["sourceWeek", "targetWeek", "location"],
  copy_week: ["sourceWeek", "targetWeek", "location", "override", "requestId"],
  publish: ["week", "location"],
  assignment_candidates: shiftKeys,
  requirement_save: [
    "id",
    "date",
    "start",
    "end",
    "breakMinutes",
    "role",
    "location",
    "headcount",
    "startFold",
    "endFold",
    "shiftName",
  ],
  requirement_delete: ["id"],
  requirement_group_save: requirementGroupKeys,
  requirement_range_save: requirementGroupKeys,
  requirement_group_delete: ["originals"],
  staffing_preview: ["week", "location", "date", "priority"],
  staffing_apply: ["week", "revision", "requestId", "proposals"],
  export: ["week", "format", "location", "layout", "employeeId"],
  backup: [],
  restore_preview: [],
  restore: ["token", "confirmed"],
} as const satisfies { readonly [Op in OperationName]: readonly PayloadKey<Op>[] };

type UnlistedPayloadKey = {
  [Op in OperationName]: Exclude<PayloadKey<Op>, (typeof payloadKeys)[Op][number]>;
}[OperationName];
export const everyPayloadKeyListed: [UnlistedPayloadKey] extends [never] ? true : UnlistedPayloadKey = true;
