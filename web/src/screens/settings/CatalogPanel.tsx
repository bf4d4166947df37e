// The roles and locations catalogues. Entries are never deleted from the page: archiving keeps them
// for the history of schedules, and an archived entry can be reactivated.

import { useState } from "react";
import type { CatalogEntry, LoadResult } from "../../types";
import type { RunAction } from "../screenProps";
import { callNative } from "../../native";
import { Form, TextField } from "../../shared/blocks";
import { roleCatalog } from "../../shared/records";

function CatalogList({
  entries,
  busy,
  onToggle,
}: {
  entries: readonly CatalogEntry[];
  busy: boolean;
  onToggle: (entry: CatalogEntry) => void;
}) {
  return (
    <ul className="catalog-list">
      {entries.map((entry) => (
        <li key={entry.name}>
          <div>
            <strong>{entry.name}</strong>
            {!entry.active && <span className="badge">Archived</span>}
            {entry.address && <small>{entry.address}</small>}
          </div>
          <button type="button" disabled={busy} onClick={() => onToggle(entry)}>
            {entry.active ? "Archive" : "Reactivate"}
          </button>
        </li>
      ))}
    </ul>
  );
}

const toggledNotice = (entry: CatalogEntry) => (entry.active ? "Entry archived." : "Entry reactivated.");

// The forms that add an entry keep what is typed to themselves: a key re-renders its form alone,
// not the catalogues beside it.
function AddRoleForm({ run, busy }: { run: RunAction; busy: boolean }) {
  const [roleName, setRoleName] = useState("");
  const addRole = () =>
    run(async () => {
      await callNative("role_save", { name: roleName, active: true });
      setRoleName("");
    }, "Saved locally.");
  return (
    <Form busy={busy} onSubmit={addRole}>
      <TextField label="New role / position" required maxLength={100} value={roleName} onChange={setRoleName} />
      <button type="submit" className="primary">
        Add role
      </button>
    </Form>
  );
}

function AddLocationForm({ run, busy }: { run: RunAction; busy: boolean }) {
  const [locationName, setLocationName] = useState("");
  const [address, setAddress] = useState("");
  const addLocation = () =>
    run(async () => {
      await callNative("location_save", { name: locationName, address, active: true });
      setLocationName("");
      setAddress("");
    }, "Saved locally.");
  return (
    <Form busy={busy} onSubmit={addLocation}>
      <TextField label="New location" required maxLength={100} value={locationName} onChange={setLocationName} />
      <TextField label="Address (optional)" maxLength={500} value={address} onChange={setAddress} />
      <button type="submit" className="primary">
        Add location
      </button>
    </Form>
  );
}

export function CatalogPanel({ data, run, busy }: { data: LoadResult; run: RunAction; busy: boolean }) {
  return (
    <>
      <section className="panel">
        <h2>Roles / positions</h2>
        <p className="muted">Shared qualifications for employees, shifts and staffing requirements.</p>
        <AddRoleForm run={run} busy={busy} />
        <CatalogList
          entries={roleCatalog(data)}
          busy={busy}
          onToggle={(entry) =>
            run(() => callNative("role_save", { ...entry, active: !entry.active }), toggledNotice(entry))
          }
        />
      </section>

      <section className="panel">
        <h2>Locations</h2>
        <p className="muted">
          Workplaces use {data.settings?.timezone}. Archive entries to preserve schedule history.
        </p>
        <AddLocationForm run={run} busy={busy} />
        <CatalogList
          entries={data.locations ?? []}
          busy={busy}
          onToggle={(entry) =>
            // An absent address would clear the stored one.
            run(
              () => callNative("location_save", { name: entry.name, address: entry.address ?? "", active: !entry.active }),
              toggledNotice(entry),
            )
          }
        />
      </section>
    </>
  );
}
