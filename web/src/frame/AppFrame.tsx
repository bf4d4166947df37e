// The frame around every screen: navigation, header, banners, the busy state, and the one place that
// loads the shown week and runs user actions.

import { useCallback, useEffect, useRef, useState } from "react";
import type { CompanySettings, LoadResult } from "../types";
import { callNative, errorText } from "../native";
import { DEFAULT_ZONE, todayInZone, weekStartOf } from "../shared/calendar";
import { AppLogo, EmptyNote } from "../shared/blocks";
import { TABS, TabScreen, type RunAction, type SaveWithWarnings, type Tab } from "../screens/TabScreen";
import { Onboarding } from "../screens/onboarding/Onboarding";
import { WarningsDialog, type PendingWarnings } from "./WarningsDialog";
import "./frame.css";

const TAB_ICONS: Record<Tab, string> = {
  Schedule: "▦",
  Employees: "♙",
  Shifts: "▤",
  Reports: "▥",
  Settings: "⚙",
};

const configuredWeekStart = (answer: LoadResult) => answer.settings?.weekStart ?? 0;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const FOLDED_OPERATIONS = new Set(["shift_save", "shift_duplicate"]);

export function AppFrame() {
  const [tab, setTab] = useState<Tab>("Schedule");
  // The workplace zone arrives only with the first load, so the first week is counted in the default zone.
  const [week, setWeekState] = useState(() => weekStartOf(todayInZone(DEFAULT_ZONE), 0));
  const [data, setData] = useState<LoadResult | null>(null);
  // The week whose load last settled; while it differs from the shown week, a load is outstanding.
  const [settledWeek, setSettledWeek] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [pending, setPending] = useState<PendingWarnings | null>(null);
  const loading = settledWeek !== week;

  // Answers are checked against the week shown when they arrive, which can change before React
  // has rendered the change; the ref always holds the latest week set.
  const shownWeek = useRef(week);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const setWeek = useCallback((next: string) => {
    shownWeek.current = next;
    setWeekState(next);
  }, []);

  useEffect(() => {
    let live = true;
    const current = () => live && shownWeek.current === week;
    setError("");
    callNative<LoadResult>("load", { week }).then(
      (answer) => {
        if (!current()) return;
        const start = weekStartOf(week, configuredWeekStart(answer));
        if (start !== week) {
          setWeek(start);
          return;
        }
        setData(answer);
        setSettledWeek(week);
      },
      (failure) => {
        if (!current()) return;
        setError(errorText(failure));
        setSettledWeek(week);
      },
    );
    return () => {
      live = false;
    };
  }, [week, setWeek]);

  const reloadWeek = useCallback(async () => {
    const requested = shownWeek.current;
    const answer = await callNative<LoadResult>("load", { week: requested });
    // Data on screen always belong to the shown week: an answer for a week left meanwhile is dropped.
    if (!mounted.current || shownWeek.current !== requested) return;
    setData(answer);
    const start = weekStartOf(requested, configuredWeekStart(answer));
    if (start !== requested) setWeek(start);
  }, [setWeek]);

  const runAction: RunAction = useCallback(
    async (action, successNotice) => {
      setBusy(true);
      setError("");
      setNotice("");
      try {
        const result = await action();
        if (result !== false) {
          await reloadWeek();
          if (successNotice) setNotice(successNotice);
        }
      } catch (failure) {
        setError(errorText(failure));
      } finally {
        setBusy(false);
      }
    },
    [reloadWeek],
  );

  const saveWithWarnings: SaveWithWarnings = useCallback(async (op, payload, complete) => {
    const sent = FOLDED_OPERATIONS.has(op)
      ? { ...payload, startFold: payload.startFold ?? "earliest", endFold: payload.endFold ?? "earliest" }
      : payload;
    const answer = await callNative(op, sent);
    if (isObject(answer) && "warnings" in answer) {
      const warnings = Array.isArray(answer.warnings) ? answer.warnings.map(String) : [];
      setPending({ warnings, op, payload: sent, complete });
      return false;
    }
    complete?.();
    return true;
  }, []);

  const createWorkspace = (value: CompanySettings) =>
    runAction(async () => {
      const { name, timezone, weekStart, timeFormat } = value;
      await callNative("settings_save", { name, timezone, weekStart, timeFormat });
      setWeek(weekStartOf(todayInZone(timezone), weekStart));
    }, "Workspace created. Add your employees to start scheduling.");

  const settings = data?.settings ?? null;
  const companyName = settings?.name || "Local workspace";

  let body;
  if (loading) {
    body = <EmptyNote>Loading workspace…</EmptyNote>;
  } else if (data && settings) {
    body = (
      <fieldset className="workspace-fieldset" disabled={busy}>
        <TabScreen
          tab={tab}
          data={data}
          run={runAction}
          busy={busy}
          week={week}
          setWeek={setWeek}
          validate={saveWithWarnings}
        />
      </fieldset>
    );
  } else if (data) {
    body = <Onboarding busy={busy} onSave={createWorkspace} />;
  } else {
    body = (
      <EmptyNote>
        <p>Your workspace could not be loaded.</p>
        {/* An action with nothing to do of its own: runAction's reload is the retry. */}
        <button type="button" disabled={busy} onClick={() => runAction(() => undefined, "Workspace loaded.")}>
          Retry
        </button>
      </EmptyNote>
    );
  }

  return (
    <div className="app studio-app">
      <aside className="sidebar">
        <div className="brand">
          <AppLogo small />
          <div>
            <strong>Quorvale</strong>
            <span className="brand-sub">Schedule</span>
          </div>
        </div>
        <div className="sidebar-workspace">
          <span className="sidebar-caption">WORKSPACE</span>
          <strong>{companyName}</strong>
          <span className="stored-locally">
            <span className="dot" aria-hidden="true" />
            Stored locally
          </span>
        </div>
        <nav aria-label="Main navigation">
          {TABS.map((name) => (
            <button
              key={name}
              type="button"
              className={name === tab ? "nav active" : "nav"}
              aria-current={name === tab ? "page" : undefined}
              onClick={() => setTab(name)}
            >
              <span className="nav-icon" aria-hidden="true">
                {TAB_ICONS[name]}
              </span>
              {name}
            </button>
          ))}
        </nav>
        <div className="local-note">
          <span className="sidebar-caption">MANAGER WORKSPACE</span>
          <p>
            Stored locally on this PC.
            <br />
            No schedule synchronization.
          </p>
        </div>
      </aside>
      <main className="content">
        <header className="page-header">
          <div>
            <p className="eyebrow">{companyName}</p>
            <h1>{tab === "Schedule" ? "Week schedule" : tab}</h1>
          </div>
          <span className="badge">{settings?.timezone ?? "Setup required"}</span>
        </header>
        {error !== "" && (
          <div className="banner error" role="alert">
            <span>{error}</span>
            <button type="button" aria-label="Dismiss error" onClick={() => setError("")}>
              ×
            </button>
          </div>
        )}
        {notice !== "" && (
          <div className="banner success" role="status">
            <span>{notice}</span>
            <button type="button" aria-label="Dismiss notification" onClick={() => setNotice("")}>
              ×
            </button>
          </div>
        )}
        {body}
        {busy && (
          <div className="saving" role="status">
            Working…
          </div>
        )}
      </main>
      {pending && (
        <WarningsDialog
          pending={pending}
          busy={busy}
          run={runAction}
          onDrop={() => setPending(null)}
        />
      )}
    </div>
  );
}
