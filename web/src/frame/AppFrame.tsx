// The frame around every screen: navigation, header, banners, the busy state, and the one place that
// runs user actions. The shown week and its data come from useShownWeek.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { CompanySettings } from "../types";
import type { OverridableOperation, PayloadOf, ShiftDuplicatePayload, ShiftSavePayload } from "../operations";
import { callNative, errorText } from "../native";
import { todayInZone, weekStartOf } from "../shared/calendar";
import { EmptyNote } from "../shared/blocks";
import {
  FocusKeeperContext,
  focusKeyOf,
  focusLost,
  focusedControl,
  giveFocusNear,
  giveFocusToScreen,
  type FocusKeeper,
} from "../shared/focusReturn";
import { NO_PAGE_ERROR, PageErrorContext, type PageError } from "../shared/pageError";
import { focusMovedByHeldKey } from "../shared/strayInput";
import { isTabPress, tabOn } from "../shared/tabRound";
import { TimeFormatContext } from "../shared/timeFields";
import { CompanyZoneContext, WeekStartContext } from "../shared/CalendarPicker";
import { WeekPicker } from "../shared/WeekPicker";
import { TabScreen } from "../screens/TabScreen";
import type { RunAction, SaveWithWarnings, Tab } from "../screens/screenProps";
import { Onboarding } from "../screens/onboarding/Onboarding";
import { Sidebar } from "./Sidebar";
import { useShownWeek } from "./useShownWeek";
import { WarningsDialog, heldWarnings, type PendingWarnings } from "./WarningsDialog";
import "./frame.css";

// A shift save without a fold means the first of two repeated local times.
function withFolds<Op extends OverridableOperation>(op: Op, payload: PayloadOf<Op>): PayloadOf<Op> {
  if (op !== "shift_save" && op !== "shift_duplicate") return payload;
  const shift = payload as ShiftSavePayload | ShiftDuplicatePayload;
  return { ...shift, startFold: shift.startFold ?? "earliest", endFold: shift.endFold ?? "earliest" } as PayloadOf<Op>;
}

// The banner's region stays in the page and only its message comes and goes: some screen readers
// skip a region that is inserted together with its text.
function Banner({ kind, text, onDismiss }: { kind: "error" | "success"; text: string; onDismiss: () => void }) {
  return (
    <div className={`banner ${kind}`} role={kind === "error" ? "alert" : "status"}>
      {text !== "" && (
        <>
          <span>{text}</span>
          <button
            type="button"
            aria-label={kind === "error" ? "Dismiss error" : "Dismiss notification"}
            onClick={onDismiss}
          >
            ×
          </button>
        </>
      )}
    </div>
  );
}

// Room for a focus ring (its width and offset) between a focused control and the messages.
const FOCUS_RING_ROOM = 8;

// The messages lie over the content, so a control the focus goes to must be scrolled clear of them,
// not only into the window: the page's scroll padding reaches from the window's foot to above the
// messages' top while one shows (`messages`, none when null).
function keepFocusClear(messages: HTMLElement | null): void {
  const root = document.documentElement;
  if (messages === null || messages.offsetHeight === 0) {
    root.style.scrollPaddingBottom = "";
    return;
  }
  const reach = root.clientHeight - messages.getBoundingClientRect().top;
  root.style.scrollPaddingBottom = `${Math.ceil(reach) + FOCUS_RING_ROOM}px`;
}

// Where the focus goes back once neither an action nor a new week's screen holds it.
interface FocusBack {
  action: boolean; // an action started it (else a change of week)
  running: boolean; // the action is still running
  origin: HTMLElement | null; // the control that started it, or that changed the week
  after: HTMLElement | null; // the opener of a dialog the action closed
  key: string | null; // the focus key of `origin` when the week changed
}

export function AppFrame() {
  const [tab, setTab] = useState<Tab>("Schedule");
  const [busy, setBusy] = useState(false);
  // Handed to the dialogs too: an open one covers the banner.
  const [pageError, setPageError] = useState<PageError>(NO_PAGE_ERROR);
  const setError = useCallback((text: string) => setPageError({ text }), []);
  const error = pageError.text;
  const [notice, setNotice] = useState("");
  const [pending, setPending] = useState<PendingWarnings | null>(null);
  // Counts finished actions, so that the focus is put back once the controls they disabled are enabled.
  const [actionsDone, setActionsDone] = useState(0);
  // The opener of a dialog the action closed, else the control that started the action; after a
  // change of week, the control of the new screen with the focus key of the one that changed it.
  const focusBack = useRef<FocusBack | null>(null);
  // The Tabs (true for Shift+Tab) made while the focus was nowhere before an action gave it back.
  const heldTabs = useRef<boolean[]>([]);
  const leaving = useCallback(() => {
    const back = focusBack.current;
    const from = back?.running ? back.origin : focusedControl();
    focusBack.current = {
      action: back?.action ?? false,
      running: back?.running ?? false,
      origin: from,
      after: back?.after ?? null,
      key: focusKeyOf(from),
    };
  }, []);
  const { week, setWeek, data, lastSettings, loading, reloadWeek } = useShownWeek(setError, leaving);
  const keeper = useMemo<FocusKeeper>(
    () => ({
      // Also once the action has ended, until its focus has been given back: a dialog that the
      // action opened is drawn with the action's end, and the engine has taken the focus off the
      // control that started it while the action's controls were disabled.
      actionOrigin: () => (focusBack.current?.action ? focusBack.current.origin : null),
      // Also once the action has ended, until its focus has been given back: the dialog's own
      // clean-up may run after the action's end but before its controls are drawn enabled.
      afterAction: (element) => {
        if (!focusBack.current?.action) return false;
        focusBack.current.after = element;
        return true;
      },
      acting: () => focusBack.current?.action ?? false,
    }),
    [],
  );
  // Every message shows at the window's foot, over the bottom of the content where "Working…" shows:
  // the content's bottom padding grows by the messages' height, so that what lies under them can be
  // scrolled clear of them, and a control that takes the focus is (keepFocusClear). Nothing moves when
  // a message comes or goes, the header and the screen's toolbars are never under one, and neither is
  // a dialog (on the page's top layer).
  const foot = useRef<HTMLDivElement>(null);
  const [footRoom, setFootRoom] = useState(0);
  const message = `${error}\n${notice}`;
  const measureFoot = useCallback(() => {
    setFootRoom(foot.current!.offsetHeight);
    keepFocusClear(foot.current!);
  }, []);
  useLayoutEffect(measureFoot, [message]);
  // A narrower window wraps a message onto more lines.
  useLayoutEffect(() => {
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measureFoot);
    observer.observe(foot.current!);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(() => () => keepFocusClear(null), []);

  // The screens share the page's one scroll: one opened from the navigation starts at its top, not
  // where the last one was left.
  const openTab = (next: Tab) => {
    if (next === tab) return;
    document.documentElement.scrollTop = 0;
    setTab(next);
  };

  // While an action runs, and until it has given the focus back, the focus may be nowhere: its
  // controls are disabled, or the dialog it closed is gone before the week has reloaded. A Tab then
  // would start at the top of the page (the navigation); it is held, and goes on from the control
  // the focus goes back to (the dialog's opener) once it is there.
  useEffect(() => {
    const hold = (event: KeyboardEvent) => {
      if (!isTabPress(event) || !focusBack.current?.action || !focusLost()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      heldTabs.current.push(event.shiftKey);
    };
    window.addEventListener("keydown", hold, true);
    return () => window.removeEventListener("keydown", hold, true);
  }, []);

  // Before the screens' own effects, which may move the focus on from the control it went back to.
  useLayoutEffect(() => {
    const back = focusBack.current;
    if (!back || back.running || loading) return;
    focusBack.current = null;
    const held = heldTabs.current.splice(0);
    // Taken meanwhile by a click of the person's: held Tabs came before it.
    if (!focusLost()) return;
    const target = back.after ?? back.origin;
    if (back.key !== null) giveFocusToScreen(back.key);
    // A control drawn anew meanwhile: the new one with its focus key takes it.
    else if (!giveFocusNear(target) && !target?.isConnected) giveFocusToScreen(focusKeyOf(target));
    if (held.length === 0 || focusLost()) return;
    for (const backwards of held) tabOn(backwards);
    focusMovedByHeldKey();
  }, [actionsDone, loading]);

  const runAction: RunAction = useCallback(
    async (action, successNotice) => {
      focusBack.current = { action: true, running: true, origin: focusedControl(), after: null, key: null };
      heldTabs.current = [];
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
        if (focusBack.current) focusBack.current.running = false;
        setBusy(false);
        setActionsDone((count) => count + 1);
      }
    },
    [reloadWeek],
  );

  const saveWithWarnings = useCallback<SaveWithWarnings>(async (op, payload, complete) => {
    const sent = withFolds(op, payload);
    const warnings = heldWarnings(await callNative(op, sent));
    if (warnings !== null) {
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
  const company = data ? settings : lastSettings;
  const companyName = company?.name || "Local workspace";

  let body;
  if (loading) {
    body = <EmptyNote>Loading workspace…</EmptyNote>;
  } else if (data && settings) {
    body = (
      <fieldset className="busy-fieldset workspace-fieldset" disabled={busy}>
        <TimeFormatContext.Provider value={settings.timeFormat === "12h" ? "12h" : "24h"}>
          <WeekStartContext.Provider value={settings.weekStart}>
            <CompanyZoneContext.Provider value={settings.timezone}>
              <TabScreen
                tab={tab}
                data={data}
                run={runAction}
                busy={busy}
                week={week}
                setWeek={setWeek}
                saveWithWarnings={saveWithWarnings}
              />
            </CompanyZoneContext.Provider>
          </WeekStartContext.Provider>
        </TimeFormatContext.Provider>
      </fieldset>
    );
  } else if (data) {
    body = <Onboarding busy={busy} onSave={createWorkspace} />;
  } else {
    body = (
      <EmptyNote>
        <p>Your workspace could not be loaded.</p>
        {/* A week that keeps failing must not hold the manager: other weeks stay in reach. */}
        {lastSettings && <WeekPicker week={week} onChange={setWeek} />}
        {/* An action with nothing to do of its own: runAction's reload is the retry. */}
        <button type="button" disabled={busy} onClick={() => runAction(() => undefined, "Workspace loaded.")}>
          Retry
        </button>
      </EmptyNote>
    );
  }

  return (
    <div className="app">
      <Sidebar companyName={companyName} tab={tab} onSelect={openTab} />
      <main className="content" style={{ "--foot-room": `${footRoom}px` } as CSSProperties}>
        <header className="page-header">
          <div>
            <p className="eyebrow">{companyName}</p>
            <h1>{tab === "Schedule" ? "Week schedule" : tab}</h1>
          </div>
          <span className="badge">{company?.timezone ?? "Setup required"}</span>
        </header>
        <div className="banners" ref={foot}>
          <Banner kind="error" text={error} onDismiss={() => setError("")} />
          <Banner kind="success" text={notice} onDismiss={() => setNotice("")} />
        </div>
        {/* Dialogs of the screens give the focus back through the frame once an action ends, and show
            the error of an action that failed while they were open. */}
        <FocusKeeperContext.Provider value={keeper}>
          <PageErrorContext.Provider value={pageError}>{body}</PageErrorContext.Provider>
        </FocusKeeperContext.Provider>
        <div className="saving" role="status">
          {busy ? "Working…" : ""}
        </div>
      </main>
      {pending && (
        <FocusKeeperContext.Provider value={keeper}>
          <PageErrorContext.Provider value={pageError}>
            <WarningsDialog pending={pending} busy={busy} run={runAction} onDrop={() => setPending(null)} />
          </PageErrorContext.Provider>
        </FocusKeeperContext.Provider>
      )}
    </div>
  );
}
