import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { CompanySettings, LoadResult, Shift } from "../types";
import type { OverridableOperation, PayloadOf, ResultOf, ShiftSavePayload } from "../operations";
import type { ScreenProps } from "../screens/screenProps";
import { browserPreviewMessage } from "../native";
import { installFakeShell } from "../testing/fakeShell";
import { loadResult } from "../testing/loadResult";
import { PageRoot } from "./PageRoot";
import { startEarlyLoad } from "./useShownWeek";

// The screen of every tab is replaced by a probe that shows what the frame handed it and lets the
// tests act as a screen would.
const probe = vi.hoisted(() => ({ props: null as ScreenProps | null, onUnmount: null as (() => void) | null }));
vi.mock("../screens/TabScreen", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../screens/TabScreen")>();
  const { useEffect } = await import("react");
  return {
    ...actual,
    TabScreen: (props: ScreenProps) => {
      probe.props = props;
      useEffect(() => () => probe.onUnmount?.(), []);
      return <p data-testid="screen">{`${props.tab} screen, week ${props.week}, data of ${props.data.dataLocation}`}</p>;
    },
  };
});

const company = (weekStart = 0, timezone = "America/New_York"): CompanySettings => ({
  name: "Harbour Bistro",
  timezone,
  weekStart,
  timeFormat: "12h",
});

// A load answer that tells which week it was for (through dataLocation).
function weekLoad(week: string, settings: CompanySettings | null): LoadResult {
  return loadResult({ settings, timezones: ["America/New_York", "Asia/Tokyo", "UTC"], dataLocation: week });
}

let shell: ReturnType<typeof installFakeShell>;
type FakeLoad = ReturnType<typeof shell.held<"load">>[number];
const loadedWeeks = () => shell.of("load").map((call) => call.payload.week);
const screenText = () => screen.getByTestId("screen").textContent;
const props = () => probe.props!;
const heading = () => screen.getByRole("heading", { level: 1 }).textContent;
const badge = () => document.querySelector(".page-header .badge")!.textContent;
const errorBanner = () => document.querySelector(".banner.error span")?.textContent ?? null;
const noticeBanner = () => document.querySelector(".banner.success span")?.textContent ?? null;
const working = () => screen.queryByText("Working…");

// Sunday 16 June 2024, noon in Los Angeles: the start-up week is Monday 10 June.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: new Date("2024-06-16T19:00:00Z") });
  probe.props = null;
  probe.onUnmount = null;
  shell = installFakeShell();
});
afterEach(() => {
  vi.useRealTimers();
});

async function openWorkspace(settings: CompanySettings | null = company()) {
  shell.answer("load", (payload) => weekLoad(payload.week as string, settings));
  render(<PageRoot />);
  if (settings) await screen.findByTestId("screen");
  else await screen.findByRole("heading", { name: "Set up your company" });
}

// Runs an action as a screen would, handing back a way to finish it.
async function startHeldAction(notice?: string) {
  let finish!: (value?: unknown) => void;
  let fail!: (failure: unknown) => void;
  const action = new Promise((resolve, reject) => {
    finish = resolve;
    fail = reject;
  });
  let done!: Promise<void>;
  act(() => {
    done = props().run(() => action, notice);
  });
  return {
    finish: (value?: unknown) => act(async () => finish(value)),
    fail: (failure: unknown) => act(async () => fail(failure)),
    done: () => act(() => done),
  };
}

const runAction = (action: () => unknown, notice?: string) => act(() => props().run(action, notice));

describe("loading the week", () => {
  it("shows the loading note, then company set-up on every tab of a fresh workspace", async () => {
    shell.answer("load", null);
    render(<PageRoot />);
    expect(screen.getByText("Loading workspace…")).toBeTruthy();
    expect(badge()).toBe("Setup required");
    await shell.held("load")[0].resolve(weekLoad("2024-06-10", null));

    expect(loadedWeeks()).toEqual(["2024-06-10"]);
    expect(screen.queryByText("Loading workspace…")).toBeNull();
    expect(badge()).toBe("Setup required");
    expect(document.querySelector(".eyebrow")!.textContent).toBe("Local workspace");
    expect(document.querySelector(".sidebar-workspace strong")!.textContent).toBe("Local workspace");
    const nav = screen.getByRole("navigation", { name: "Main navigation" });
    const tabs = within(nav).getAllByRole("button");
    expect(tabs.map((tab) => tab.textContent)).toEqual(["▦Schedule", "♙Employees", "▤Shifts", "▥Reports", "⚙Settings"]);
    for (const [tab, title] of [
      ["Employees", "Employees"],
      ["Settings", "Settings"],
      ["Schedule", "Week schedule"],
    ]) {
      fireEvent.click(within(nav).getByRole("button", { name: tab }));
      expect(heading()).toBe(title);
      expect(within(nav).getByRole("button", { name: tab }).className).toBe("nav active");
      expect(screen.getByRole("heading", { name: "Set up your company" })).toBeTruthy();
    }
    // tabs switch without loading
    expect(loadedWeeks()).toEqual(["2024-06-10"]);
  });

  it.each([
    [0, ["2024-06-10"]],
    [6, ["2024-06-10", "2024-06-09"]], // Sunday weeks: back to the Sunday before that Monday
    [2, ["2024-06-10", "2024-06-05"]],
  ])("starts on the Monday in Los Angeles and snaps to week start %i: loads %o", async (weekStart, weeks) => {
    await openWorkspace(company(weekStart));
    expect(loadedWeeks()).toEqual(weeks);
    // only the answer for the shown week was kept
    expect(screenText()).toBe(`Schedule screen, week ${weeks.at(-1)}, data of ${weeks.at(-1)}`);
    expect(badge()).toBe("America/New_York");
    expect(document.querySelector(".eyebrow")!.textContent).toBe("Harbour Bistro");
  });

  it.each(["resolve", "reject"] as const)(
    "drops a late answer (%s) for a week that is no longer shown",
    async (outcome) => {
      await openWorkspace();
      shell.answer("load", null);
      act(() => props().setWeek("2024-06-17"));
      act(() => props().setWeek("2024-06-24"));
      const [left, shown] = shell.held("load");
      expect([left.payload.week, shown.payload.week]).toEqual(["2024-06-17", "2024-06-24"]);
      await shown.resolve(weekLoad("2024-06-24", company()));
      expect(screenText()).toBe("Schedule screen, week 2024-06-24, data of 2024-06-24");

      if (outcome === "resolve") await left.resolve(weekLoad("2024-06-17", company(6)));
      else await left.reject("Local database operation failed");
      expect(screenText()).toBe("Schedule screen, week 2024-06-24, data of 2024-06-24");
      expect(errorBanner()).toBeNull();
      expect(loadedWeeks()).toEqual(["2024-06-10", "2024-06-17", "2024-06-24"]);
    },
  );

  it("drops the answer of an action's reload when the week changed while it ran", async () => {
    await openWorkspace();
    shell.answer("load", null);
    let action!: Promise<void>;
    act(() => {
      action = props().run(async () => undefined, "Saved.");
    });
    await act(async () => {});
    const [reload] = shell.held("load");
    expect(reload.payload.week).toBe("2024-06-10");
    act(() => props().setWeek("2024-06-17"));
    await shell.held("load")[1].resolve(weekLoad("2024-06-17", company()));
    await reload.resolve(weekLoad("2024-06-10", company(6)));
    await act(() => action);
    expect(screenText()).toBe("Schedule screen, week 2024-06-17, data of 2024-06-17");
    expect(loadedWeeks()).toEqual(["2024-06-10", "2024-06-10", "2024-06-17"]);
  });

  it("shows a failed later load as that week's error state, never the previous week's data, until a load of it succeeds", async () => {
    await openWorkspace();
    shell.answer("load", () => {
      throw "Local database operation failed";
    });
    await act(async () => props().setWeek("2024-06-17"));
    expect(errorBanner()).toBe("Local database operation failed");
    expect(screen.queryByTestId("screen")).toBeNull();
    expect(screen.getByText("Your workspace could not be loaded.")).toBeTruthy();
    // the company is the same whatever the week, and other weeks stay in reach
    expect(badge()).toBe("America/New_York");
    expect(document.querySelector(".eyebrow")!.textContent).toBe("Harbour Bistro");
    expect(screen.getByRole("button", { name: "Previous week" }).parentElement!.textContent).toBe("‹Jun 17 – Jun 23, 2024›");

    // an action's reload that fails again keeps the error state
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(screen.queryByTestId("screen")).toBeNull();
    expect(loadedWeeks().slice(-2)).toEqual(["2024-06-17", "2024-06-17"]);

    // the error empties as the next load starts, from the error state's own week picker
    shell.answer("load", null);
    fireEvent.click(screen.getByRole("button", { name: "Next week" }));
    expect(errorBanner()).toBeNull();
    expect(screen.getByText("Loading workspace…")).toBeTruthy();
    await shell.held("load")[0].resolve(weekLoad("2024-06-24", company()));
    expect(screenText()).toBe("Schedule screen, week 2024-06-24, data of 2024-06-24");
  });

  it("offers Retry when the first load fails, and loads again through an action", async () => {
    shell.answer("load", () => {
      throw "Workspace is locked";
    });
    render(<PageRoot />);
    await screen.findByText("Your workspace could not be loaded.");
    expect(errorBanner()).toBe("Workspace is locked");
    expect(badge()).toBe("Setup required");

    shell.answer("load", (payload) => weekLoad(payload.week as string, company()));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(screenText()).toBe("Schedule screen, week 2024-06-10, data of 2024-06-10");
    expect(errorBanner()).toBeNull();
    expect(noticeBanner()).toBe("Workspace loaded.");
  });

  it.each([
    ["answered before the first render", true, (call: FakeLoad) => call.resolve(weekLoad("2024-06-10", company()))],
    ["failed after the first render", false, (call: FakeLoad) => call.reject("Workspace is locked")],
  ])("takes the start-up week's load asked for early, %s, without asking again", async (_, before, settle) => {
    shell.answer("load", null);
    startEarlyLoad();
    expect(loadedWeeks()).toEqual(["2024-06-10"]);
    if (before) await settle(shell.held("load")[0]);
    render(<PageRoot />);
    if (!before) {
      expect(screen.getByText("Loading workspace…")).toBeTruthy();
      await settle(shell.held("load")[0]);
    }
    if (before) expect(await screen.findByTestId("screen")).toBeTruthy();
    else expect(await screen.findByText("Your workspace could not be loaded.")).toBeTruthy();
    expect(loadedWeeks()).toEqual(["2024-06-10"]);
    expect(errorBanner()).toBe(before ? null : "Workspace is locked");
  });

  it("asks for its own week when the week turned after the early load, and drops the early answer", async () => {
    shell.answer("load", (payload) => weekLoad(payload.week as string, company()));
    startEarlyLoad();
    vi.setSystemTime(new Date("2024-06-17T19:00:00Z"));
    await openWorkspace();
    expect(loadedWeeks()).toEqual(["2024-06-10", "2024-06-17"]);
    expect(screenText()).toBe("Schedule screen, week 2024-06-17, data of 2024-06-17");
    // the early answer is used once at most: the next load of its week asks again
    act(() => props().setWeek("2024-06-10"));
    await screen.findByText("Schedule screen, week 2024-06-10, data of 2024-06-10");
    expect(loadedWeeks()).toEqual(["2024-06-10", "2024-06-17", "2024-06-10"]);
  });

  it("asks for a newly chosen week before the old week's screen is taken down, and only once", async () => {
    await openWorkspace();
    let askedBeforeUnmount: string[] = [];
    probe.onUnmount = () => {
      askedBeforeUnmount = loadedWeeks();
    };
    shell.answer("load", null);
    act(() => props().setWeek("2024-06-17"));
    expect(askedBeforeUnmount).toEqual(["2024-06-10", "2024-06-17"]);
    expect(screen.getByText("Loading workspace…")).toBeTruthy();
    await shell.held("load")[0].resolve(weekLoad("2024-06-17", company()));
    expect(screenText()).toBe("Schedule screen, week 2024-06-17, data of 2024-06-17");
    expect(loadedWeeks()).toEqual(["2024-06-10", "2024-06-17"]);
  });

  it("outside the desktop shell fails the first load with the preview message", async () => {
    delete window.__QUORVALE_SHELL__;
    render(<PageRoot />);
    await screen.findByText("Your workspace could not be loaded.");
    expect(errorBanner()).toBe(browserPreviewMessage);
  });
});

describe("company set-up", () => {
  it.each([
    // Thursday 13 June in Tokyo, still Wednesday 12 June in Los Angeles: today counts in the chosen zone
    ["2024-06-13T03:00:00Z", "Asia/Tokyo", "tokyo", 3, "2024-06-13"],
    ["2024-06-13T16:00:00Z", "America/New_York", "new york", 2, "2024-06-12"],
  ])("at %s in %s saves exactly the form and shows the week that holds today", async (now, zone, search, weekStart, week) => {
    vi.setSystemTime(new Date(now));
    let stored: CompanySettings | null = null;
    shell.answer("load", (payload) => weekLoad(payload.week as string, stored));
    shell.answer("settings_save", (payload) => {
      stored = payload as unknown as CompanySettings;
      return { ok: true };
    });
    render(<PageRoot />);
    await screen.findByRole("heading", { name: "Set up your company" });
    const start = loadedWeeks().length;

    fireEvent.change(screen.getByRole("textbox", { name: "Company name" }), { target: { value: "Harbour Bistro" } });
    fireEvent.change(screen.getByRole("searchbox", { name: "Search timezones" }), { target: { value: search } });
    fireEvent.change(screen.getByRole("combobox", { name: "Workplace timezone" }), { target: { value: zone } });
    fireEvent.change(screen.getByRole("combobox", { name: "Week starts on" }), { target: { value: String(weekStart) } });
    fireEvent.change(screen.getByRole("combobox", { name: "Time format" }), { target: { value: "24h" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create local workspace" })));

    expect(shell.of("settings_save").map((call) => call.payload)).toEqual([
      { name: "Harbour Bistro", timezone: zone, weekStart, timeFormat: "24h" },
    ]);
    expect(loadedWeeks().slice(start)).toEqual(loadedWeeks().slice(start).map(() => week));
    expect(loadedWeeks().length).toBeGreaterThan(start);
    expect(screenText()).toBe(`Schedule screen, week ${week}, data of ${week}`);
    expect(noticeBanner()).toBe("Workspace created. Add your employees to start scheduling.");
    expect(badge()).toBe(zone);
  });

  it("shows the native side's refusal and keeps the form", async () => {
    await openWorkspace(null);
    shell.answer("settings_save", () => {
      throw "Company name is required";
    });
    fireEvent.change(screen.getByRole("textbox", { name: "Company name" }), { target: { value: "   " } });
    const loads = loadedWeeks().length;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create local workspace" })));
    expect(errorBanner()).toBe("Company name is required");
    expect(noticeBanner()).toBeNull();
    expect(loadedWeeks()).toHaveLength(loads);
    expect((screen.getByRole("textbox", { name: "Company name" }) as HTMLInputElement).value).toBe("   ");
  });
});

describe("actions", () => {
  it("are busy from start to end, reload included: controls off, navigation and banners on", async () => {
    await openWorkspace();
    const held = await startHeldAction("Saved.");
    expect(working()).toBeTruthy();
    expect(props().busy).toBe(true);
    expect((document.querySelector(".workspace-fieldset") as HTMLFieldSetElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Reports" }));
    expect(heading()).toBe("Reports");
    expect(screenText()).toContain("Reports screen");

    shell.answer("load", null);
    await held.finish();
    expect(working()).toBeTruthy(); // the reload is part of the action
    await shell.held("load")[0].resolve(weekLoad("2024-06-10", company()));
    await held.done();
    expect(working()).toBeNull();
    expect(props().busy).toBe(false);
    expect((document.querySelector(".workspace-fieldset") as HTMLFieldSetElement).disabled).toBe(false);
    expect(noticeBanner()).toBe("Saved.");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss notification" }));
    expect(noticeBanner()).toBeNull();
  });

  it.each([
    [undefined, "Done.", 1, "Done."],
    [{ ok: true }, undefined, 1, null],
    [false, "Done.", 0, null], // nothing to reload, no notice
  ])("an action answering %o with notice %o reloads %i time(s) and shows %o", async (value, notice, reloads, shown) => {
    await openWorkspace();
    const before = loadedWeeks().length;
    await runAction(async () => value, notice);
    expect(loadedWeeks().length - before).toBe(reloads);
    expect(noticeBanner()).toBe(shown);
  });

  it.each([
    ["Shift no longer exists", "Shift no longer exists"],
    ['<img src=x onerror="alert(1)"> & <b>', '<img src=x onerror="alert(1)"> & <b>'], // shown, never parsed
    [new Error("Cannot access local backup"), "Cannot access local backup"],
    [{ status: 500 }, "The operation failed. Please try again."],
  ])("a failure %o shows %o in the error banner, without reload or notice", async (failure, text) => {
    await openWorkspace();
    await runAction(async () => "first", "First.");
    expect(noticeBanner()).toBe("First.");
    const before = loadedWeeks().length;
    await runAction(async () => {
      throw failure;
    }, "Second.");
    expect(errorBanner()).toBe(text);
    expect(noticeBanner()).toBeNull(); // the next action empties both banners
    expect(loadedWeeks()).toHaveLength(before);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss error" }));
    expect(errorBanner()).toBeNull();
  });

  it("fills in the text of banner and busy regions that stay in the page, so that screen readers announce it", async () => {
    await openWorkspace();
    const alert = screen.getByRole("alert");
    const statuses = screen.getAllByRole("status");
    expect([alert.textContent, ...statuses.map((region) => region.textContent)]).toEqual(["", "", ""]);

    const held = await startHeldAction("Shift saved.");
    expect(screen.getAllByRole("status")).toEqual(statuses);
    expect(working()!.closest("[role=status]")).toBe(statuses[1]);
    await held.finish();
    await held.done();
    expect(screen.getByText("Shift saved.").closest("[role=status]")).toBe(statuses[0]);
    await runAction(async () => {
      throw "Shift overlaps another shift for this employee";
    });
    expect(screen.getByText("Shift overlaps another shift for this employee").closest("[role=alert]")).toBe(alert);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss error" }));
    expect(screen.getByRole("alert")).toBe(alert);
    expect([alert.textContent, ...statuses.map((region) => region.textContent)]).toEqual(["", "", ""]);
  });

  // Every message lies at the window's foot (where the layout is checked, in the browser tests), and
  // the content's bottom padding grows by the messages' height, so that what they lie over can be
  // scrolled clear of them; a focused control is, by the page's scroll padding, which reaches from
  // the window's foot to above the messages' top. Without a message neither takes any room.
  it("give the content room at its foot for the messages shown, and keep the focus clear of them", async () => {
    await openWorkspace();
    const shown = (banners: Element) => [...banners.querySelectorAll(".banner span")].length;
    const height = vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.matches(".banners") ? shown(this) * 44 : 0;
    });
    const viewport = vi.spyOn(Element.prototype, "clientHeight", "get").mockImplementation(function (this: Element) {
      return this === document.documentElement ? 700 : 0;
    });
    const place = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      return DOMRect.fromRect({ y: this.matches(".banners") ? 680 - shown(this) * 44 : 0 });
    });
    try {
      const room = () => document.querySelector<HTMLElement>(".content")!.style.getPropertyValue("--foot-room");
      const clear = () => document.documentElement.style.scrollPaddingBottom;
      expect([room(), clear()]).toEqual(["0px", ""]);
      await runAction(async () => undefined, "Saved.");
      expect([noticeBanner(), room(), clear()]).toEqual(["Saved.", "44px", "72px"]);
      fireEvent.click(screen.getByRole("button", { name: "Dismiss notification" }));
      expect([room(), clear()]).toEqual(["0px", ""]);
    } finally {
      height.mockRestore();
      viewport.mockRestore();
      place.mockRestore();
    }
  });

  it("a failed reload after the action is an error too", async () => {
    await openWorkspace();
    shell.answer("load", () => {
      throw "Local database operation failed";
    });
    await runAction(async () => undefined, "Saved.");
    expect(errorBanner()).toBe("Local database operation failed");
    expect(noticeBanner()).toBeNull();
  });

  it("reloads the week shown when the reload starts, moved to the configured first day", async () => {
    let weekStart = 0;
    shell.answer("load", (payload) => weekLoad(payload.week as string, company(weekStart)));
    render(<PageRoot />);
    await screen.findByTestId("screen");

    let before = loadedWeeks().length;
    await runAction(async () => props().setWeek("2024-06-24"), "Moved.");
    expect(loadedWeeks().slice(before)).toEqual(["2024-06-24", "2024-06-24"]); // the reload and the week's own load
    expect(screenText()).toBe("Schedule screen, week 2024-06-24, data of 2024-06-24");

    // the settings changed under the week: the reload moves it to the new first day and loads that
    before = loadedWeeks().length;
    await runAction(async () => {
      weekStart = 6;
    }, "Settings saved locally.");
    expect(loadedWeeks().slice(before)).toEqual(["2024-06-24", "2024-06-23"]);
    expect(screenText()).toBe("Schedule screen, week 2024-06-23, data of 2024-06-23");
    expect(noticeBanner()).toBe("Settings saved locally.");
  });
});

describe("saves with warnings", () => {
  const shift: ShiftSavePayload = {
    id: "s1",
    employeeId: "e1",
    startLocal: "2024-06-11T09:00",
    endLocal: "2024-06-11T17:00",
    startFold: null,
    breakMinutes: 30,
    role: "Cook",
    notes: "",
  };
  const sent = { ...shift, startFold: "earliest", endFold: "earliest" };
  // The shift as the native side answers it once stored.
  const saved: Shift = {
    id: "s1",
    employeeId: "e1",
    startUtc: 1718110800,
    endUtc: 1718139600,
    timezone: "America/New_York",
    startLocal: "2024-06-11T09:00",
    endLocal: "2024-06-11T17:00",
    breakMinutes: 30,
    role: "Cook",
    notes: "",
    location: "",
    shiftName: "",
  };
  const warnings = ["Shift is outside weekly availability", "Configured weekly maximum exceeded for week 2024-06-10"];

  async function holdSave() {
    await openWorkspace();
    const complete = vi.fn();
    const results: boolean[] = [];
    shell.answer("shift_save", (payload) => (payload.override ? saved : { warnings }));
    const before = loadedWeeks().length;
    await runAction(async () => {
      const result = await props().saveWithWarnings("shift_save", shift, complete);
      results.push(result);
      return result;
    }, "Shift saved.");
    return { complete, results, before };
  }

  it("holds the save: no completion, no notice, no reload; the dialog lists the warnings in order", async () => {
    const { complete, results, before } = await holdSave();
    expect(results).toEqual([false]);
    expect(complete).not.toHaveBeenCalled();
    expect(noticeBanner()).toBeNull();
    expect(loadedWeeks()).toHaveLength(before);
    expect(shell.of("shift_save").map((call) => call.payload)).toEqual([sent]);
    const dialog = screen.getByRole("dialog", { name: "Review scheduling warnings" });
    expect(within(dialog).getByText(/^The following warnings require your explicit manager override\./).textContent).toBe(
      "The following warnings require your explicit manager override. Overlaps cannot be overridden.",
    );
    expect(within(dialog).getAllByRole("listitem").map((item) => item.textContent)).toEqual(warnings);
    expect(document.querySelector(".app")!.lastElementChild!.tagName).toBe("DIALOG");
  });

  it("cancelling drops the warnings and sends nothing", async () => {
    const { complete } = await holdSave();
    const calls = shell.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Cancel save" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell.calls).toHaveLength(calls);
    expect(complete).not.toHaveBeenCalled();
  });

  it("the override resends the same payload with override true, completes, reloads and tells", async () => {
    const { complete, before } = await holdSave();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Override warnings and save" })));
    expect(shell.of("shift_save").map((call) => call.payload)).toEqual([sent, { ...sent, override: true }]);
    expect(complete).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(noticeBanner()).toBe("Saved with manager override.");
    expect(loadedWeeks().length).toBe(before + 1);
  });

  it.each([
    [{ warnings: ["Shift is outside weekly availability"] }, "The save was not completed. Review the scheduling warnings again."],
    ["Shift overlaps another shift for this employee", "Shift overlaps another shift for this employee"],
  ])("an override answered %o fails with %o and keeps the dialog open", async (answer, text) => {
    const { complete } = await holdSave();
    shell.answer("shift_save", () => {
      if (typeof answer === "string") throw answer;
      return answer;
    });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Override warnings and save" })));
    expect(errorBanner()).toBe(text);
    expect(noticeBanner()).toBeNull();
    expect(complete).not.toHaveBeenCalled();
    // Said in the dialog too, whose backdrop covers the banner.
    const dialog = screen.getByRole("dialog", { name: "Review scheduling warnings" });
    expect(within(dialog).getByText(text).closest("[role=alert]")).not.toBeNull();
  });

  it("ignores Escape and × while the override runs, and drops the warnings with them otherwise", async () => {
    await holdSave();
    shell.answer("shift_save", null);
    fireEvent.click(screen.getByRole("button", { name: "Override warnings and save" }));
    const dialog = screen.getByRole("dialog", { name: "Review scheduling warnings" });
    expect(working()).toBeTruthy();
    for (const name of ["Cancel save", "Override warnings and save"]) {
      expect((within(dialog).getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    dialog.dispatchEvent(new Event("cancel", { cancelable: true }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Close dialog" }));
    expect(screen.getByRole("dialog")).toBeTruthy();

    await shell.held("shift_save")[0].reject("Local database operation failed");
    expect(working()).toBeNull();
    act(() => {
      screen.getByRole("dialog").dispatchEvent(new Event("cancel", { cancelable: true }));
    });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each<[OverridableOperation, PayloadOf<OverridableOperation>, object, ResultOf<OverridableOperation>]>([
    ["shift_duplicate", { id: "s1", startLocal: "x", endLocal: "y", startFold: "latest" }, { startFold: "latest", endFold: "earliest" }, { ...saved, id: "new" }],
    // other operations are sent as given
    ["copy_week", { sourceWeek: "2024-06-03", targetWeek: "2024-06-10", location: "", requestId: "0b6f2c1e-9d4a-4f7e-8a53-2c9e7d1b4a60" }, {}, { count: 2 }],
  ])("%s: a save without warnings completes at once and is sent with the folds it needs", async (op, payload, folds, answer) => {
    await openWorkspace();
    const complete = vi.fn();
    shell.answer(op, () => answer);
    let result: boolean | undefined;
    await runAction(async () => (result = await props().saveWithWarnings(op, payload, complete)), "Saved.");
    expect(result).toBe(true);
    expect(complete).toHaveBeenCalledTimes(1);
    expect(shell.of(op).map((call) => call.payload)).toEqual([{ ...payload, ...folds }]);
    expect(noticeBanner()).toBe("Saved.");
  });
});
