// The Schedule tab in Chromium against a real quorvale-dispatch (see harness.mjs), used as a manager
// would: place a shift, override a warning, drag a card, add requirements and let Smart Fill fill them,
// publish and see the status change, copy the week, and save the schedule as a PDF. Each step leaves a
// 1440×900 screenshot in build/e2e-browser/. The steps share one workspace and run in order.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { screenshots, startHarness } from "./harness.mjs";

// The page's own date arithmetic and labels: noon UTC of a date, "Jun 10".
const noon = (date) => new Date(`${date}T12:00:00Z`);
const addDays = (date, days) => new Date(noon(date).getTime() + days * 86_400_000).toISOString().slice(0, 10);
const dayLabel = (date) =>
  new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", timeZone: "UTC" }).format(noon(date));

describe("the Schedule tab in Chromium", () => {
  let harness, page, failures, week, ids;
  const native = (op, payload) => harness.native(op, payload);
  const shot = (name) => page.screenshot({ path: join(screenshots, `schedule-${name}.png`) });
  const notice = (text) => page.locator(".banner.success span", { hasText: text }).waitFor();
  const badge = () => page.locator(".schedule-toolbar .badge").innerText();
  const cell = (row, date) => page.getByRole("group", { name: `${row} on ${dayLabel(date)}` });
  // Where the board starts in the page, however far it is scrolled: a message that comes or goes
  // never moves it.
  const boardTop = () => page.locator(".visual-week").evaluate((board) => board.getBoundingClientRect().top + window.scrollY);
  const loadWeek = async (date = week) => (await native("load", { week: date })).ok;
  // The window's box of an element, and whether two boxes overlap.
  const box = (locator) => locator.evaluate((element) => element.getBoundingClientRect().toJSON());
  const overlap = (a, b) => a.bottom > b.top && a.top < b.bottom && a.right > b.left && a.left < b.right;
  const shiftsOf = async (employeeId, date = week) =>
    (await loadWeek(date)).shifts.filter((shift) => shift.employeeId === employeeId);
  // The editor asks who suits the shift once the form has rested after a change, and "Save shift" is
  // off until the answer: a click timed for the moment the request leaves lands on a disabled button.
  // A person sees the list change; the test waits until the page asked about `asked` and was answered.
  const candidatesAnswered = async (editor, asked) => {
    const sent = () =>
      harness.dispatcher.requests.some((request) => request.op === "assignment_candidates" && asked(request.payload));
    for (let waited = 0; !sent(); waited += 20) {
      assert.ok(waited < 10_000, "the editor never asked about the changed shift");
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const employee = await editor.getByRole("combobox", { name: "Employee" }).elementHandle();
    await page.waitForFunction((select) => select.matches(":enabled"), employee);
  };

  before(async () => {
    harness = await startHarness();
    const ok = async (op, payload) => {
      const answer = await native(op, payload);
      assert.ok("ok" in answer, `${op}: ${answer.error}`);
      return answer.ok;
    };
    await ok("settings_save", { name: "Harbour Bistro", timezone: "America/New_York", weekStart: 0, timeFormat: "24h" });
    for (const name of ["Cook", "Host"]) await ok("role_save", { name, active: true });
    await ok("location_save", { name: "Main", address: "1 Quay Street", active: true });
    ids = {};
    for (const [key, name, roles] of [
      ["ana", "Ana Ortiz", ["Cook"]],
      ["ben", "Ben Kim", ["Cook", "Host"]],
      ["cleo", "Cleo Diaz", ["Host"]],
    ]) {
      ids[key] = (await ok("employee_save", { name, roles, active: true })).id;
    }
    await ok("template_save", { name: "Morning", start: "06:00", end: "14:00", breakMinutes: 30, role: "Cook", location: "Main" });
    await ok("template_save", { name: "Night", start: "22:00", end: "06:00", breakMinutes: 30, role: "Cook", location: "" });

    ({ page, failures } = await harness.openPage());
    await page.locator(".week-intro").waitFor();
    await page.evaluate(() => document.fonts.ready);
    week = harness.dispatcher.requests.filter((request) => request.op === "load").at(-1).payload.week;
  });

  after(async () => {
    assert.deepEqual(failures, []);
    await harness?.stop();
  });

  it("shows the week at the first active location with its shift types as rows", async () => {
    assert.equal(await page.getByRole("combobox", { name: "Schedule location" }).inputValue(), "Main");
    assert.equal(await badge(), "Draft");
    const rows = await page.locator(".shift-row-heading strong").allInnerTexts();
    assert.deepEqual(rows, ["Morning", "Night"]);
    await shot("board-empty");
  });

  it("places a shift from the editor", async () => {
    const day = addDays(week, 1);
    await page.getByRole("button", { name: "By employee" }).click();
    await page.getByRole("button", { name: `Add shift for Ana Ortiz on ${dayLabel(day)}` }).click();
    const editor = page.getByRole("dialog", { name: "Add shift" });
    const employee = editor.getByRole("combobox", { name: "Employee" });
    await editor.getByRole("option", { name: "Ana Ortiz · Recommended" }).waitFor({ state: "attached" });
    // The provisional list shows before the native ranking arrives; the field is enabled with the answer.
    await page.waitForFunction((select) => select.matches(":enabled"), await employee.elementHandle());
    assert.equal(await employee.isEnabled(), true);
    assert.equal(await employee.inputValue(), ids.ana);
    const start = editor.getByRole("group", { name: "Start date and time" });
    assert.deepEqual(
      [await start.getByLabel("Start date").inputValue(), await start.getByLabel("Start time").inputValue()],
      [day, "09:00"],
    );
    // The page's own form, pasted whole into the date part, sets both parts.
    await editor.getByLabel("End date", { exact: true }).fill(`${day}T15:30`);
    await editor.getByRole("textbox", { name: "Local notes" }).fill("Opens the kitchen");
    await candidatesAnswered(editor, (asked) => asked.endLocal === `${day}T15:30`);
    await shot("editor");
    await editor.getByRole("button", { name: "Save shift" }).click();
    await notice("Shift saved.");
    await editor.waitFor({ state: "detached" });

    const [stored] = await shiftsOf(ids.ana);
    assert.deepEqual(
      [stored.startLocal, stored.endLocal, stored.role, stored.location, stored.notes, stored.breakMinutes],
      [`${day}T09:00`, `${day}T15:30`, "Cook", "Main", "Opens the kitchen", 30],
    );
    const card = page.locator("td .shift-card", { hasText: "09:00 – 15:30" });
    assert.match(await card.innerText(), /Cook\s+Main\s+30 min break · Notes/);
    await shot("grid-placed");
  });

  it("holds a save that breaks an overridable rule until the manager overrides it", async () => {
    const day = addDays(week, 2);
    await page.getByRole("button", { name: "By employee" }).click();
    await page.getByRole("button", { name: `Add shift for Cleo Diaz on ${dayLabel(day)}` }).click();
    const editor = page.getByRole("dialog", { name: "Add shift" });
    await editor.getByRole("combobox", { name: "Role / position" }).selectOption("Cook");
    await editor.getByText("This employee does not have the role Cook. Saving requires a manager override.").waitFor();
    await candidatesAnswered(
      editor,
      (asked) => asked.employeeId === ids.cleo && asked.role === "Cook" && asked.startLocal.startsWith(day),
    );
    await editor.getByRole("button", { name: "Save shift" }).click();
    const warnings = page.getByRole("dialog", { name: "Review scheduling warnings" });
    await warnings.waitFor();
    assert.deepEqual(await warnings.getByRole("listitem").allInnerTexts(), ["Employee is not qualified for role Cook"]);
    assert.deepEqual(await shiftsOf(ids.cleo), []);
    await shot("warnings");

    await warnings.getByRole("button", { name: "Override warnings and save" }).click();
    await notice("Saved with manager override.");
    await editor.waitFor({ state: "detached" });
    const [stored] = await shiftsOf(ids.cleo);
    assert.equal(stored.role, "Cook");
    await shot("overridden");
  });

  it("moves a card to another day by drag and drop", async () => {
    const from = addDays(week, 3);
    const to = addDays(week, 5);
    const placed = await native("shift_save", {
      employeeId: ids.ben,
      startLocal: `${from}T06:00`,
      endLocal: `${from}T14:00`,
      startFold: "earliest",
      endFold: "earliest",
      breakMinutes: 30,
      role: "Cook",
      notes: "",
      location: "Main",
      shiftName: "Morning",
    });
    assert.ok("ok" in placed, placed.error);
    await page.reload();
    await page.locator(".week-intro").waitFor();

    const card = cell("Morning", from).getByRole("button", { name: /Ben Kim/ });
    await card.dragTo(cell("Morning", to));
    await notice("Shift moved.");
    await cell("Morning", to).getByRole("button", { name: /Ben Kim/ }).waitFor();
    assert.equal(await cell("Morning", from).getByRole("button", { name: /Ben Kim/ }).count(), 0);
    const [moved] = await shiftsOf(ids.ben);
    assert.deepEqual([moved.startLocal, moved.endLocal], [`${to}T06:00`, `${to}T14:00`]);
    await shot("dragged");
  });

  it("lines every row's heading and cells up under the corner and the day headers", async () => {
    // The rows differ in content by now: cards in some cells, none in others.
    const layout = await page.evaluate(() => {
      const box = (element) => {
        const { left, width, top, bottom } = element.getBoundingClientRect();
        return { left, width, top, bottom };
      };
      const header = [document.querySelector(".shift-column-heading"), ...document.querySelectorAll(".week-column-header")];
      const cells = [...document.querySelectorAll(".shift-day-cell")];
      const rows = [...document.querySelectorAll(".shift-row-heading")].map((heading, index) => [
        heading,
        ...cells.slice(index * 7, index * 7 + 7),
      ]);
      return [header, ...rows].map((row) => row.map(box));
    });
    const near = (a, b) => Math.abs(a - b) < 0.5;
    const [header, ...rows] = layout;
    assert.ok(rows.length > 1);
    for (const [index, row] of layout.entries()) {
      assert.equal(row.length, 8, `row ${index}: a heading and seven days`);
      for (const [column, box] of row.entries()) {
        assert.ok(near(box.left, header[column].left) && near(box.width, header[column].width), `row ${index}, column ${column}`);
        assert.ok(near(box.top, row[0].top) && near(box.bottom, row[0].bottom), `row ${index}, column ${column}: the row's height`);
      }
      if (index > 0) assert.ok(near(row[0].top - layout[index - 1][0].bottom, 9), `row ${index}: 9px below the one above`);
    }
  });

  it("adds a shift's requirements from the requirements dialog", async () => {
    const day = addDays(week, 4);
    await page.getByRole("button", { name: "Shift requirements" }).click();
    const dialog = page.getByRole("dialog", { name: "Weekly shift requirements" });
    await dialog.getByText("No shift requirements this week. Add a shift to use Smart Fill.").waitFor();
    await dialog.getByRole("button", { name: "+ Add shift" }).click();

    const form = page.getByRole("dialog", { name: "Add shift" });
    await form.getByRole("combobox", { name: "Choose shift" }).selectOption({ label: "Morning" });
    assert.equal(await form.getByLabel("Required start time").inputValue(), "06:00");
    await form.getByLabel("Required date").fill(day);
    await form.getByRole("spinbutton", { name: "Employees needed 1" }).fill("2");
    assert.equal(await form.getByRole("combobox", { name: "Required role 1" }).inputValue(), "Cook");
    await shot("requirement-form");
    await form.getByRole("button", { name: "Save shift requirement" }).click();
    await notice("Shift requirement saved locally.");

    // The dialog now lists that shift only, with its coverage.
    const list = page.getByRole("dialog", { name: "Weekly shift requirements" });
    await list.getByRole("tab", { name: "View" }).waitFor();
    assert.match(await list.locator(".requirement-role-coverage").innerText(), /Cook: 0 \/ 2/);
    await shot("requirements-list");
    await list.getByRole("button", { name: "Done" }).click();

    const need = cell("Morning", day).getByRole("button", { name: `View or edit Morning requirements on ${dayLabel(day)}` });
    assert.match(await need.innerText(), /2 employees needed/);
    const rows = (await loadWeek()).requirements;
    assert.deepEqual(
      rows.map((row) => [row.date, row.start, row.end, row.role, row.headcount, row.location, row.shiftName]),
      [[day, "06:00", "14:00", "Cook", 2, "Main", "Morning"]],
    );
  });

  it("fills the open requirements with Smart Fill", async () => {
    const day = addDays(week, 4);
    // Scrolled down to where the week's buttons are the top row: the result shows under them, in
    // view, and the page stays where it was.
    await page.evaluate(() => window.scrollTo(0, document.querySelector(".week-intro-actions").getBoundingClientRect().top + window.scrollY - 20));
    const scrolled = await page.evaluate(() => window.scrollY);
    assert.ok(scrolled > 0);
    await page.getByRole("button", { name: "Smart Fill / Auto-fill" }).click();
    const result = page.locator(".auto-fill-result");
    await result.waitFor();
    await page.locator(".saving:empty").waitFor({ state: "attached" });
    assert.equal(await page.evaluate(() => window.scrollY), scrolled);
    const shown = await result.evaluate((panel) => panel.getBoundingClientRect().top);
    assert.ok(shown > 0 && shown < 900 - 60, `result at ${shown}`);
    assert.deepEqual(await result.locator("p").allInnerTexts(), [
      "2 shifts added for Main.",
      "Existing assignments are preserved. Publish when ready.",
      "All required staff slots are filled.",
    ]);
    const filled = (await loadWeek()).shifts.filter((shift) => shift.startLocal === `${day}T06:00`);
    assert.deepEqual(filled.map((shift) => shift.employeeId).sort(), [ids.ana, ids.ben].sort());
    await cell("Morning", day).getByRole("button", { name: "View / Edit requirements" }).waitFor();
    assert.equal(await page.locator(".week-metric", { hasText: "staffed" }).locator("strong").innerText(), "100% staffed");
    await shot("smart-fill");
    await page.evaluate(() => window.scrollTo(0, 0));
  });

  it("publishes the week, then shows Changed after an edit", async () => {
    const top = await boardTop();
    const publishButton = page.getByRole("button", { name: "Publish", exact: true });
    await publishButton.click();
    const confirm = page.getByRole("dialog", { name: "Publish this week?" });
    assert.match(await confirm.innerText(), /Save a published snapshot for Main · .* – .*\. Later edits will mark this week as Changed\. Nothing is sent online\./);
    await confirm.getByRole("button", { name: "Publish locally" }).click();
    await notice("Week published locally.");
    assert.equal(await badge(), "Published");
    // Only marked disabled, it has the focus back.
    assert.equal(await publishButton.getAttribute("aria-disabled"), "true");
    assert.equal(await publishButton.evaluate((button) => button === document.activeElement), true);
    assert.equal(await boardTop(), top);
    await shot("published");

    const from = addDays(week, 5);
    const to = addDays(week, 6);
    // The notice lies at the window's foot, over the lower part of the last row's cell: a card dropped
    // on that part lands in the cell, as one dropped higher up does. The pointer is moved by hand, so
    // that nothing scrolls the cell clear of the notice first.
    const target = cell("Night", to);
    const message = await box(page.locator(".banner.success"));
    await page.evaluate((by) => window.scrollBy(0, by), (await box(target)).bottom - (message.top + message.bottom) / 2);
    const [card, under] = [await box(cell("Morning", from).getByRole("button", { name: /Ben Kim/ })), await box(target)];
    const dropAt = { x: under.left + 20, y: message.top + 5 };
    assert.ok(overlap(message, under) && dropAt.y > under.top && dropAt.y < under.bottom, JSON.stringify({ message, under }));
    await page.mouse.move(card.left + card.width / 2, card.top + card.height / 2);
    await page.mouse.down();
    await page.mouse.move(dropAt.x, dropAt.y, { steps: 5 });
    await page.mouse.up();
    await notice("Shift moved.");
    assert.equal(await badge(), "Changed");
    await page.getByRole("button", { name: "Republish" }).click();
    await page.getByRole("dialog", { name: "Republish this week?" }).getByRole("button", { name: "Cancel" }).click();
    await shot("changed");
  });

  it("copies the week into the next one, through the warnings", async () => {
    const next = addDays(week, 7);
    await page.getByRole("button", { name: "Copy week" }).click();
    const dialog = page.getByRole("dialog", { name: "Copy week" });
    // A date inside a week stands for that week's first day.
    for (const [label, typed, expected] of [
      ["Source week start", addDays(week, 3), week],
      ["Destination week start", addDays(next, 2), next],
    ]) {
      const field = dialog.getByLabel(label);
      await field.fill(typed);
      await field.blur();
      assert.equal(await field.inputValue(), expected);
    }
    await dialog.getByRole("button", { name: "Preview copy" }).click();
    const preview = dialog.locator(".copy-preview");
    await preview.waitFor();
    const count = (await loadWeek()).shifts.filter((shift) => shift.location === "Main").length;
    assert.equal(await preview.getByRole("heading").first().innerText(), `${count} shifts to copy`);
    await shot("copy-preview");

    await dialog.getByRole("button", { name: `Copy ${count} shifts` }).click();
    // Cleo is not a cook: the copy waits for the override, then goes through with the same request.
    const warnings = page.getByRole("dialog", { name: "Review scheduling warnings" });
    await warnings.waitFor();
    await warnings.getByRole("button", { name: "Override warnings and save" }).click();
    await notice("Saved with manager override.");
    await dialog.waitFor({ state: "detached" });
    const copies = harness.dispatcher.requests.filter((request) => request.op === "copy_week");
    assert.equal(copies.length, 2);
    assert.equal(copies[1].payload.requestId, copies[0].payload.requestId);
    assert.equal(copies[1].payload.override, true);

    await page.getByRole("button", { name: "Next week" }).click();
    await page.locator(".week-intro").waitFor();
    assert.equal((await loadWeek(next)).shifts.length, count);
    assert.equal(await badge(), "Draft");
    await shot("copied");
    await page.getByRole("button", { name: "Previous week" }).click();
    await page.locator(".week-intro").waitFor();
  });

  it("saves the schedule as a PDF where the save dialog says", async () => {
    await page.getByRole("button", { name: "Print schedule PDF" }).click();
    const dialog = page.getByRole("dialog", { name: "Print schedule PDF" });
    await dialog.getByRole("combobox", { name: "Print layout" }).selectOption("schedule");
    await dialog.getByRole("combobox", { name: "Employee to print" }).waitFor();

    // The user cancels the save dialog first. The status has a line of its own, as wide as the screen,
    // between the view controls and the board.
    harness.dispatcher.dialog = null;
    await dialog.getByRole("button", { name: "Save PDF" }).click();
    await page.getByRole("status").filter({ hasText: "PDF export canceled." }).waitFor();
    assert.equal(await dialog.isVisible(), true);
    const [screen, controls, status, board] = await Promise.all(
      [".schedule-screen", ".schedule-view-controls", ".file-status", ".visual-week"].map((selector) => box(page.locator(selector))),
    );
    assert.deepEqual(
      [Math.round(status.top - controls.bottom), Math.round(board.top - status.bottom), status.width, status.height > 0],
      [15, 15, screen.width, true],
      JSON.stringify({ controls, status, board }),
    );

    await dialog.getByRole("combobox", { name: "Print layout" }).selectOption("schedule_weekly");
    const path = join(harness.temporary, "week schedule.pdf");
    harness.dispatcher.dialog = path;
    await dialog.getByRole("button", { name: "Save PDF" }).click();
    await page.getByText(`Schedule PDF saved: ${path}`).waitFor();
    await dialog.waitFor({ state: "detached" });
    harness.dispatcher.dialog = null;
    const sent = harness.dispatcher.requests.filter((request) => request.op === "export").at(-1).payload;
    assert.deepEqual(sent, { week, format: "pdf", layout: "schedule_weekly", location: "Main" });
    await shot("pdf-saved");

    assert.ok(existsSync(path));
    const text = execFileSync("pdftotext", ["-layout", path, "-"], { encoding: "utf8" });
    for (const expected of ["Main", "Morning", "Ben Kim"]) assert.ok(text.includes(expected), `no ${expected} in:\n${text}`);
  });

  it("shows the confirmation of a delete in the editor's view", async () => {
    await cell("Morning", addDays(week, 4)).getByRole("button", { name: /Ana Ortiz/ }).click();
    const editor = page.getByRole("dialog", { name: "Edit shift" });
    await editor.getByRole("button", { name: "Delete shift…" }).click();
    const [confirm, body] = [await box(editor.getByRole("button", { name: "Confirm delete" })), await box(editor.locator(".modal-body"))];
    assert.ok(confirm.top >= body.top && confirm.bottom <= body.bottom, JSON.stringify({ confirm, body }));
    await editor.getByRole("button", { name: "Keep shift" }).click();
    await editor.getByRole("button", { name: "Cancel" }).click();
    await editor.waitFor({ state: "detached" });
  });

  // The smallest window the program is used in: the editor's Save is in view, and a message lies at
  // the window's foot, over none of the header and toolbars, scrolled or not, with room under the
  // content to scroll clear of it.
  it("keeps Save, the header and the toolbars in view at 1024×700", async () => {
    await page.setViewportSize({ width: 1024, height: 700 });
    const day = addDays(week, 5);
    await page.getByRole("button", { name: "By employee" }).click();
    await page.getByRole("button", { name: `Add shift for Cleo Diaz on ${dayLabel(day)}` }).click();
    const editor = page.getByRole("dialog", { name: "Add shift" });
    await editor.getByRole("combobox", { name: "Role / position" }).selectOption("Cook");
    await editor.getByText("This employee does not have the role Cook. Saving requires a manager override.").waitFor();
    await candidatesAnswered(editor, (asked) => asked.employeeId === ids.cleo && asked.role === "Cook" && asked.startLocal.startsWith(day));
    const save = editor.getByRole("button", { name: "Save shift" });
    // In the window, and the topmost element where it is: nothing scrolled under it lies over it.
    const reachable = () =>
      save.evaluate((button) => {
        const box = button.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight && document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === button;
      });
    assert.equal(await reachable(), true);
    const dialogTop = await editor.evaluate((dialog) => dialog.getBoundingClientRect().top);
    await editor.getByRole("combobox", { name: "Role / position" }).selectOption("Host");
    await editor.getByText("This employee does not have the role Cook. Saving requires a manager override.").waitFor({ state: "detached" });
    assert.deepEqual([await editor.evaluate((dialog) => dialog.getBoundingClientRect().top), await reachable()], [dialogTop, true]);
    await shot("editor-1024");
    await candidatesAnswered(editor, (asked) => asked.employeeId === ids.cleo && asked.role === "Host" && asked.startLocal.startsWith(day));
    await save.click();
    await notice("Shift saved.");

    const overlaps = () =>
      page.evaluate(() => {
        const banner = document.querySelector(".banner.success").getBoundingClientRect();
        const over = (element) => {
          const box = element.getBoundingClientRect();
          return box.bottom > banner.top && box.top < banner.bottom && box.right > banner.left && box.left < banner.right;
        };
        return [...document.querySelectorAll(".page-header, .toolbar, .week-intro-actions")].filter(over).map((element) => element.className);
      });
    for (const scrolledBy of [0, 300]) {
      await page.evaluate((y) => window.scrollTo(0, y), scrolledBy);
      assert.deepEqual(await overlaps(), [], `scrolled by ${scrolledBy}`);
    }
    // At the foot of the page, the content's last line lies above the message.
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const [contentEnd, messageTop] = await page.evaluate(() => [
      document.querySelector(".schedule-screen").getBoundingClientRect().bottom,
      document.querySelector(".banner.success").getBoundingClientRect().top,
    ]);
    assert.ok(contentEnd <= messageTop, `content ends at ${contentEnd}, the message starts at ${messageTop}`);
    await shot("message-1024");
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.setViewportSize({ width: 1440, height: 900 });
  });

  // The screens share the page's one scroll; a change of screen is not a change of week.
  it("opens a screen from the navigation at its top, wherever the last one was left", async () => {
    const open = async (name, heading) => {
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name }).click();
      await page.getByRole("heading", { level: 1, name: heading }).waitFor();
      return page.evaluate(() => window.scrollY);
    };
    assert.deepEqual([await open("Settings", "Settings"), await open("Schedule", "Week schedule")], [0, 0]);
  });

  // Tab walks the whole page, once round, in either view: no control it stops at lies under the
  // message, which the page scrolls clear of it.
  it("never leaves the focus under a message at 1024×700", async () => {
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.locator(".banner.success span").waitFor();
    for (const view of ["By Weekly", "By employee"]) {
      await page.getByRole("button", { name: view }).click();
      await page.evaluate(() => window.scrollTo(0, 0));
      const under = [];
      for (let stops = 1; ; stops++) {
        assert.ok(stops < 500, "Tab never came round to the navigation");
        await page.keyboard.press("Tab");
        const focused = await page.evaluate(() => {
          const element = document.activeElement;
          return {
            first: element === document.querySelector("nav button"),
            inMessage: element.closest(".banners") !== null,
            name: element.getAttribute("aria-label") ?? element.textContent,
            box: element.getBoundingClientRect().toJSON(),
            message: document.querySelector(".banner.success").getBoundingClientRect().toJSON(),
          };
        });
        if (focused.first) break;
        if (!focused.inMessage && overlap(focused.box, focused.message)) under.push(`${focused.name} at ${focused.box.top}`);
      }
      assert.deepEqual(under, [], view);
    }
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.setViewportSize({ width: 1440, height: 900 });
  });

  // Dee works mornings only: the editor's 09:00 to 17:00 brings the notes that she is not available,
  // and an end at 12:00 takes them away again.
  const openForDee = async (day) => {
    await page.getByRole("button", { name: "By employee" }).click();
    await page.getByRole("button", { name: `Add shift for Dee Quayside on ${dayLabel(day)}` }).click();
    const editor = page.getByRole("dialog", { name: "Add shift" });
    await candidatesAnswered(editor, (asked) => asked.employeeId === ids.dee && asked.startLocal.startsWith(day));
    return editor;
  };

  // A press held on Save while the end typed as "12" is handed on: the answer takes the notes away and
  // moves Save up from under the pointer before the release.
  it("saves with a press on Save that the notes move away from", async () => {
    ids.dee = (await native("employee_save", { name: "Dee Quayside", roles: ["Host"], active: true })).ok.id;
    const mornings = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, start: "08:00", end: "12:00" }));
    await native("employee_availability", { employeeId: ids.dee, weekly: mornings, exceptions: [] });
    await page.reload();
    await page.locator(".week-intro").waitFor();
    const day = addDays(week, 1);
    const editor = await openForDee(day);
    await editor.locator(".candidate-notes p").first().waitFor();
    await editor.getByLabel("End time").click();
    await page.keyboard.type("12");
    const save = await editor.getByRole("button", { name: "Save shift" }).boundingBox();
    await page.mouse.move(save.x + save.width / 2, save.y + save.height / 2);
    await page.mouse.down();
    // Answered (the employee choice on again, or the editor gone with the kept press carried out).
    await page.waitForFunction(() => {
      const choice = document.querySelector("dialog[open] select");
      return !choice || (choice.matches(":enabled") && !document.querySelector("dialog[open] .candidate-notes p"));
    });
    await page.mouse.up();
    await notice("Shift saved.");
    const stored = (await shiftsOf(ids.dee)).map((shift) => [shift.startLocal, shift.endLocal]);
    assert.deepEqual(stored, [[`${day}T09:00`, `${day}T12:00`]]);
  });

  // Return in End time while the typed end is checked keeps the press; the keys typed at once after
  // it withdraw the press, and each of them reaches the field.
  it("keeps every key typed right after a kept Save", async () => {
    const editor = await openForDee(addDays(week, 2));
    const end = editor.getByLabel("End time");
    await end.click();
    await page.keyboard.type("1130", { delay: 25 });
    await page.keyboard.press("Enter");
    await page.keyboard.type("abc def", { delay: 25 });
    assert.equal(await end.inputValue(), "1130abc def");
    await page.keyboard.press("Escape");
    await editor.waitFor({ state: "detached" });
  });
});
