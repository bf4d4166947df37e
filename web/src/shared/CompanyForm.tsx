// The company settings form, shared by the first-run screen and the Settings screen. It sends
// nothing itself; its owner does.

import { useDeferredValue, useMemo, useState } from "react";
import type { CompanySettings } from "../types";
import { Field } from "./blocks";

export const WEEKDAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];

function browserZones(): string[] {
  const intl = Intl as typeof Intl & { supportedValuesOf?: (key: "timeZone") => string[] };
  try {
    return intl.supportedValuesOf?.("timeZone") ?? [];
  } catch {
    return [];
  }
}

// Every zone the user may pick: a few always offered, the current one, the native side's list and
// the web view's own, once each, in code-unit order.
export function timezoneChoices(current: string, nativeZones: readonly string[] = []): string[] {
  const all = new Set(["UTC", "Asia/Ho_Chi_Minh", current, ...nativeZones, ...browserZones()]);
  all.delete("");
  return [...all].sort();
}

const searchable = (text: string) => text.replaceAll("_", " ").toLowerCase();

export function TimezonePicker({
  value,
  zones,
  onChange,
}: {
  value: string;
  zones?: readonly string[];
  onChange: (zone: string) => void;
}) {
  const [search, setSearch] = useState("");
  const choices = useMemo(() => timezoneChoices(value, zones), [value, zones]);
  // The select's hundreds of zones follow the search field when the page is free: the key's own
  // render reuses the last list and its options.
  const deferredSearch = useDeferredValue(search);
  const matching = useMemo(() => {
    const wanted = searchable(deferredSearch).trim();
    return choices.filter((zone) => searchable(zone).includes(wanted));
  }, [choices, deferredSearch]);
  // The select always holds the current value, matching or not.
  const optionElements = useMemo(() => {
    const options = value === "" || matching.includes(value) ? matching : [value, ...matching];
    return options.map((zone) => (
      <option key={zone} value={zone}>
        {zone.replaceAll("_", " ")}
      </option>
    ));
  }, [matching, value]);
  const nothingMatches = search !== "" && matching.length === 0;
  return (
    <>
      <Field label="Search timezones" hint={`${choices.length} timezones available. Search by city or region.`}>
        <input
          type="search"
          aria-label="Search timezones"
          placeholder="City or region, e.g. Tokyo, Europe…"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </Field>
      <Field
        label="Workplace timezone"
        hint={
          nothingMatches
            ? "No matching timezones. Clear the search to see all choices."
            : "Select the timezone used for shift times."
        }
      >
        <select
          aria-label="Workplace timezone"
          required
          value={value}
          onChange={(event) => onChange(event.target.value)}
        >
          {optionElements}
        </select>
      </Field>
    </>
  );
}

export function CompanyForm({
  value,
  onChange,
  zones,
}: {
  value: CompanySettings;
  onChange: (value: CompanySettings) => void;
  zones?: readonly string[];
}) {
  return (
    <>
      <Field label="Company name">
        <input
          type="text"
          aria-label="Company name"
          required
          maxLength={200}
          value={value.name}
          onChange={(event) => onChange({ ...value, name: event.target.value })}
        />
      </Field>
      <TimezonePicker value={value.timezone} zones={zones} onChange={(timezone) => onChange({ ...value, timezone })} />
      <div className="form-grid">
        <Field label="Week starts on">
          <select
            aria-label="Week starts on"
            value={value.weekStart}
            onChange={(event) => onChange({ ...value, weekStart: Number(event.target.value) })}
          >
            {WEEKDAY_NAMES.map((day, index) => (
              <option key={day} value={index}>
                {day}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Time format">
          <select
            aria-label="Time format"
            value={value.timeFormat}
            onChange={(event) => onChange({ ...value, timeFormat: event.target.value })}
          >
            <option value="12h">12-hour</option>
            <option value="24h">24-hour</option>
          </select>
        </Field>
      </div>
    </>
  );
}
