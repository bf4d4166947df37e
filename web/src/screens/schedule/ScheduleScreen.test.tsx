// The Schedule tab inside the real frame, against the fake shell: what is sent, what is shown, and
// what happens while answers are outstanding.

import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { AssignmentCandidate, LoadResult, StaffingPreview } from "../../types";
import { installFakeShell } from "../../testing/fakeShell";
import { PageRoot } from "../../frame/PageRoot";
import { employee, requirement, shift, template, weekData, WEEK } from "../../testing/scheduleWeek";
import { clickAt, enter, later, tab, takeTheInputClock } from "../../testing/stampedInput";
import { CANDIDATES_REST_MS } from "./useCandidates";

let shell: ReturnType<typeof installFakeShell>;
let data: LoadResult;

const ana = employee("ana", "Ana Ortiz", { roles: ["Cook"], targetMinutes: 2400 });
const ben = employee("ben", "Ben Kim", { roles: ["Cook", "Host"] });
const cy = employee("cy", "Cy Park", { roles: ["Host"], active: false });
const locations = [{ name: "Main", active: true, address: "" }];
const roles = [
  { name: "Cook", active: true, address: "" },
  { name: "Host", active: true, address: "" },
];
const anaShift = shift("s-ana", "ana", "2024-06-11T22:00", "2024-06-12T06:00", {
  role: "Cook",
  location: "Main",
  shiftName: "Night",
});

const candidates = (list: [string, boolean, string?][]): AssignmentCandidate[] =>
  list.map(([id, available, reason = ""]) => ({
    employeeId: id,
    name: id === "ana" ? "Ana Ortiz" : id === "ben" ? "Ben Kim" : id,
    available,
    reason,
    weeklyMinutes: 0,
    deficit: 0,
  }));

// Wednesday 12 June 2024, noon in New York.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: new Date("2024-06-12T16:00:00Z") });
  shell = installFakeShell();
  data = weekData({
    employees: [ana, ben, cy],
    shifts: [anaShift],
    templates: [template("t-night", "Night", "22:00", "06:00", { role: "Cook" })],
    roles,
    locations,
    locationStatuses: { Main: "Draft" },
  });
  shell.answer("load", () => data);
  shell.answer("assignment_candidates", () => candidates([["ana", true], ["ben", true]]));
});
afterEach(() => vi.useRealTimers());

async function openSchedule() {
  render(<PageRoot />);
  await screen.findByText("Build the week visually.");
}

const button = (name: string | RegExp, within_: HTMLElement = document.body) =>
  within(within_).getByRole("button", { name });
const dialog = (name: string) => screen.getByRole("dialog", { name });
const notice = () => document.querySelector(".banner.success span")?.textContent ?? null;
const errorBanner = () => document.querySelector(".banner.error span")?.textContent ?? null;
// What a dialog's alerts say now; the region for a failed action's error stays in it while empty.
const alertsIn = (element: HTMLElement) =>
  within(element)
    .getAllByRole("alert")
    .map((alert) => alert.textContent)
    .filter((text) => text !== "");
const loads = () => shell.of("load").length;
const cell = (name: string) => screen.getByRole("group", { name });
const settle = () => act(async () => {});
// "Save shift" is off while the changed shift is checked: a toggle then, pressed while a press is
// kept, and still pressable; off while the check failed.
const isOff = (save: HTMLElement) => save.hasAttribute("aria-pressed") || save.getAttribute("aria-disabled") === "true";
// The editor asks about a changed shift once the form has rested, and saves only after the answer.
const answered = (editor: HTMLElement) =>
  waitFor(() => expect(isOff(button("Save shift", editor))).toBe(false));
// The page's own timers from here on run on the test's clock, which `pause` moves on.
// The clock that fakes Date alone is put back first: a second useFakeTimers over it would leave the
// timers real.
const takeTheClock = () => {
  const now = Date.now();
  vi.useRealTimers();
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"], now });
};
const pause = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
// A date-and-time field's two parts as one local date-time text.
const shownLocal = (container: HTMLElement, name: string) => {
  const [date, time] = within(within(container).getByRole("group", { name })).getAllByRole("textbox");
  return `${(date as HTMLInputElement).value}T${(time as HTMLInputElement).value}`;
};

// jsdom has no drag data: a plain carrier is enough for the page's own handlers.
function dragData() {
  const store = new Map<string, string>();
  return {
    setData: (type: string, value: string) => store.set(type, value),
    getData: (type: string) => store.get(type) ?? "",
    dropEffect: "none",
    effectAllowed: "all",
  };
}

describe("the shift editor", () => {
  async function openStoredShift() {
    await openSchedule();
    fireEvent.click(within(cell("Night on Jun 11")).getByRole("button", { name: /Ana Ortiz/ }));
    return dialog("Edit shift");
  }

  // The stored shift's editor, its end time typed to its end as "0530": handed on at the last key, so
  // "Save shift" is off until the changed shift is answered (the answers are held).
  async function openWithEndTyped() {
    const editor = await openStoredShift();
    await settle();
    takeTheClock();
    shell.answer("assignment_candidates", null);
    shell.answer("shift_save", () => anaShift);
    const end = within(editor).getByLabelText("End time");
    act(() => end.focus());
    for (const typed of ["", "0", "05", "053", "0530"]) fireEvent.change(end, { target: { value: typed } });
    return editor;
  }

  it("answers only the newest candidate request, and asks again only for fields that change the answer", async () => {
    shell.answer("assignment_candidates", null);
    const editor = await openStoredShift();
    const employeeSelect = within(editor).getByRole("combobox", { name: "Employee" }) as HTMLSelectElement;
    expect(employeeSelect.disabled).toBe(true);
    expect(employeeSelect.options[0].textContent).toBe("Checking availability…");
    // the provisional list: active employees free at those times
    expect([...employeeSelect.options].slice(1).map((option) => option.textContent)).toEqual([
      "Ana Ortiz · Recommended",
      "Ben Kim · Recommended",
    ]);
    expect(isOff(button("Save shift", editor))).toBe(true);

    takeTheClock();
    fireEvent.change(within(editor).getByRole("textbox", { name: "Local notes" }), { target: { value: "keys" } });
    await pause(CANDIDATES_REST_MS);
    expect(shell.of("assignment_candidates")).toHaveLength(1);
    fireEvent.change(within(editor).getByRole("spinbutton", { name: "Unpaid break (minutes)" }), { target: { value: "45" } });
    await pause(CANDIDATES_REST_MS);
    const [first, second] = shell.of("assignment_candidates");
    expect(second.payload).toMatchObject({ id: "s-ana", breakMinutes: 45, notes: "", startFold: "earliest" });

    await second.resolve(candidates([["ben", true], ["ana", false, "Shift is outside weekly availability"]]));
    await first.resolve(candidates([["ana", true]])); // late: dropped
    expect([...employeeSelect.options].map((option) => option.textContent)).toEqual([
      "Choose a recommended employee…",
      "Ben Kim · Recommended",
      "Ana Ortiz · Not available: Shift is outside weekly availability",
    ]);
    expect(alertsIn(editor)).toEqual([
      "Shift is outside weekly availability. You may select this employee; saving requires an explicit manager override.",
    ]);
    expect(employeeSelect.disabled).toBe(false);
  });

  it("waits for the changed shift's answer before saving: a Save pressed at once sends nothing stale", async () => {
    const editor = await openStoredShift();
    await settle();
    takeTheClock();
    shell.answer("assignment_candidates", null);
    shell.answer("shift_save", () => anaShift);
    const employeeSelect = within(editor).getByRole("combobox", { name: "Employee" }) as HTMLSelectElement;
    const save = button("Save shift", editor) as HTMLButtonElement;
    const options = () => [...employeeSelect.options].map((option) => option.textContent);
    expect([isOff(save), employeeSelect.disabled]).toEqual([false, false]);

    fireEvent.change(within(editor).getByRole("combobox", { name: "Role / position" }), { target: { value: "Host" } });
    // The list of the shift before is gone at once, before any request has left.
    expect([isOff(save), employeeSelect.disabled, options()[0]]).toEqual([true, true, "Checking availability…"]);
    expect(options().slice(1)).toEqual(["Ana Ortiz · Not available: Role or work location does not match", "Ben Kim · Recommended"]);
    fireEvent.click(save);
    expect(shell.of("shift_save")).toHaveLength(0);

    await pause(CANDIDATES_REST_MS);
    const [, asked] = shell.of("assignment_candidates");
    expect(asked.payload).toMatchObject({ role: "Host" });
    fireEvent.click(save);
    expect(shell.of("shift_save")).toHaveLength(0);
    // A change back to the answered shift meanwhile: the answer for Host no longer belongs to it.
    fireEvent.change(within(editor).getByRole("combobox", { name: "Role / position" }), { target: { value: "Cook" } });
    expect(isOff(save)).toBe(false);
    await asked.resolve(candidates([["ben", true]]));
    expect(options().slice(1)).toEqual(["Ana Ortiz · Recommended", "Ben Kim · Recommended"]);

    fireEvent.change(within(editor).getByRole("combobox", { name: "Role / position" }), { target: { value: "Host" } });
    await pause(CANDIDATES_REST_MS);
    await shell.held("assignment_candidates")[0].resolve(candidates([["ben", true], ["ana", false, "Lacks role Host"]]));
    expect([isOff(save), options().slice(1)]).toEqual([false, ["Ben Kim · Recommended", "Ana Ortiz · Not available: Lacks role Host"]]);
    fireEvent.click(save);
    await settle();
    expect(shell.of("shift_save")[0].payload).toMatchObject({ role: "Host" });
  });

  // The end time emptied and "5" typed (it could still become "530"), then "Save shift" pressed: the
  // press leaves the field, which hands 05:00 on, and that turns the button off under the pointer
  // until the changed shift is answered. The press is kept as the pointer goes down: it saves once
  // the answer has come, if the chosen employee is still offered, and otherwise says why it did not;
  // also when the notes that came and went meanwhile moved Save from under the pointer before the
  // release.
  it.each([
    ["still offered", "on Save", [["ana", true], ["ben", true]], ["2024-06-12T05:00"], "Shift saved.", null],
    [
      "no longer offered",
      "on Save",
      [["ben", true]],
      [],
      null,
      ["Shift not saved: Ana Ortiz is not offered for the shift as it now stands. Choose another employee."],
    ],
    ["still offered", "where Save no longer is", [["ana", true]], ["2024-06-12T05:00"], "Shift saved.", null],
  ] as [string, string, [string, boolean][], string[], string | null, string[] | null][])(
    "keeps a Save pressed while it hands a typed time on (%s, released %s)",
    async (_, released, answer, saved, said, alerts) => {
      const editor = await openStoredShift();
      await settle();
      takeTheClock();
      shell.answer("assignment_candidates", null);
      shell.answer("shift_save", () => anaShift);
      const save = button("Save shift", editor) as HTMLButtonElement;
      const end = within(editor).getByLabelText("End time");
      act(() => end.focus());
      fireEvent.change(end, { target: { value: "" } });
      fireEvent.change(end, { target: { value: "5" } });
      expect(shell.of("assignment_candidates")).toHaveLength(1);
      fireEvent.pointerDown(save);
      act(() => save.focus());
      expect(save.getAttribute("aria-pressed")).toBe("true");
      if (released === "on Save") {
        fireEvent.pointerUp(save);
        fireEvent.click(save);
      } else {
        fireEvent.pointerUp(within(editor).getByRole("textbox", { name: "Local notes" }));
      }
      await pause(0);
      expect(isOff(save)).toBe(true);
      await pause(CANDIDATES_REST_MS);
      expect(shell.of("shift_save")).toHaveLength(0);
      await shell.held("assignment_candidates")[0].resolve(candidates(answer));
      await settle();
      expect(shell.of("shift_save").map((call) => call.payload.endLocal)).toEqual(saved);
      // Saved, the editor has gone; not saved, it stays and says why.
      expect([notice(), editor.isConnected ? alertsIn(editor) : null]).toEqual([said, alerts]);
    },
  );

  // "0530" typed to its end is handed on at its last key, and "Save shift" is off while that is
  // checked: a press at once, as a person types and clicks, is kept and saves once the answer came.
  it("keeps a Save pressed at once after a time typed to its end", async () => {
    const editor = await openWithEndTyped();
    const save = button("Save shift", editor);
    expect(isOff(save)).toBe(true);
    fireEvent.pointerDown(save);
    act(() => save.focus());
    fireEvent.pointerUp(save);
    fireEvent.click(save);
    await pause(CANDIDATES_REST_MS);
    expect(shell.of("shift_save")).toHaveLength(0);
    await shell.held("assignment_candidates")[0].resolve(candidates([["ana", true], ["ben", true]]));
    await settle();
    expect(shell.of("shift_save").map((call) => call.payload.endLocal)).toEqual(["2024-06-12T05:30"]);
    expect(notice()).toBe("Shift saved.");
  });

  // A press kept while the shift is checked saves the shift as it stood when pressed, so the manager
  // going on in the form withdraws it: the button no longer shows it held, the answer saves nothing
  // and closes nothing, and the next press saves what the form then holds. The notes hand their text
  // on only when left: a kept press carried out with the focus in them would save them empty and
  // close the editor under the keys still being typed.
  it.each([
    [
      "a click into the notes and text typed",
      (editor: HTMLElement) => {
        const notes = within(editor).getByRole("textbox", { name: "Local notes" });
        act(() => notes.focus());
        fireEvent.change(notes, { target: { value: "opens the oven" } });
      },
      { notes: "opens the oven", breakMinutes: 30 },
    ],
    [
      "a break typed where the press was made with Enter",
      (editor: HTMLElement) => {
        const pause = within(editor).getByRole("spinbutton", { name: "Unpaid break (minutes)" });
        fireEvent.change(pause, { target: { value: "45" } });
      },
      { notes: "", breakMinutes: 45 },
    ],
  ])("withdraws a kept Save when the manager goes on in the form: %s", async (_, goOn, saved) => {
    const editor = await openWithEndTyped();
    const save = button("Save shift", editor);
    act(() => within(editor).getByRole("spinbutton", { name: "Unpaid break (minutes)" }).focus());
    fireEvent.click(save);
    // Drawn held down, and heard as pressed; withdrawn, as not pressed.
    const pressed = () => [save.getAttribute("aria-pressed"), save.classList.contains("kept")];
    expect(pressed()).toEqual(["true", true]);
    goOn(editor);
    expect(pressed()).toEqual(["false", false]);
    await pause(CANDIDATES_REST_MS);
    await Promise.all(shell.held("assignment_candidates").map((asked) => asked.resolve(candidates([["ana", true]]))));
    await pause(CANDIDATES_REST_MS);
    await Promise.all(shell.held("assignment_candidates").map((asked) => asked.resolve(candidates([["ana", true]]))));
    await settle();
    expect([shell.of("shift_save"), editor.isConnected, notice()]).toEqual([[], true, null]);

    act(() => save.focus());
    fireEvent.click(save);
    await settle();
    expect(shell.of("shift_save").map((call) => call.payload)).toMatchObject([{ endLocal: "2024-06-12T05:30", ...saved }]);
    expect(notice()).toBe("Shift saved.");
  });

  const SAVE_SPOT = { clientX: 700, clientY: 650 };
  const card = () => within(cell("Night on Jun 11")).getByRole("button", { name: /Ana Ortiz/ });
  const clickSave = (editor: HTMLElement) => clickAt(button("Save shift", editor), SAVE_SPOT);
  const enterSave = (editor: HTMLElement) => enter(button("Save shift", editor));
  // The end time typed to its end, and Save clicked while the changed shift is checked: the press is
  // kept, and carried out once the answer has come.
  const keptSave = async (editor: HTMLElement) => {
    const end = within(editor).getByLabelText("End time");
    act(() => end.focus());
    for (const typed of ["", "0", "05", "053", "0530"]) fireEvent.change(end, { target: { value: typed } });
    clickSave(editor);
    await pause(CANDIDATES_REST_MS);
    await shell.held("assignment_candidates")[0].resolve(candidates([["ana", true]]));
  };

  // A save closes the editor at a moment the manager did not choose (its answer came, or a kept press
  // was carried out). Until the close could be seen only a repeat of the press that closed it is
  // dropped: Enter on the card the focus went back to, a second click on Save's spot. A Tab moves
  // on, and a click elsewhere does what it was aimed at.
  it.each([
    ["Enter on Save, then Enter on the card", enterSave, () => enter(card()), null],
    ["a kept Save, then Enter on the card", keptSave, () => enter(card()), null],
    // One not stamped on the page's clock passes, as one made once the close could be seen.
    [
      "Enter on Save, then Enter on the card stamped on another clock",
      enterSave,
      () => fireEvent.keyDown(card(), { key: "Enter" }) && card().click(),
      "Edit shift",
    ],
    [
      "Enter on Save, then Tab and Enter on the next control",
      enterSave,
      () => {
        const [next] = screen.getAllByRole("button", { name: /^Add shift on / });
        tab(card(), next);
        enter(next);
      },
      "Add shift",
    ],
    ["a click on Save, then one on + Add shift", clickSave, () => clickAt(button("+ Add shift"), { clientX: 1200, clientY: 90 }), "Add shift"],
    ["a click on Save, then one on its spot", clickSave, () => clickAt(card(), SAVE_SPOT), null],
  ])("after %s, drops only a repeat of the press that closed the editor", async (_, saveShift, next, opened) => {
    takeTheInputClock();
    await openSchedule();
    act(() => card().focus());
    fireEvent.click(card());
    const editor = dialog("Edit shift");
    await settle();
    takeTheClock();
    shell.answer("assignment_candidates", null);
    shell.answer("shift_save", () => anaShift);
    await saveShift(editor);
    await settle();
    expect([notice(), editor.isConnected, document.activeElement]).toEqual(["Shift saved.", false, card()]);
    later(60);
    act(() => next());
    await settle();
    expect(screen.queryByRole("dialog")?.querySelector("h2")?.textContent ?? null).toBe(opened);
  });

  // Typed a key every 120 ms while the native side takes longer than that to answer: the times on
  // the way ("1" is 01:00, "13" 13:00, "130" 01:30) are never handed on, and a time that is not
  // typed to its end is handed on when the field is left.
  it.each([
    ["1300", ["1", "13", "130", "1300"], false, ["2024-06-11T22:00", "2024-06-11T13:00"]],
    ["0930", ["0", "09", "093", "0930"], false, ["2024-06-11T22:00", "2024-06-11T09:30"]],
    ["930, then left", ["9", "93", "930"], true, ["2024-06-11T22:00", "2024-06-11T09:30"]],
    ["22, then left", ["2", "22"], true, ["2024-06-11T22:00"]],
  ])("asks about a typed start time once it is whole (%s)", async (_, keys, left, asked) => {
    const editor = await openStoredShift();
    await settle();
    takeTheClock();
    const save = button("Save shift", editor) as HTMLButtonElement;
    const start = within(editor).getByLabelText("Start time");
    start.focus();
    for (const key of keys) {
      fireEvent.change(start, { target: { value: key } });
      await pause(120);
    }
    if (left) fireEvent.blur(start);
    await pause(CANDIDATES_REST_MS);
    expect(shell.of("assignment_candidates").map((call) => call.payload.startLocal)).toEqual(asked);
    expect(isOff(save)).toBe(false);
  });

  it("shows the recommendations' notes under Employee, and the role alert after Location", async () => {
    shell.answer("assignment_candidates", null);
    const editor = await openStoredShift();
    const form = within(editor).getByRole("group", { name: "Start date and time" }).closest(".form-grid")!;
    const aboveTimes = () => [...form.parentElement!.children].slice(0, [...form.parentElement!.children].indexOf(form));
    const before = aboveTimes();
    expect(before.map((element) => element.className)).toEqual(["field", "candidate-notes"]);

    await shell.held("assignment_candidates")[0].resolve(candidates([["ana", false, "Shift is outside weekly availability"]]));
    expect(aboveTimes()).toEqual(before);
    expect([...before[1].children].map((note) => note.textContent)).toEqual([
      "Shift is outside weekly availability. You may select this employee; saving requires an explicit manager override.",
      "No recommended employee is available. Select another employee and review the warnings to override.",
    ]);

    fireEvent.change(within(editor).getByRole("combobox", { name: "Role / position" }), { target: { value: "Host" } });
    const roleAlert = within(editor).getByText("This employee does not have the role Host. Saving requires a manager override.");
    expect(roleAlert.previousElementSibling!.textContent).toMatch(/^Location/);
    expect(before[1].textContent).not.toContain("does not have the role");
  });

  it("gives the notes no room without a note, and keeps the room they took while the shift is checked again", async () => {
    const NOTES_ROOM = 84;
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("candidate-notes") && this.childElementCount > 0 ? NOTES_ROOM : 0;
    });
    onTestFinished(() => {
      vi.restoreAllMocks();
    });
    const editor = await openStoredShift();
    await settle();
    const notes = editor.querySelector<HTMLElement>(".candidate-notes")!;
    expect([notes.childElementCount, notes.style.minHeight]).toEqual([0, ""]);

    shell.answer("assignment_candidates", () => candidates([["ana", false, "Shift is outside weekly availability"]]));
    fireEvent.change(within(editor).getByRole("combobox", { name: "Role / position" }), { target: { value: "Host" } });
    await answered(editor);
    expect(notes.childElementCount).toBe(1);

    shell.answer("assignment_candidates", null);
    fireEvent.change(within(editor).getByRole("combobox", { name: "Role / position" }), { target: { value: "Cook" } });
    expect(notes.style.minHeight).toBe(`${NOTES_ROOM}px`);
    await waitFor(() => expect(shell.held("assignment_candidates")).toHaveLength(1));
    expect([notes.childElementCount, notes.style.minHeight]).toEqual([0, `${NOTES_ROOM}px`]);
    await shell.held("assignment_candidates")[0].resolve(candidates([["ana", true]]));
    expect([notes.childElementCount, notes.style.minHeight]).toEqual([0, ""]);
  });

  it("keeps the employee choice and saving off while recommendations fail", async () => {
    shell.answer("assignment_candidates", () => {
      throw "Complete company setup first";
    });
    const editor = await openStoredShift();
    await settle();
    expect(alertsIn(editor)).toEqual(["Recommendations unavailable: Complete company setup first"]);
    expect((within(editor).getByRole("combobox", { name: "Employee" }) as HTMLSelectElement).disabled).toBe(true);
    expect(isOff(button("Save shift", editor))).toBe(true);
    expect((button("Duplicate original shift", editor) as HTMLButtonElement).disabled).toBe(false);
  });

  it("holds a save with warnings for the override; cancelling keeps the editor, overriding saves it", async () => {
    const editor = await openStoredShift();
    await settle();
    fireEvent.change(within(editor).getByRole("combobox", { name: "Role / position" }), { target: { value: "Host" } });
    expect(within(editor).getByText("This employee does not have the role Host. Saving requires a manager override.")).toBeTruthy();
    await answered(editor);
    shell.answer("shift_save", (payload) =>
      payload.override ? { ...anaShift, role: "Host" } : { warnings: ["Employee is not qualified for role Host"] },
    );
    fireEvent.click(button("Save shift", editor));
    await settle();
    const sent = shell.of("shift_save")[0].payload;
    expect(sent).toMatchObject({ id: "s-ana", role: "Host", startFold: "earliest", endFold: "earliest", location: "Main" });
    const warnings = dialog("Review scheduling warnings");
    fireEvent.click(button("Cancel save", warnings));
    expect(screen.queryByRole("dialog", { name: "Review scheduling warnings" })).toBeNull();
    expect(dialog("Edit shift")).toBe(editor);
    expect(notice()).toBeNull();

    fireEvent.click(button("Save shift", editor));
    await settle();
    fireEvent.click(button("Override warnings and save", dialog("Review scheduling warnings")));
    await settle();
    expect(shell.of("shift_save").at(-1)!.payload).toEqual({ ...sent, override: true });
    expect(screen.queryByRole("dialog", { name: "Edit shift" })).toBeNull();
    expect(notice()).toBe("Saved with manager override.");
  });

  it("sends a stored repeated hour's fold back unchanged, and drops it once the time is edited", async () => {
    // 01:30 on Sunday 3 November 2024 happens twice in New York; 06:30 UTC is the second time.
    vi.setSystemTime(new Date("2024-11-01T16:00:00Z"));
    const repeated = shift("s-fold", "ben", "2024-11-03T01:30", "2024-11-03T05:00", {
      startUtc: Date.parse("2024-11-03T06:30:00Z") / 1000,
      endUtc: Date.parse("2024-11-03T10:00:00Z") / 1000,
      location: "Main",
    });
    data = { ...data, shifts: [repeated] };
    shell.answer("shift_save", () => repeated);
    await openSchedule();
    fireEvent.click(within(cell("Custom shift on Nov 3")).getByRole("button", { name: /Ben Kim/ }));
    const editor = dialog("Edit shift");
    await settle();
    expect(shell.of("assignment_candidates")[0].payload).toMatchObject({ startFold: "latest", endFold: "earliest" });
    fireEvent.click(button("Save shift", editor));
    await settle();
    expect(shell.of("shift_save")[0].payload).toMatchObject({ startLocal: "2024-11-03T01:30", startFold: "latest" });

    fireEvent.click(within(cell("Custom shift on Nov 3")).getByRole("button", { name: /Ben Kim/ }));
    await settle();
    fireEvent.change(screen.getByLabelText("Start date"), { target: { value: "2024-11-03T01:45" } });
    await answered(dialog("Edit shift"));
    fireEvent.click(button("Save shift", dialog("Edit shift")));
    await settle();
    expect(shell.of("shift_save")[1].payload).toMatchObject({ startLocal: "2024-11-03T01:45", startFold: "earliest" });
  });

  it("duplicates the shift as it was opened, and deletes only after confirmation", async () => {
    shell.answer("shift_duplicate", () => anaShift);
    shell.answer("shift_delete", () => ({ ok: true }));
    const editor = await openStoredShift();
    await settle();
    const duplicateDate = within(editor).getByLabelText("Duplicate onto date") as HTMLInputElement;
    expect(duplicateDate.value).toBe("2024-06-12");
    fireEvent.change(within(editor).getByLabelText("Start time"), { target: { value: "2000" } });
    fireEvent.change(duplicateDate, { target: { value: "" } });
    expect((button("Duplicate original shift", editor) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(duplicateDate, { target: { value: "2024-06-14" } });
    fireEvent.click(button("Duplicate original shift", editor));
    await settle();
    expect(shell.of("shift_duplicate")[0].payload).toEqual({
      id: "s-ana",
      startLocal: "2024-06-14T22:00",
      endLocal: "2024-06-15T06:00",
      startFold: "earliest",
      endFold: "earliest",
    });
    expect(notice()).toBe("Shift duplicated.");

    fireEvent.click(within(cell("Night on Jun 11")).getByRole("button", { name: /Ana Ortiz/ }));
    fireEvent.click(button("Delete shift…", dialog("Edit shift")));
    expect(shell.of("shift_delete")).toHaveLength(0);
    fireEvent.click(button("Keep shift"));
    expect(screen.queryByText("Delete this shift permanently?")).toBeNull();
    fireEvent.click(button("Delete shift…", dialog("Edit shift")));
    fireEvent.click(button("Confirm delete"));
    await settle();
    expect(shell.of("shift_delete")[0].payload).toEqual({ id: "s-ana" });
    expect(notice()).toBe("Shift deleted.");
    expect(screen.queryByRole("dialog", { name: "Edit shift" })).toBeNull();
  });

  it("says in the editor why an action failed, keeps its values, and drops the text when the next action starts", async () => {
    const overlap = "Shift overlaps another shift for this employee";
    shell.answer("shift_duplicate", () => {
      throw overlap;
    });
    const editor = await openStoredShift();
    await settle();
    const notes = within(editor).getByRole("textbox", { name: "Local notes" }) as HTMLTextAreaElement;
    fireEvent.change(notes, { target: { value: "keys" } });
    fireEvent.click(button("Duplicate original shift", editor));
    await settle();
    expect([errorBanner(), alertsIn(editor), dialog("Edit shift") === editor, notes.value]).toEqual([overlap, [overlap], true, "keys"]);

    shell.answer("shift_save", null);
    await answered(editor);
    fireEvent.click(button("Save shift", editor));
    await settle();
    expect([errorBanner(), alertsIn(editor)]).toEqual([null, []]);
    await shell.held("shift_save")[0].reject(overlap); // the same text once more is said once more
    expect([errorBanner(), alertsIn(editor)]).toEqual([overlap, [overlap]]);

    // Opened again over the banner's error: that error was about an earlier try.
    fireEvent.click(button("Cancel", editor));
    fireEvent.click(within(cell("Night on Jun 11")).getByRole("button", { name: /Ana Ortiz/ }));
    expect([errorBanner(), alertsIn(dialog("Edit shift"))]).toEqual([overlap, []]);
  });

  it("opens a new shift from the grid at 09:00 to 17:00 with the employee's first role, offering shift types", async () => {
    await openSchedule();
    fireEvent.click(button("By employee"));
    expect(screen.queryByRole("button", { name: "Add shift for Cy Park on Jun 13" })).toBeNull(); // archived
    fireEvent.click(button("Add shift for Ben Kim on Jun 13"));
    const editor = dialog("Add shift");
    expect(shownLocal(editor, "Start date and time")).toBe("2024-06-13T09:00");
    expect(shownLocal(editor, "End date and time")).toBe("2024-06-13T17:00");
    expect((within(editor).getByRole("combobox", { name: "Role / position" }) as HTMLSelectElement).value).toBe("Cook");
    expect(within(editor).queryByText("Duplicate onto date")).toBeNull();
    const types = within(editor).getByRole("combobox", { name: "Choose shift" });
    types.focus();
    fireEvent.change(types, { target: { value: "t-night" } });
    expect(shownLocal(editor, "End date and time")).toBe("2024-06-14T06:00");
    expect(within(editor).queryByRole("combobox", { name: "Choose shift" })).toBeNull();
    // The choice went with the focus in it; the keyboard goes on at the times the type gave.
    expect(document.activeElement).toBe(within(editor).getByLabelText("Start date"));
  });
});

describe("moving cards", () => {
  it("moves a board card to another date with the same times; not onto its own date, nor while busy", async () => {
    shell.answer("shift_save", () => anaShift);
    await openSchedule();
    const card = within(cell("Night on Jun 11")).getByRole("button", { name: /Ana Ortiz/ });
    expect(card.style.getPropertyValue("--role-color")).toBe("#237d80"); // Cook, the first of the roles
    const carrier = dragData();
    fireEvent.dragStart(card, { dataTransfer: carrier });
    fireEvent.dragOver(cell("Night on Jun 11"), { dataTransfer: carrier });
    expect(cell("Night on Jun 11").className).toContain("is-drop-target");
    fireEvent.drop(cell("Night on Jun 11"), { dataTransfer: carrier });
    expect(shell.of("shift_save")).toHaveLength(0);

    shell.answer("shift_save", null);
    fireEvent.drop(cell("Night on Jun 14"), { dataTransfer: carrier });
    await settle();
    // While the move is saved, cards cannot be dragged and a drop does nothing.
    expect(card.getAttribute("draggable")).toBe("false");
    fireEvent.drop(cell("Night on Jun 13"), { dataTransfer: carrier });
    expect(shell.of("shift_save")).toHaveLength(1);
    await shell.held("shift_save")[0].resolve(anaShift);
    expect(shell.of("shift_save")[0].payload).toEqual({
      id: "s-ana",
      employeeId: "ana",
      startLocal: "2024-06-14T22:00",
      endLocal: "2024-06-15T06:00",
      startFold: "earliest",
      endFold: "earliest",
      breakMinutes: 30,
      role: "Cook",
      notes: "",
      shiftName: "Night",
      location: "Main",
    });
    expect(notice()).toBe("Shift moved.");
  });

  it("moves a grid card to another employee, and sends it even onto its own cell", async () => {
    shell.answer("shift_save", () => anaShift);
    await openSchedule();
    fireEvent.click(button("By employee"));
    const rows = screen.getAllByRole("row");
    const benRow = rows.find((row) => row.textContent!.startsWith("Ben Kim"))!;
    const anaRow = rows.find((row) => row.textContent!.startsWith("Ana Ortiz"))!;
    const carrier = dragData();
    fireEvent.dragStart(within(anaRow).getAllByRole("button", { name: /22:00 – 06:00/ })[0], { dataTransfer: carrier });
    fireEvent.drop(within(benRow).getAllByRole("cell")[3], { dataTransfer: carrier });
    await settle();
    expect(shell.of("shift_save")[0].payload).toMatchObject({ employeeId: "ben", startLocal: "2024-06-13T22:00" });
    fireEvent.drop(within(anaRow).getAllByRole("cell")[1], { dataTransfer: carrier });
    await settle();
    expect(shell.of("shift_save")[1].payload).toMatchObject({ employeeId: "ana", startLocal: "2024-06-11T22:00" });
  });
});

describe("the employee grid", () => {
  it("keeps its search and role filter across a switch to the board and back", async () => {
    await openSchedule();
    fireEvent.click(button("By employee"));
    const shownRows = () => screen.getAllByRole("rowheader").map((heading) => heading.querySelector("strong")!.textContent);
    expect(shownRows()).toEqual(["Ana Ortiz", "Ben Kim"]);
    fireEvent.change(screen.getByRole("searchbox", { name: "Search employees" }), { target: { value: "KIM" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Filter role" }), { target: { value: "Host" } });
    expect(shownRows()).toEqual(["Ben Kim"]);

    fireEvent.click(button("By Weekly"));
    fireEvent.click(button("By employee"));
    expect((screen.getByRole("searchbox", { name: "Search employees" }) as HTMLInputElement).value).toBe("KIM");
    expect((screen.getByRole("combobox", { name: "Filter role" }) as HTMLSelectElement).value).toBe("Host");
    expect(shownRows()).toEqual(["Ben Kim"]);
    expect(screen.getByText(/employees · scheduled hours$/).textContent).toBe("1 employees · scheduled hours");
  });
});

describe("the requirements dialog", () => {
  const cooks = [
    requirement("r-cook", "2024-06-13", "22:00", "06:00", { role: "Cook", headcount: 2, filled: 1, location: "Main" }),
    requirement("r-host", "2024-06-13", "22:00", "06:00", { role: "Host", headcount: 1, filled: 3, location: "Main" }),
  ];
  const day = requirement("r-day", "2024-06-14", "09:00", "17:00", { headcount: 1, filled: 1, location: "Main" });

  it("opens from a need on that shift only; lists its coverage; widens to the week", async () => {
    data = { ...data, requirements: [...cooks, day] };
    await openSchedule();
    const need = button("View or edit Night requirements on Jun 13");
    expect(need.textContent).toBe("1 employees needed2 / 3 staff · 1 neededCook: 1 / 2View / Edit requirements");
    fireEvent.click(need);
    const list = dialog("Weekly shift requirements");
    expect(within(list).getByRole("tab", { name: "View" }).getAttribute("aria-selected")).toBe("true");
    const lines = within(list).getAllByRole("row").slice(1);
    expect(lines.map((line) => line.textContent)).toEqual([
      "Night2024-06-1322:00 – 06:00 (+1 day)Cook: 1 / 2Assign employee · CookHost: 1 / 1Assign employee · Host3Edit needRemove need",
    ]);
    expect((button("Assign employee · Host", list) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(button("View all weekly requirements", list));
    expect(within(list).getAllByRole("row")).toHaveLength(3);
    expect(within(list).queryByRole("tablist")).toBeNull();
  });

  it("hands a short role to the editor, hidden meanwhile, and shows again when the editor closes", async () => {
    data = { ...data, requirements: cooks };
    await openSchedule();
    fireEvent.click(button("View or edit Night requirements on Jun 13"));
    fireEvent.click(button("Assign employee · Cook"));
    expect(screen.queryByRole("dialog", { name: "Weekly shift requirements" })).toBeNull();
    const editor = dialog("Add shift");
    expect(shownLocal(editor, "Start date and time")).toBe("2024-06-13T22:00");
    expect(shownLocal(editor, "End date and time")).toBe("2024-06-14T06:00");
    // named from the shift type with those times, so no "Choose shift"
    expect(within(editor).queryByRole("combobox", { name: "Choose shift" })).toBeNull();
    expect((within(editor).getByRole("combobox", { name: "Employee" }) as HTMLSelectElement).value).toBe("");
    fireEvent.click(button("Cancel", editor));
    expect(dialog("Weekly shift requirements")).toBeTruthy();
  });

  it("comes back narrowed to its shift once a shift assigned from it is saved, the override included", async () => {
    data = { ...data, requirements: [...cooks, day] };
    await openSchedule();
    fireEvent.click(button("View or edit Night requirements on Jun 13"));
    fireEvent.click(button("Assign employee · Cook"));
    const editor = dialog("Add shift");
    await settle();
    fireEvent.change(within(editor).getByRole("combobox", { name: "Employee" }), { target: { value: "ana" } });
    await answered(editor);
    shell.answer("shift_save", (payload) =>
      payload.override ? { ...anaShift, id: "s-new" } : { warnings: ["Shift is outside weekly availability"] },
    );
    fireEvent.click(button("Save shift", editor));
    await settle();
    // Held for the override: the editor stays, the requirements stay hidden under it.
    expect(dialog("Add shift")).toBe(editor);
    expect(screen.queryByRole("dialog", { name: "Weekly shift requirements" })).toBeNull();
    fireEvent.click(button("Override warnings and save", dialog("Review scheduling warnings")));
    await settle();
    expect(screen.queryByRole("dialog", { name: "Add shift" })).toBeNull();
    const list = dialog("Weekly shift requirements");
    expect(within(list).getByRole("tab", { name: "View" }).getAttribute("aria-selected")).toBe("true");
    expect(within(list).getAllByRole("row")).toHaveLength(2);
  });

  it("adds a row's requirement for the whole week as a range starting on the week's first day", async () => {
    shell.answer("requirement_range_save", () => ({ created: 7, skipped: 0 }));
    await openSchedule();
    const row = screen.getByText("Night", { selector: ".shift-row-heading strong" }).parentElement!;
    fireEvent.click(button("+ Add requirement", row));
    const form = dialog("Add shift");
    expect(within(form).getByText("Night", { selector: "strong" }).parentElement!.textContent).toBe(
      "Night · 22:00 – 06:00 · 2024-06-12",
    );
    expect(within(form).queryByLabelText("Required start time")).toBeNull();
    const scope = within(form).getByRole("combobox", { name: "Apply requirements to" }) as HTMLSelectElement;
    expect([...scope.options].map((option) => option.textContent)).toEqual(["All days this week", "All days this month"]);
    fireEvent.click(button("Save shift requirement", form));
    await settle();
    expect(shell.of("requirement_range_save")[0].payload).toEqual({
      date: WEEK,
      shiftName: "Night",
      start: "22:00",
      end: "06:00",
      breakMinutes: 30,
      roles: [{ role: "Cook", headcount: 1 }],
      originals: [],
      location: "Main",
      scope: "week",
      startFold: "earliest",
      endFold: "earliest",
    });
    expect(notice()).toBe("Shift requirement saved locally.");
  });

  it("checks the roles and the total before anything is sent", async () => {
    await openSchedule();
    fireEvent.click(button("+ Add shift"));
    const form = dialog("Add shift");
    expect((within(form).getByLabelText("Required date") as HTMLInputElement).value).toBe("2024-06-12");
    const save = button("Save shift requirement", form) as HTMLButtonElement;
    fireEvent.click(button("+ Add role", form));
    // a second row takes the first active role no row names; "any role" beside it is invalid
    expect((within(form).getByRole("combobox", { name: "Required role 2" }) as HTMLSelectElement).value).toBe("Cook");
    expect(within(form).getByText("Choose a different named role for each row. Any role can only be used on its own.")).toBeTruthy();
    expect(save.disabled).toBe(true);
    fireEvent.change(within(form).getByRole("combobox", { name: "Required role 1" }), { target: { value: "Host" } });
    fireEvent.change(within(form).getByRole("spinbutton", { name: "Employees needed 1" }), { target: { value: "60" } });
    fireEvent.change(within(form).getByRole("spinbutton", { name: "Employees needed 2" }), { target: { value: "50" } });
    expect(within(form).getByText("110")).toBeTruthy();
    expect(within(form).getByText("A shift can require at most 100 employees.")).toBeTruthy();
    expect(save.disabled).toBe(true);
    for (let rows = 2; rows < 20; rows++) fireEvent.click(button("+ Add role", form));
    expect((button("+ Add role", form) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(button("Remove role 20", form));
    expect(within(form).queryByRole("combobox", { name: "Required role 20" })).toBeNull();
    // Cancel of a form opened from "+ Add shift" ends the dialog.
    fireEvent.click(button("Cancel", form));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell.ops().filter((op) => op.startsWith("requirement"))).toEqual([]);
  });

  it("edits stored rows as one group and returns to the list; removes a group at once", async () => {
    data = { ...data, requirements: cooks };
    shell.answer("requirement_group_save", () => ({ ids: ["x"], total: 3 }));
    shell.answer("requirement_group_delete", () => ({ ok: true }));
    await openSchedule();
    fireEvent.click(button("Shift requirements"));
    fireEvent.click(await screen.findByRole("button", { name: "Edit need" }));
    const form = dialog("Edit shift requirement");
    expect(within(form).getByRole("tab", { name: "Edit Shift" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.change(within(form).getByRole("spinbutton", { name: "Employees needed 2" }), { target: { value: "2" } });
    fireEvent.click(button("Save shift requirement", form));
    await settle();
    expect(shell.of("requirement_group_save")[0].payload).toMatchObject({
      date: "2024-06-13",
      scope: "day",
      roles: [
        { role: "Cook", headcount: 2 },
        { role: "Host", headcount: 2 },
      ],
      originals: cooks,
    });
    const list = dialog("Weekly shift requirements");
    fireEvent.click(button("Remove need", list));
    await settle();
    expect(shell.of("requirement_group_delete")[0].payload).toEqual({ originals: cooks });
    expect(notice()).toBe("Shift requirement removed.");
  });
});

describe("messages and the board", () => {
  // What takes room above the board: every element before it, as its tag, classes and inline style.
  // The banners lie over the content and dialogs over the page, and take none, so what they hold is
  // left out, and so are Smart Fill's result and the file's status, which show on lines of their own
  // under the controls that asked for them; any other region's being empty counts, since an empty one
  // takes no room.
  const roomAbove = () => {
    const board = document.querySelector(".visual-week")!;
    const ownLines = [document.querySelector(".week-intro + [role=status]")!, document.querySelector(".file-status")!];
    return [...document.querySelectorAll(".content *")]
      .filter((element) => element.compareDocumentPosition(board) & Node.DOCUMENT_POSITION_FOLLOWING)
      .filter((element) => !element.contains(board) && !element.parentElement!.closest(".banners") && !element.closest("dialog"))
      .filter((element) => !ownLines.some((line) => line.contains(element)))
      .map((element) => {
        const region = element.matches("[role=status], [role=alert]");
        return `${element.tagName}.${element.className}[${element.getAttribute("style") ?? ""}]${region ? element.textContent === "" : ""}`;
      });
  };

  it("comes and goes without changing anything above the board", async () => {
    data = { ...data, requirements: [requirement("r", "2024-06-13", "22:00", "06:00", { location: "Main" })] };
    shell.answer("shift_save", () => anaShift);
    shell.answer("export", () => ({ saved: false }));
    shell.answer("staffing_preview", () => ({ week: WEEK, revision: "r", proposals: [], unfilled: [] }));
    await openSchedule();
    const room = roomAbove();
    const steps: [string, () => Promise<void>, () => boolean][] = [
      [
        "a notice",
        async () => {
          fireEvent.click(within(cell("Night on Jun 11")).getByRole("button", { name: /Ana Ortiz/ }));
          await answered(dialog("Edit shift"));
          fireEvent.click(button("Save shift"));
        },
        () => notice() === "Shift saved.",
      ],
      [
        "a file's status, emptying the notice",
        async () => {
          fireEvent.click(button("Print schedule PDF"));
          fireEvent.click(button("Save PDF"));
        },
        () => notice() === null && screen.queryByText("PDF export canceled.") !== null,
      ],
      [
        "an error",
        async () => {
          shell.answer("export", () => {
            throw "Could not save the PDF";
          });
          fireEvent.click(button("Save PDF"));
        },
        () => errorBanner() === "Could not save the PDF",
      ],
      [
        "the error dismissed",
        async () => {
          fireEvent.click(button("Cancel", dialog("Print schedule PDF")));
          fireEvent.click(button("Dismiss error"));
        },
        () => errorBanner() === null,
      ],
      [
        "Smart Fill's result",
        async () => {
          fireEvent.click(button("Smart Fill / Auto-fill"));
        },
        () => document.querySelector(".auto-fill-result") !== null,
      ],
    ];
    for (const [step, take, shown] of steps) {
      await take();
      await settle();
      expect(shown(), step).toBe(true);
      expect(roomAbove(), step).toEqual(room);
    }
  });
});

describe("the week's actions", () => {
  const preview = (extra: Partial<StaffingPreview> = {}): StaffingPreview => ({
    week: WEEK,
    revision: "rev-1",
    proposals: [],
    unfilled: [],
    ...extra,
  });

  it("Smart Fill without requirements opens the requirement form and sends nothing", async () => {
    await openSchedule();
    const before = loads();
    fireEvent.click(button("Smart Fill / Auto-fill"));
    await settle();
    expect(dialog("Add shift")).toBeTruthy();
    expect((screen.getByLabelText("Required date") as HTMLInputElement).value).toBe(WEEK);
    expect(shell.ops().filter((op) => op.startsWith("staffing"))).toEqual([]);
    expect(loads()).toBe(before);
  });

  it("Smart Fill applies the proposals at once and reports what stays unfilled", async () => {
    data = { ...data, requirements: [requirement("r", "2024-06-13", "22:00", "06:00", { location: "Main", headcount: 3 })] };
    const proposal = { id: "p", requirementId: "r", employeeId: "ben" } as StaffingPreview["proposals"][number];
    const unfilled = [{ ...requirement("r", "2024-06-13", "22:00", "06:00"), missing: 2, reasons: ["No eligible employee can work at this location", "Shift is outside weekly availability"] }];
    shell.answer("staffing_preview", () => preview({ proposals: [proposal], unfilled }));
    shell.answer("staffing_apply", () => ({ count: 1 }));
    await openSchedule();
    const before = loads();
    // The result's status region is in the page before the first result, under the intro that holds
    // the button, before the board: nothing scrolls the page to it.
    const region = document.querySelector(".week-intro + [role=status]")!;
    expect(region.textContent).toBe("");
    const scrolled: [Element, number][] = [];
    const own = Object.getOwnPropertyDescriptor(Element.prototype, "scrollIntoView");
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push([this, loads()]);
    };
    onTestFinished(() => {
      if (own) Object.defineProperty(Element.prototype, "scrollIntoView", own);
      else delete (Element.prototype as Partial<Element>).scrollIntoView;
    });
    fireEvent.click(button("Smart Fill / Auto-fill"));
    await settle();
    expect(document.querySelector(".auto-fill-result")).toBe(region);
    expect(region.compareDocumentPosition(document.querySelector(".visual-week")!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(shell.of("staffing_preview")[0].payload).toEqual({ week: WEEK, location: "Main", priority: "balanced" });
    const apply = shell.of("staffing_apply")[0].payload;
    expect(apply).toMatchObject({ week: WEEK, revision: "rev-1", proposals: [proposal] });
    expect(apply.requestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(loads()).toBe(before + 1);
    const panel = document.querySelector(".auto-fill-result")!;
    expect([...panel.querySelectorAll("p, h3")].map((line) => line.textContent)).toEqual([
      "1 shift added for Main.",
      "Existing assignments are preserved. Publish when ready.",
      "Unfilled staffing needs",
      "Jun 13 · 22:00 – 06:00 · Any role: 2 employee(s) still needed. No eligible employee can work at this location; Shift is outside weekly availability",
    ]);

    // Nothing to propose: nothing applied, nothing reloaded.
    shell.answer("staffing_preview", () => preview());
    fireEvent.click(button("Smart Fill / Auto-fill"));
    await settle();
    expect(shell.of("staffing_apply")).toHaveLength(1);
    expect(loads()).toBe(before + 1);
    expect(document.querySelector(".auto-fill-result")!.textContent).toBe(
      "0 shifts added for Main.Existing assignments are preserved. Publish when ready.All required staff slots are filled.",
    );
    expect(scrolled).toEqual([]);
  });

  it("Smart Fill gives the focus back to its button without moving the view to the result", async () => {
    data = { ...data, requirements: [requirement("r", "2024-06-13", "22:00", "06:00", { location: "Main", headcount: 3 })] };
    const proposal = { id: "p", requirementId: "r", employeeId: "ben" } as StaffingPreview["proposals"][number];
    shell.answer("staffing_preview", () => preview({ proposals: [proposal] }));
    shell.answer("staffing_apply", null);
    await openSchedule();
    // Everything that moves the view, in order: a focus moves it to the focused control unless told not to.
    const moves: Element[] = [];
    const focus = HTMLElement.prototype.focus;
    const scrollIntoView = Object.getOwnPropertyDescriptor(Element.prototype, "scrollIntoView");
    HTMLElement.prototype.focus = function (this: HTMLElement, options?: FocusOptions) {
      if (!options?.preventScroll) moves.push(this);
      focus.call(this, options);
    };
    Element.prototype.scrollIntoView = function (this: Element) {
      moves.push(this);
    };
    onTestFinished(() => {
      HTMLElement.prototype.focus = focus;
      if (scrollIntoView) Object.defineProperty(Element.prototype, "scrollIntoView", scrollIntoView);
      else delete (Element.prototype as Partial<Element>).scrollIntoView;
    });
    const smartFill = button("Smart Fill / Auto-fill");
    smartFill.focus();
    fireEvent.click(smartFill);
    await settle();
    // The engine moves the focus off a control that the busy fieldset disables; jsdom does not, and
    // blurs only a control that could take the focus.
    const disabled = [smartFill as HTMLButtonElement, smartFill.closest("fieldset")!];
    act(() => {
      for (const element of disabled) element.disabled = false;
      smartFill.blur();
      for (const element of disabled) element.disabled = true;
    });
    moves.length = 0;
    await shell.held("staffing_apply")[0].resolve({ count: 1 });
    const panel = document.querySelector(".auto-fill-result")!;
    expect(panel.textContent).toContain("1 shift added for Main.");
    expect(document.activeElement).toBe(smartFill);
    expect(moves).not.toContain(panel);
  });

  it("copies a week: typed dates move to the week's first day, the override keeps the request id", async () => {
    shell.answer("copy_preview", () => ({
      shifts: [{ ...anaShift, startLocal: "2024-06-18T22:00", endLocal: "2024-06-19T06:00" }],
      conflicts: [],
      warnings: ["Shift is outside weekly availability"],
    }));
    shell.answer("copy_week", (payload) => (payload.override ? { count: 1 } : { warnings: ["Shift is outside weekly availability"] }));
    await openSchedule();
    fireEvent.click(button("Copy week"));
    const copy = dialog("Copy week");
    const source = within(copy).getByLabelText("Source week start") as HTMLInputElement;
    const target = within(copy).getByLabelText("Destination week start") as HTMLInputElement;
    expect([source.value, target.value]).toEqual(["2024-06-03", WEEK]);
    expect(within(copy).queryByRole("button", { name: "Cancel" })).toBeNull();
    // Typed dates pass through other years; the field keeps what is typed until it is left.
    source.focus();
    fireEvent.change(source, { target: { value: "0002-06-13" } });
    fireEvent.change(source, { target: { value: "2024-06-13" } });
    expect(source.value).toBe("2024-06-13");
    fireEvent.blur(source);
    expect(source.value).toBe(WEEK);
    expect((button("Preview copy", copy) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(target, { target: { value: "2024-06-20" } });
    expect(target.value).toBe("2024-06-17");
    fireEvent.click(button("Preview copy", copy));
    await settle();
    expect(shell.of("copy_preview")[0].payload).toEqual({ sourceWeek: WEEK, targetWeek: "2024-06-17", location: "Main" });
    expect(within(copy).getByRole("heading", { name: "1 shifts to copy" })).toBeTruthy();
    expect(within(copy).getByText("Ana Ortiz").parentElement!.textContent).toBe(
      "Ana Ortiz · 2024-06-18 22:00 → 2024-06-19 06:00 · Cook",
    );
    fireEvent.click(button("Copy 1 shifts", copy));
    await settle();
    fireEvent.click(button("Override warnings and save"));
    await settle();
    const [held, confirmed] = shell.of("copy_week").map((call) => call.payload);
    expect(confirmed).toEqual({ ...held, override: true });
    expect(screen.queryByRole("dialog", { name: "Copy week" })).toBeNull();
    expect(notice()).toBe("Saved with manager override.");

    // A new copy dialog, and a week changed after a preview, make a new request id.
    fireEvent.click(button("Copy week"));
    fireEvent.click(button("Preview copy", dialog("Copy week")));
    await settle();
    fireEvent.change(screen.getByLabelText("Destination week start"), { target: { value: "2024-06-25" } });
    expect(document.querySelector(".copy-preview")).toBeNull();
    fireEvent.click(button("Preview copy", dialog("Copy week")));
    await settle();
    fireEvent.click(button("Copy 1 shifts", dialog("Copy week")));
    await settle();
    expect(shell.of("copy_week")[2].payload.requestId).not.toBe(held.requestId);
  });

  it("takes a week date still being typed when Preview copy is pressed; unreadable text is no week", async () => {
    shell.answer("copy_preview", () => ({ shifts: [], conflicts: [], warnings: [] }));
    await openSchedule();
    fireEvent.click(button("Copy week"));
    const copy = dialog("Copy week");
    const target = within(copy).getByLabelText("Destination week start") as HTMLInputElement;
    const preview = button("Preview copy", copy) as HTMLButtonElement;
    target.focus();
    fireEvent.change(target, { target: { value: "" } });
    expect(preview.disabled).toBe(true);
    fireEvent.change(target, { target: { value: "6/2" } });
    expect(preview.disabled).toBe(true);
    fireEvent.change(target, { target: { value: "6/20/2024" } });
    expect([target.value, preview.disabled]).toEqual(["6/20/2024", false]);
    fireEvent.click(preview);
    await settle();
    expect(shell.of("copy_preview")[0].payload).toMatchObject({ targetWeek: "2024-06-17" });
    fireEvent.change(target, { target: { value: "6/20/2024x" } });
    expect(preview.disabled).toBe(true);
    fireEvent.blur(target);
    expect(target.value).toBe("6/20/2024x");
    expect(alertsIn(copy)).toEqual(["Enter a date such as 2026-12-15 or 12/15/2026."]);
  });

  // "2024-06-1" reads as a date without being typed to its end: the press of "Copy 1 shifts" leaves
  // the field, which hands the week on, and the preview of the weeks before goes with its button.
  it("says why nothing was copied when the press that would copy hands a typed week on", async () => {
    shell.answer("copy_preview", () => ({ shifts: [anaShift], conflicts: [], warnings: [] }));
    await openSchedule();
    fireEvent.click(button("Copy week"));
    const copy = dialog("Copy week");
    fireEvent.click(button("Preview copy", copy));
    await settle();
    const target = within(copy).getByLabelText("Destination week start") as HTMLInputElement;
    act(() => target.focus());
    fireEvent.change(target, { target: { value: "2024-06-1" } });
    const copyButton = button("Copy 1 shifts", copy);
    fireEvent.pointerDown(copyButton);
    act(() => copyButton.focus());
    expect([within(copy).queryByRole("button", { name: "Copy 1 shifts" }), shell.of("copy_week")]).toEqual([null, []]);
    expect(alertsIn(copy)).toEqual(["The weeks changed since the preview, so nothing was copied. Preview the copy again."]);
    fireEvent.click(button("Preview copy", copy));
    await settle();
    expect([shell.of("copy_preview")[1].payload.targetWeek, alertsIn(copy)]).toEqual(["2024-05-27", []]);
  });

  it("prints the chosen layout; a cancelled save dialog keeps the print dialog open", async () => {
    shell.answer("export", () => ({ saved: false }));
    await openSchedule();
    fireEvent.click(button("Print schedule PDF"));
    const print = dialog("Print schedule PDF");
    expect(within(print).getByText(/^Main · /).textContent).toBe("Main · Jun 10 – Jun 16");
    fireEvent.change(within(print).getByRole("combobox", { name: "Print layout" }), { target: { value: "schedule" } });
    const who = within(print).getByRole("combobox", { name: "Employee to print" }) as HTMLSelectElement;
    // Cy is archived but works everywhere, so Cy is listed too.
    expect([...who.options].map((option) => option.textContent)).toEqual(["All employees", "Ana Ortiz", "Ben Kim", "Cy Park"]);
    fireEvent.change(who, { target: { value: "ben" } });
    fireEvent.click(button("Save PDF", print));
    await settle();
    expect(shell.of("export")[0].payload).toEqual({ week: WEEK, format: "pdf", layout: "schedule", location: "Main", employeeId: "ben" });
    expect(screen.getByText("PDF export canceled.").className).toBe("file-status");
    expect(dialog("Print schedule PDF")).toBe(print);

    shell.answer("export", () => ({ saved: true, path: "/home/ana/week.pdf" }));
    fireEvent.change(within(print).getByRole("combobox", { name: "Print layout" }), { target: { value: "schedule_weekly" } });
    fireEvent.click(button("Save PDF", print));
    await settle();
    expect(shell.of("export")[1].payload).toEqual({ week: WEEK, format: "pdf", layout: "schedule_weekly", location: "Main" });
    expect(screen.getByText("Schedule PDF saved: /home/ana/week.pdf")).toBeTruthy();
    expect(screen.queryByRole("dialog", { name: "Print schedule PDF" })).toBeNull();
    expect(loads()).toBe(1);
  });

  it("prints for all employees when the employee chosen at another location is not offered at this one", async () => {
    data = {
      ...data,
      employees: [{ ...ana, locations: ["Main"] }, ben],
      locations: [...locations, { name: "Annex", active: true, address: "" }],
    };
    shell.answer("export", () => ({ saved: false }));
    await openSchedule();
    const who = () => within(dialog("Print schedule PDF")).getByRole("combobox", { name: "Employee to print" }) as HTMLSelectElement;
    fireEvent.click(button("Print schedule PDF"));
    fireEvent.change(screen.getByRole("combobox", { name: "Print layout" }), { target: { value: "schedule" } });
    fireEvent.change(who(), { target: { value: "ana" } });
    fireEvent.click(button("Cancel", dialog("Print schedule PDF")));

    fireEvent.change(screen.getByRole("combobox", { name: "Schedule location" }), { target: { value: "Annex" } });
    fireEvent.click(button("Print schedule PDF"));
    expect([...who().options].map((option) => option.textContent)).toEqual(["All employees", "Ben Kim"]);
    expect(who().value).toBe("");
    fireEvent.click(button("Save PDF", dialog("Print schedule PDF")));
    await settle();
    expect(shell.of("export")[0].payload).toEqual({ week: WEEK, format: "pdf", layout: "schedule", location: "Annex" });
  });

  it("publishes after confirmation; Published disables it, Changed makes it Republish", async () => {
    shell.answer("publish", () => {
      data = { ...data, locationStatuses: { Main: "Published" } };
      return { ok: true };
    });
    await openSchedule();
    expect(document.querySelector(".schedule-toolbar .badge")!.className).toBe("badge status-draft");
    fireEvent.click(button("Publish"));
    const confirm = dialog("Publish this week?");
    expect(within(confirm).getByText(/^Save a published snapshot/).textContent).toBe(
      "Save a published snapshot for Main · Jun 10 – Jun 16. Later edits will mark this week as Changed. Nothing is sent online.",
    );
    fireEvent.click(button("Publish locally", confirm));
    await settle();
    expect(shell.of("publish")[0].payload).toEqual({ week: WEEK, location: "Main" });
    expect(notice()).toBe("Week published locally.");
    expect(document.querySelector(".schedule-toolbar .badge")!.textContent).toBe("Published");
    // Marked disabled, it keeps the focus, and a press does nothing.
    expect(button("Publish").getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(button("Publish"));
    expect(screen.queryByRole("dialog")).toBeNull();

    data = { ...data, locationStatuses: { Main: "Changed" } };
    fireEvent.click(button("Next week"));
    await settle();
    fireEvent.click(button("Republish"));
    expect(dialog("Republish this week?")).toBeTruthy();
    expect(errorBanner()).toBeNull();
  });

  it("resets the location and view when the week changes, and clears Smart Fill's result with the location", async () => {
    data = {
      ...data,
      locations: [...locations, { name: "Dock", active: true, address: "" }],
      requirements: [requirement("r", "2024-06-13", "22:00", "06:00", { location: "Dock" })],
    };
    shell.answer("staffing_preview", () => preview());
    await openSchedule();
    const where = () => screen.getByRole("combobox", { name: "Schedule location" }) as HTMLSelectElement;
    expect([...where().options].map((option) => option.textContent)).toEqual(["Main", "Dock"]);
    fireEvent.change(where(), { target: { value: "Dock" } });
    fireEvent.click(button("Smart Fill / Auto-fill"));
    await settle();
    expect(document.querySelector(".auto-fill-result")).not.toBeNull();
    fireEvent.change(where(), { target: { value: "Main" } });
    expect(document.querySelector(".auto-fill-result")).toBeNull();
    fireEvent.change(where(), { target: { value: "Dock" } });
    fireEvent.click(button("By employee"));
    fireEvent.click(button("Next week"));
    await settle();
    expect(where().value).toBe("Main");
    expect(button("By Weekly").getAttribute("aria-pressed")).toBe("true");
  });
});
