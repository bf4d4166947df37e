// The shown week and the data loaded for it. The week loads whenever it changes, and again after
// every action through `reloadWeek`; both keep the week on the configured first day of the week and
// drop an answer for a week that is no longer shown.

import { useCallback, useEffect, useRef, useState } from "react";
import type { LoadResult } from "../types";
import { callNative, errorText } from "../native";
import { DEFAULT_ZONE, todayInZone, weekStartOf } from "../shared/calendar";

// The workplace zone arrives only with the first load, so the first week is counted in the default zone.
const startWeek = () => weekStartOf(todayInZone(DEFAULT_ZONE), 0);

// A week's load asked for before React rendered the week, until the week's first load takes it.
let earlyLoad: { week: string; answer: Promise<LoadResult> } | null = null;

// Asks for a week's data ahead of React: for the start-up week before anything has rendered, and
// for a newly chosen week before the old week's screen is taken down and "Loading workspace…" is
// painted. The native side then reads the week while the page does that work instead of after it.
// The first load of that week takes this answer in place of asking again.
export function startEarlyLoad(week: string = startWeek()): void {
  const answer = callNative("load", { week });
  // Its failure is handled where the answer is taken; until then it is not an unhandled rejection.
  answer.catch(() => undefined);
  earlyLoad = { week, answer };
}

// A reload after an action never takes an early answer, which was asked for before the action.
function requestLoad(week: string, mayTakeEarly: boolean): Promise<LoadResult> {
  const early = earlyLoad;
  if (mayTakeEarly) earlyLoad = null;
  if (mayTakeEarly && early !== null && early.week === week) return early.answer;
  return callNative("load", { week });
}

// `leaving` is told whenever the shown week is about to change, before its screen is taken down.
export function useShownWeek(showError: (text: string) => void, leaving: () => void) {
  const [week, setWeekState] = useState(startWeek);
  // The last answer with the week it was asked for: a failed load of another week leaves it here,
  // but it is never shown under that other week's dates.
  const [loaded, setLoaded] = useState<{ week: string; answer: LoadResult } | null>(null);
  // The week whose load last settled; while it differs from the shown week, a load is outstanding.
  const [settledWeek, setSettledWeek] = useState<string | null>(null);

  // Answers are checked against the week shown when they arrive, which can change before React
  // has rendered the change; the ref always holds the latest week set.
  const shownWeek = useRef(week);
  const mounted = useRef(true);
  const leavingRef = useRef(leaving);
  leavingRef.current = leaving;
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const setWeek = useCallback((next: string) => {
    if (next !== shownWeek.current) {
      startEarlyLoad(next);
      leavingRef.current();
    }
    shownWeek.current = next;
    setWeekState(next);
  }, []);

  // Loads `requested` and, while `current()` still holds when the answer comes, moves the shown week
  // to the first day of its week under the answer's settings (which loads that week). The answer is
  // kept when the week stays, and also when it moves if this is a `reload` (after an action). True
  // when the week stayed. A failure passes to the caller.
  const loadWeek = useCallback(
    async (requested: string, current: () => boolean, reload: boolean) => {
      const answer = await requestLoad(requested, !reload);
      if (!current()) return false;
      const start = weekStartOf(requested, answer.settings?.weekStart ?? 0);
      if (start === requested || reload) setLoaded({ week: requested, answer });
      if (start !== requested) setWeek(start);
      return start === requested;
    },
    [setWeek],
  );

  useEffect(() => {
    let live = true;
    const current = () => live && shownWeek.current === week;
    showError("");
    loadWeek(week, current, false).then(
      (stayed) => {
        if (stayed) setSettledWeek(week);
      },
      (failure) => {
        if (!current()) return;
        showError(errorText(failure));
        setSettledWeek(week);
      },
    );
    return () => {
      live = false;
    };
  }, [week, loadWeek, showError]);

  // Reloads the week shown when the reload starts: data on screen always belong to the shown week.
  const reloadWeek = useCallback(async () => {
    const requested = shownWeek.current;
    await loadWeek(requested, () => mounted.current && shownWeek.current === requested, true);
  }, [loadWeek]);

  return {
    week,
    setWeek,
    data: loaded?.week === week ? loaded.answer : null,
    // The company does not change with the week: the header may keep it while a week fails to load.
    lastSettings: loaded?.answer.settings ?? null,
    loading: settledWeek !== week,
    reloadWeek,
  };
}
