// A manager working with the keyboard comes back where they were: every dialog close, whatever closes
// it, puts the focus on the control that opened the dialog (or the nearest one still there), and an
// action leaves it on the button that started it. The page runs in the real frame on the fake shell.

import { beforeEach, afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { LoadResult } from "../types";
import type { Tab } from "../screens/screenProps";
import { installFakeShell } from "../testing/fakeShell";
import { PageRoot } from "./PageRoot";
import { enter, later, takeTheInputClock } from "../testing/stampedInput";
import { employee, requirement, shift, template, weekData, WEEK } from "../testing/scheduleWeek";

let shell: ReturnType<typeof installFakeShell>;
let data: LoadResult;

const ana = employee("ana", "Ana Ortiz", { roles: ["Cook"] });
const anaShift = shift("s-ana", "ana", "2024-06-11T22:00", "2024-06-12T06:00", {
  role: "Cook",
  location: "Main",
  shiftName: "Night",
});
const cooks = requirement("r-cook", "2024-06-13", "22:00", "06:00", { role: "Cook", headcount: 2, filled: 1, location: "Main" });

// Wednesday 12 June 2024, noon in New York.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: new Date("2024-06-12T16:00:00Z") });
  shell = installFakeShell();
  data = weekData({
    employees: [ana],
    shifts: [anaShift],
    templates: [template("t-night", "Night", "22:00", "06:00", { role: "Cook" })],
    roles: [{ name: "Cook", active: true, address: "" }],
    locations: [{ name: "Main", active: true, address: "" }],
    requirements: [cooks],
    locationStatuses: { Main: "Draft" },
  });
  shell.answer("load", () => data);
  shell.answer("assignment_candidates", () => [
    { employeeId: "ana", name: "Ana Ortiz", available: true, reason: "", weeklyMinutes: 0, deficit: 0 },
  ]);
  shell.answer("shift_save", () => anaShift);
  shell.answer("export", () => ({ saved: true, path: "/home/ana/week.pdf" }));
  shell.answer("publish", () => {
    data = { ...data, locationStatuses: { Main: "Published" } };
    return { ok: true };
  });
  shell.answer("employee_save", () => ana);
  shell.answer("availability_get", () => ({ weekly: [], exceptions: [] }));
  shell.answer("employee_availability", () => ({ ok: true }));
  shell.answer("template_save", (payload) => ({ ...payload, id: "t-new" }) as never);
  shell.answer("template_delete", () => {
    data = { ...data, templates: [] };
    return { ok: true };
  });
});
afterEach(() => vi.useRealTimers());

const settle = () => act(async () => {});
const dialog = (name: string) => screen.getByRole("dialog", { name });
const button = (name: string | RegExp, within_: HTMLElement = document.body) => within(within_).getByRole("button", { name });
const card = () => within(screen.getByRole("group", { name: "Night on Jun 11" })).getByRole("button", { name: /Ana Ortiz/ });

// As from the keyboard: the control takes the focus, then is pressed.
async function press(control: HTMLElement) {
  control.focus();
  fireEvent.click(control);
  await settle();
}

async function escape(name: string) {
  act(() => {
    dialog(name).dispatchEvent(new Event("cancel", { cancelable: true }));
  });
  await settle();
}

// The engine moves the focus off a control that a busy fieldset disables; jsdom does not, and blurs
// only a control that could take the focus.
function blurAsTheEngineDoes(control: HTMLElement) {
  const fieldset = control.closest("fieldset")!;
  const disabled = [control, fieldset].filter((element) => (element as HTMLButtonElement).disabled) as HTMLButtonElement[];
  act(() => {
    for (const element of disabled) element.disabled = false;
    control.blur();
    for (const element of disabled) element.disabled = true;
  });
  expect(document.activeElement).toBe(document.body);
}

async function showPage(tab: Tab) {
  render(<PageRoot />);
  await screen.findByText("Build the week visually.");
  fireEvent.click(within(screen.getByRole("navigation", { name: "Main navigation" })).getByRole("button", { name: tab }));
}

describe("the focus after a dialog closes", () => {
  it.each<[string, Tab, () => HTMLElement, () => Promise<void>, (() => HTMLElement)?]>([
    ["the shift editor, by Escape", "Schedule", card, () => escape("Edit shift")],
    ["the shift editor, by Cancel", "Schedule", card, () => press(button("Cancel", dialog("Edit shift")))],
    // saved, the week reloads under it while every control is disabled
    ["the shift editor, by Save", "Schedule", card, () => press(button("Save shift", dialog("Edit shift")))],
    [
      "the warnings, by Override, with the editor",
      "Schedule",
      card,
      async () => {
        shell.answer("shift_save", (payload) => (payload.override ? anaShift : { warnings: ["Shift is outside weekly availability"] }));
        await press(button("Save shift", dialog("Edit shift")));
        await press(button("Override warnings and save"));
      },
    ],
    [
      "the warnings, by Cancel save, back to the editor's Save",
      "Schedule",
      card,
      async () => {
        shell.answer("shift_save", () => ({ warnings: ["Shift is outside weekly availability"] }));
        await press(button("Save shift", dialog("Edit shift")));
        await press(button("Cancel save"));
      },
      () => button("Save shift", dialog("Edit shift")),
    ],
    ["the requirements, by Done", "Schedule", () => button("Shift requirements"), () => press(button("Done"))],
    [
      "the editor opened from the requirements, back to its Assign button",
      "Schedule",
      () => button("Shift requirements"),
      async () => {
        await press(button("Assign employee", dialog("Weekly shift requirements")));
        await press(button("Cancel", dialog("Add shift")));
      },
      () => button("Assign employee", dialog("Weekly shift requirements")),
    ],
    [
      "the requirements after the editor they opened",
      "Schedule",
      () => button("Shift requirements"),
      async () => {
        await press(button("Assign employee", dialog("Weekly shift requirements")));
        await escape("Add shift");
        await press(button("Done"));
      },
    ],
    ["the copy dialog, by Escape", "Schedule", () => button("Copy week"), () => escape("Copy week")],
    ["the print dialog, by Cancel", "Schedule", () => button("Print schedule PDF"), () => press(button("Cancel", dialog("Print schedule PDF")))],
    ["the print dialog, by Save PDF", "Schedule", () => button("Print schedule PDF"), () => press(button("Save PDF"))],
    // Published, the button is only marked disabled and takes the focus back
    ["the publish confirmation, by Publish locally", "Schedule", () => button("Publish"), () => press(button("Publish locally"))],
    ["the publish confirmation, by Escape", "Schedule", () => button("Publish"), () => escape("Publish this week?")],
    ["the employee dialog, by Save", "Employees", () => button("Edit"), () => press(button("Save employee"))],
    ["the employee dialog, by Escape", "Employees", () => button("Edit"), () => escape("Edit employee")],
    ["the employee dialog, by Cancel", "Employees", () => button("Edit"), () => press(button("Cancel", dialog("Edit employee")))],
    ["the availability dialog, by Cancel", "Employees", () => button("Availability"), () => press(button("Cancel", dialog("Availability · Ana Ortiz")))],
    ["the availability dialog, by Escape", "Employees", () => button("Availability"), () => escape("Availability · Ana Ortiz")],
    ["the availability dialog, by Save", "Employees", () => button("Availability"), () => press(button("Save availability"))],
    ["the shift type dialog, by Escape", "Shifts", () => button("+ Add shift"), () => escape("Add shift")],
    ["the shift type dialog, by Cancel", "Shifts", () => button("+ Add shift"), () => press(button("Cancel", dialog("Add shift")))],
    ["the shift type dialog, by Save", "Shifts", () => button("Edit"), () => press(button("Save shift type"))],
    ["the shift type deletion, by Escape", "Shifts", () => button("Delete"), () => escape("Delete shift type?")],
    ["the shift type deletion, by Cancel", "Shifts", () => button("Delete"), () => press(button("Cancel", dialog("Delete shift type?")))],
    // The card is gone: the screen's first control takes the focus
    [
      "the shift type deletion, by Delete shift type",
      "Shifts",
      () => button("Delete"),
      () => press(button("Delete shift type")),
      () => button("+ Add shift"),
    ],
    ["the print dialog, by Escape", "Schedule", () => button("Print schedule PDF"), () => escape("Print schedule PDF")],
    ["the publish confirmation, by Cancel", "Schedule", () => button("Publish"), () => press(button("Cancel", dialog("Publish this week?")))],
    [
      "the warnings, by Escape, back to the editor's Save",
      "Schedule",
      card,
      async () => {
        shell.answer("shift_save", () => ({ warnings: ["Shift is outside weekly availability"] }));
        await press(button("Save shift", dialog("Edit shift")));
        await escape("Review scheduling warnings");
      },
      () => button("Save shift", dialog("Edit shift")),
    ],
  ])("%s", async (_, tab, opener, close, expected = opener) => {
    await showPage(tab);
    await press(opener());
    expect(screen.getAllByRole("dialog").length).toBeGreaterThan(0);
    await close();
    expect(document.activeElement).toBe(expected());
  });
});

describe("a Tab made while the week reloads under a dialog its save closed", () => {
  // The focus is nowhere until the reload ends: the Tab goes on from the opener once it is back there,
  // not from the top of the page (the navigation), and an Enter made next, before the close could be
  // seen, presses the control it went on to.
  it.each<[string, string, string, boolean, string, string]>([
    ["the employee dialog, Tab", "Edit", "Save employee", false, "Availability", "Availability · Ana Ortiz"],
    ["the availability dialog, Shift+Tab", "Availability", "Save availability", true, "Edit", "Edit employee"],
  ])("%s: on from the opener", async (_, opener, save, shiftKey, next, opened) => {
    takeTheInputClock();
    await showPage("Employees");
    await press(button(opener));
    shell.answer("load", null);
    await press(button(save));
    expect(screen.queryAllByRole("dialog")).toEqual([]);
    expect(document.activeElement).toBe(document.body);
    fireEvent.keyDown(document.body, { key: "Tab", shiftKey });
    await shell.held("load")[0].resolve(data);
    expect(document.activeElement).toBe(button(next));
    later(60);
    enter(button(next));
    await settle();
    expect(dialog(opened)).toBeTruthy();
  });
});

describe("the focus after an action", () => {
  it("stays on Smart Fill's button, also when the busy fieldset took it away meanwhile", async () => {
    shell.answer("staffing_preview", null);
    await showPage("Schedule");
    const smartFill = button("Smart Fill / Auto-fill");
    await press(smartFill);
    expect(smartFill).toHaveProperty("disabled", true);
    blurAsTheEngineDoes(smartFill);
    await shell.held("staffing_preview")[0].resolve({ week: WEEK, revision: "r", proposals: [], unfilled: [] });
    expect(document.querySelector(".auto-fill-result")).not.toBeNull();
    expect(document.activeElement).toBe(smartFill);
  });
});

describe("the focus after a dialog that an action opened", () => {
  const availability = "Availability · Ana Ortiz";
  const restore = "Replace this local workspace?";
  const opensAvailability = async () => {
    const opener = button("Availability");
    await press(opener);
    blurAsTheEngineDoes(opener);
    await shell.held("availability_get")[0].resolve({ weekly: [], exceptions: [] });
  };
  const opensRestore = async () => {
    const opener = button("Restore backup…");
    await press(opener);
    blurAsTheEngineDoes(opener);
    const preview = { createdAt: "2024-06-16T12:00:00Z", owner: "p1", schemaVersion: 3, employeeCount: 1, shiftCount: 1, token: "t" };
    await shell.held("restore_preview")[0].resolve(preview);
  };
  // The engine has taken the focus off the opener while the action ran.
  it.each<[string, Tab, () => Promise<void>, string, () => Promise<void>, () => HTMLElement]>([
    ["availability, by Escape", "Employees", opensAvailability, availability, () => escape(availability), () => button("Availability")],
    ["availability, by Cancel", "Employees", opensAvailability, availability, () => press(button("Cancel", dialog(availability))), () => button("Availability")],
    ["availability, by Save", "Employees", opensAvailability, availability, () => press(button("Save availability")), () => button("Availability")],
    ["the restore confirmation, by Escape", "Settings", opensRestore, restore, () => escape(restore), () => button("Restore backup…")],
    ["the restore confirmation, by Cancel", "Settings", opensRestore, restore, () => press(button("Cancel", dialog(restore))), () => button("Restore backup…")],
  ])("%s: back on its opener", async (_, tab, open, title, close, opener) => {
    shell.answer("availability_get", null);
    await showPage(tab);
    await open();
    expect(dialog(title)).toBeTruthy();
    await close();
    expect(document.activeElement).toBe(opener());
  });
});

describe("the focus after a change of week", () => {
  it("stays in the new screen when the company's first save moved the week and the week answered first", async () => {
    data = { ...data, settings: null };
    shell.answer("settings_save", () => ({ ok: true }));
    render(<PageRoot />);
    await screen.findByRole("heading", { name: "Set up your company" });
    fireEvent.change(screen.getByRole("textbox", { name: "Company name" }), { target: { value: "Harbour Bistro" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Week starts on" }), { target: { value: "6" } });
    shell.answer("load", null);
    await press(button("Create local workspace"));
    data = { ...data, settings: { name: "Harbour Bistro", timezone: "America/New_York", weekStart: 6, timeFormat: "24h" } };
    // The new week's load, asked when the week moved, answers before the action's own reload.
    const [moved, reload] = shell.held("load");
    expect([moved.payload.week, reload.payload.week]).toEqual(["2024-06-09", "2024-06-09"]);
    await moved.resolve(data);
    await reload.resolve(data);
    await screen.findByText("Workspace created. Add your employees to start scheduling.");
    expect(screen.getByRole("main").contains(document.activeElement)).toBe(true);
  });

  it("is back on Save settings when the save moved the week to a new first day", async () => {
    await showPage("Settings");
    shell.answer("settings_save", () => ({ ok: true }));
    shell.answer("load", null);
    const save = button("Save settings");
    await press(save);
    // The reload after the save finds Sunday the first day: the week moves, and its load is slower
    // than the end of the action.
    data = { ...data, settings: { ...data.settings!, weekStart: 6 } };
    await shell.held("load")[0].resolve(data);
    expect(screen.getByText("Loading workspace…")).toBeTruthy();
    expect(shell.held("load")[0].payload.week).toBe("2024-06-09");
    await shell.held("load")[0].resolve(data);
    expect(save.isConnected).toBe(false);
    expect(document.activeElement).toBe(button("Save settings"));
  });


  it("is on the week button pressed, drawn anew with the new week, so that it can be pressed again", async () => {
    await showPage("Schedule");
    const weekHeading = () => document.querySelector(".week-picker strong")!.textContent;
    const shown = weekHeading();
    for (const name of ["Next week", "Next week", "Previous week"]) {
      const pressed = button(name);
      await press(pressed);
      await screen.findByText("Build the week visually.");
      expect(pressed.isConnected).toBe(false);
      expect(document.activeElement).toBe(button(name));
    }
    expect(weekHeading()).not.toBe(shown);
  });
});
