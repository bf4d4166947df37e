// The Settings tab: the catalogues, the company settings, where the data lie, backups and restore,
// and the program's version.

import { useState } from "react";
import type { CompanySettings, LoadResult, RestorePreview } from "../../types";
import type { RunAction } from "../screenProps";
import { callNative } from "../../native";
import { ActionRow, Field, Form, StatusLine } from "../../shared/blocks";
import { CompanyForm } from "../../shared/CompanyForm";
import { CatalogPanel } from "./CatalogPanel";
import { RestoreConfirmation } from "./RestoreConfirmation";
import { backupFolderOf } from "./paths";
import "./settings.css";

export const SUPPORT_ADDRESS = "support@quorvale.com";

const copyOf = ({ name, timezone, weekStart, timeFormat }: CompanySettings): CompanySettings => ({
  name,
  timezone,
  weekStart,
  timeFormat,
});

// The form starts again from the stored settings whenever they change (a save, a restore); unsaved
// edits survive reloads that leave them as they were.
function useCompanyDraft(stored: CompanySettings) {
  const storedKey = JSON.stringify(copyOf(stored));
  const [basis, setBasis] = useState(storedKey);
  const [draft, setDraft] = useState(() => copyOf(stored));
  if (basis !== storedKey) {
    setBasis(storedKey);
    setDraft(copyOf(stored));
  }
  return [draft, setDraft] as const;
}

function CompanyPanel({
  settings,
  zones,
  run,
  busy,
}: {
  settings: CompanySettings;
  zones: string[];
  run: RunAction;
  busy: boolean;
}) {
  const [draft, setDraft] = useCompanyDraft(settings);
  return (
    <section className="panel">
      <h2>Company and display</h2>
      <Form busy={busy} onSubmit={() => run(() => callNative("settings_save", copyOf(draft)), "Settings saved locally.")}>
        <CompanyForm value={draft} onChange={setDraft} zones={zones} />
        {/* A saved first day of the week shows the week again, drawn anew. */}
        <button type="submit" className="primary" data-focus-key="save-settings">
          Save settings
        </button>
      </Form>
      <p className="fine-print">
        Timezone and week start are fixed after shifts or staffing requirements are created to preserve schedule
        history. Company name and display format can still be changed.
      </p>
    </section>
  );
}

export function SettingsScreen({ data, run, busy }: { data: LoadResult; run: RunAction; busy: boolean }) {
  const [preview, setPreview] = useState<RestorePreview | null>(null);
  const [confirmed, setConfirmed] = useState(false);
  const [fileStatus, setFileStatus] = useState("");

  const createBackup = () =>
    run(async () => {
      const answer = await callNative("backup");
      setFileStatus(`Backup saved: ${answer.path}`);
      // The reload lists the new backup.
      return answer.saved;
    });

  // Choosing and checking a backup changes nothing yet.
  const chooseBackup = () =>
    run(async () => {
      const answer = await callNative("restore_preview");
      setPreview(answer);
      setConfirmed(false);
      if (answer === null) setFileStatus("Restore selection canceled.");
      return false;
    });

  const restore = (token: string) =>
    run(async () => {
      await callNative("restore", { token, confirmed: true });
      setPreview(null);
      setFileStatus("Backup restored successfully.");
    }, "Workspace restored locally.");

  return (
    <div className="settings-grid">
      <CatalogPanel data={data} run={run} busy={busy} />
      {data.settings && <CompanyPanel settings={data.settings} zones={data.timezones} run={run} busy={busy} />}

      <section className="panel">
        <h2>Local data and backups</h2>
        <Field label="Database file">
          <output className="data-location">{data.dataLocation}</output>
        </Field>
        <Field label="Automatic backup folder">
          <output className="data-location">{backupFolderOf(data.dataLocation)}</output>
        </Field>
        <p className="fine-print">
          workspace.sqlite is the active database. Automatic snapshots are separate .qvbk files in the backup folder.
          Create backup saves a manual snapshot in the same folder.
        </p>
        <p className="fine-print">
          SQLite and backup files are not automatically encrypted. Protect your user account and device.
        </p>
        <ActionRow>
          <button type="button" onClick={createBackup}>
            Create backup
          </button>
          <button type="button" onClick={chooseBackup}>
            Restore backup…
          </button>
        </ActionRow>
        <StatusLine text={fileStatus} />
        <h3 className="snapshot-heading">Local snapshot history</h3>
        {data.backups.length === 0 ? (
          <p className="muted">No local snapshots yet.</p>
        ) : (
          <ul className="backup-list">
            {data.backups.map((backup) => (
              <li key={backup.name}>
                <strong>{backup.name}</strong>
                <small>{backup.createdAt}</small>
              </li>
            ))}
          </ul>
        )}
        <p className="fine-print">
          Schedules do not sync between PCs.
          <br />
          Keep backups outside cloud-sync folders when possible.
        </p>
      </section>

      <section className="panel">
        <h2>About Quorvale Schedule</h2>
        <h3 className="about-heading">Contact Support</h3>
        <p>
          <a className="support-link" href={`mailto:${SUPPORT_ADDRESS}`}>
            {SUPPORT_ADDRESS}
          </a>
        </p>
        <p>Version {data.version}</p>
        <p>
          Manual scheduling and local Smart Fill for managers. Publishing saves a local snapshot; it does not contact
          employees or upload business data.
        </p>
      </section>

      {preview && (
        <RestoreConfirmation
          preview={preview}
          confirmed={confirmed}
          busy={busy}
          onConfirmedChange={setConfirmed}
          onCancel={() => setPreview(null)}
          onRestore={() => restore(preview.token)}
        />
      )}
    </div>
  );
}
