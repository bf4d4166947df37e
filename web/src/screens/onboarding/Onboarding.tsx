// The first-run screen: a fresh workspace has no company settings until this form is saved.

import { useState } from "react";
import type { CompanySettings } from "../../types";
import { DEFAULT_ZONE } from "../../shared/calendar";
import { Form } from "../../shared/blocks";
import { CompanyForm } from "../../shared/CompanyForm";
import "./onboarding.css";

export function Onboarding({ busy, onSave }: { busy: boolean; onSave: (value: CompanySettings) => void }) {
  const [value, setValue] = useState<CompanySettings>({
    name: "",
    timezone: DEFAULT_ZONE,
    weekStart: 0,
    timeFormat: "12h",
  });
  return (
    <section className="panel onboarding">
      <h2>Set up your company</h2>
      <p className="muted">
        Your settings and team stay in local SQLite. To move schedules to another PC, use a local backup.
      </p>
      <Form busy={busy} onSubmit={() => onSave(value)}>
        <CompanyForm value={value} onChange={setValue} />
        <button type="submit" className="primary">
          Create local workspace
        </button>
      </Form>
    </section>
  );
}
