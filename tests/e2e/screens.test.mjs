// The Employees, Shifts, Reports and Settings tabs in Chromium against a real quorvale-dispatch (see
// harness.mjs), used as a manager would: keep the roles and locations, add and edit an employee with
// availability, add and delete a shift type, change the company settings, export the hours report and
// open both files, and restore a backup over a later change. The steps share one workspace and run in
// order; screenshots go to build/e2e-browser/.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { dirname, join } from "node:path";
import { screenshots, startHarness } from "./harness.mjs";

describe("the Employees, Shifts, Reports and Settings tabs in Chromium", () => {
  let harness, page, failures;

  before(async () => {
    harness = await startHarness();
    await native("settings_save", { name: "Harbour Bistro", timezone: "America/New_York", weekStart: 0, timeFormat: "24h" });
    ({ page, failures } = await harness.openPage());
    await page.locator(".workspace-fieldset").waitFor({ state: "attached" });
  });

  after(async () => {
    await harness?.stop();
  });

  const native = (op, payload) => harness.native(op, payload);
  // What the native file dialog answers next (null: the user cancels).
  const answerDialog = (path) => {
    harness.dispatcher.dialog = path;
  };

  const tab = async (name) => {
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name }).click();
    await page.getByRole("heading", { level: 1, name: name }).waitFor();
  };
  const panel = (heading) =>
    page.locator("section.panel", { has: page.getByRole("heading", { level: 2, name: heading, exact: true }) });
  // Waits for the action to end and checks the notice it left (none: no notice at all).
  const finished = async (notice) => {
    await page.locator(".saving", { hasText: "Working…" }).waitFor({ state: "detached" });
    const error = page.locator(".banner.error span");
    assert.equal(await error.count(), 0, (await error.count()) ? await error.innerText() : "");
    const shown = page.locator(".banner.success span");
    if (notice) assert.equal(await shown.innerText(), notice);
    else assert.equal(await shown.count(), 0);
  };
  // The whole page for the long Settings screen; the window's view where a dialog is open.
  const shot = async (name, fullPage = false) => {
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(screenshots, `${name}.png`), fullPage });
  };
  const stored = async () => (await native("load", { week: "2024-06-10" })).ok;
  const shownWeek = () => harness.dispatcher.requests.filter((request) => request.op === "load").at(-1).payload.week;

  it("adds roles and a location, archives and reactivates them", async () => {
    await tab("Settings");
    const roles = panel("Roles / positions");
    for (const name of ["Cook", "Server"]) {
      await roles.getByRole("textbox", { name: "New role / position" }).fill(name);
      await roles.getByRole("button", { name: "Add role" }).click();
      await finished("Saved locally.");
    }
    const locations = panel("Locations");
    await locations.getByRole("textbox", { name: "New location" }).fill("Harbour");
    await locations.getByRole("textbox", { name: "Address (optional)" }).fill("1 Quay Street");
    await locations.getByRole("button", { name: "Add location" }).click();
    await finished("Saved locally.");
    assert.equal(await roles.getByRole("textbox", { name: "New role / position" }).inputValue(), "");

    await roles.locator("li", { hasText: "Server" }).getByRole("button", { name: "Archive" }).click();
    await finished("Entry archived.");
    await locations.locator("li", { hasText: "Harbour" }).getByRole("button", { name: "Archive" }).click();
    await finished("Entry archived.");
    const listed = (item) => item.evaluate((li) => [...li.querySelectorAll("strong, .badge, small, button")].map((part) => part.textContent));
    assert.deepEqual(await listed(roles.locator("li", { hasText: "Server" })), ["Server", "Archived", "Reactivate"]);
    assert.deepEqual(await listed(locations.locator("li")), ["Harbour", "Archived", "1 Quay Street", "Reactivate"]);
    assert.deepEqual(
      (await stored()).roles.map((entry) => [entry.name, entry.active]),
      [["Cook", true], ["Server", false]],
    );
    await shot("settings-catalogues-archived", true);

    await roles.locator("li", { hasText: "Server" }).getByRole("button", { name: "Reactivate" }).click();
    await finished("Entry reactivated.");
    await locations.locator("li", { hasText: "Harbour" }).getByRole("button", { name: "Reactivate" }).click();
    await finished("Entry reactivated.");
    const data = await stored();
    assert.ok(data.roles.every((entry) => entry.active));
    assert.deepEqual(data.locations, [{ name: "Harbour", address: "1 Quay Street", active: true }]);
    assert.deepEqual(failures, []);
  });

  it("adds an employee with roles, a location and availability, then edits them", async () => {
    await tab("Employees");
    await page.getByText("Add your team to begin. Employees do not need app accounts.").waitFor();
    await page.getByRole("button", { name: "+ Add employee" }).click();
    const dialog = page.getByRole("dialog", { name: "Add employee" });
    await dialog.getByRole("textbox", { name: "Employee name" }).fill("Ann Lee");
    await dialog.getByRole("combobox", { name: "Add employee role" }).selectOption("Cook");
    await dialog.getByRole("combobox", { name: "Add employee role" }).selectOption("Server");
    await dialog.getByRole("combobox", { name: "Add employee location" }).selectOption("Harbour");
    await dialog.getByRole("textbox", { name: "Email (optional)" }).fill("ann@example.com");
    await dialog.getByRole("textbox", { name: "Phone (optional)" }).fill("555-0101");
    await dialog.getByRole("spinbutton", { name: "Weekly target hours (optional)" }).fill("37.5");
    await dialog.getByRole("spinbutton", { name: "Weekly maximum hours (optional)" }).fill("40");
    await shot("employee-add");
    await dialog.getByRole("button", { name: "Save employee" }).click();
    await finished("Employee saved locally.");
    assert.equal(await page.getByRole("dialog").count(), 0);
    const row = page.getByRole("row", { name: /Ann Lee/ });
    assert.deepEqual(await row.locator("td").allInnerTexts(), [
      "Ann Lee", "Cook, Server", "Harbour", "ann@example.com\n555-0101", "37.50 h / 40 h", "Active", "Edit\nAvailability",
    ]);
    const [ann] = (await stored()).employees;
    assert.deepEqual(
      [ann.roles, ann.locations, ann.targetMinutes, ann.maxMinutes],
      [["Cook", "Server"], ["Harbour"], 2250, 2400],
    );

    await row.getByRole("button", { name: "Availability" }).click();
    const availability = page.getByRole("dialog", { name: "Availability · Ann Lee" });
    await availability.getByRole("button", { name: "+ Add available range" }).click();
    await availability.getByRole("combobox", { name: "Weekday for range 1" }).selectOption("1");
    await availability.getByLabel("Available start 1", { exact: true }).fill("08:00");
    await availability.getByLabel("Available end 1", { exact: true }).fill("16:00");
    await availability.getByRole("button", { name: "+ Add available range" }).click();
    await availability.getByRole("button", { name: "All day" }).nth(1).click();
    await availability.getByRole("button", { name: "+ Add unavailable period" }).click();
    await availability.getByLabel("Unavailable date 1", { exact: true }).fill("2024-07-01");
    await availability.getByLabel("Unavailable start 1", { exact: true }).fill("12:00");
    await shot("employee-availability");
    await availability.getByRole("button", { name: "Save availability" }).click();
    await finished("Availability saved.");
    assert.deepEqual((await native("availability_get", { employeeId: ann.id })).ok, {
      weekly: [
        { weekday: 1, start: "08:00", end: "16:00" },
        { weekday: 0, start: "00:00", end: "00:00" },
      ],
      exceptions: [{ date: "2024-07-01", start: "12:00", end: "00:00" }],
    });

    await row.getByRole("button", { name: "Edit" }).click();
    const edit = page.getByRole("dialog", { name: "Edit employee" });
    await edit.getByRole("button", { name: "Remove role Server" }).click();
    await edit.getByRole("button", { name: "Remove work location Harbour" }).click();
    await edit.getByRole("spinbutton", { name: "Weekly maximum hours (optional)" }).fill("");
    await edit.getByRole("button", { name: "Save employee" }).click();
    await finished("Employee saved locally.");
    assert.deepEqual((await row.locator("td").allInnerTexts()).slice(0, 5), [
      "Ann Lee", "Cook", "All locations (automatic)", "ann@example.com\n555-0101", "37.50 h / —",
    ]);
    const [edited] = (await stored()).employees;
    assert.deepEqual([edited.id, edited.roles, edited.locations, edited.maxMinutes], [ann.id, ["Cook"], [], null]);

    // The availability is read back as it was saved.
    await row.getByRole("button", { name: "Availability" }).click();
    const again = page.getByRole("dialog", { name: "Availability · Ann Lee" });
    assert.equal(await again.getByLabel("Available start 1", { exact: true }).inputValue(), "08:00");
    assert.equal(await again.getByLabel("Unavailable date 1", { exact: true }).inputValue(), "2024-07-01");
    // In the smallest window, rows added from the keyboard: each press shows its new row and the
    // button that keeps the focus, both above the action row at the dialog's foot.
    await page.setViewportSize({ width: 1024, height: 700 });
    for (const [button, newest] of [["+ Add available range", "Weekday for range"], ["+ Add unavailable period", "Unavailable date"]]) {
      const add = again.getByRole("button", { name: button });
      await add.focus();
      for (let press = 1; press <= 5; press++) {
        await page.keyboard.press("Enter");
        const seen = await add.evaluate((element, label) => {
          const within = (inner, outer) => inner.top >= outer.top && inner.bottom <= outer.bottom;
          const body = element.closest(".modal-body").getBoundingClientRect();
          const shown = { ...body.toJSON(), bottom: element.closest("dialog").querySelector(".actions").getBoundingClientRect().top };
          const rows = element.closest("dialog").querySelectorAll(`[aria-label^="${label}"]`);
          const row = rows[rows.length - 1].closest(".availability-row").getBoundingClientRect();
          return { focused: document.activeElement === element, button: within(element.getBoundingClientRect(), shown), row: within(row, shown) };
        }, newest);
        assert.deepEqual(seen, { focused: true, button: true, row: true }, `${button}, press ${press}`);
      }
    }
    await page.setViewportSize({ width: 1440, height: 900 });
    await again.getByRole("button", { name: "Cancel" }).click();
    await shot("employees");
    assert.deepEqual(failures, []);
  });

  it("adds a shift type and deletes it", async () => {
    await tab("Shifts");
    await page.getByText("No shift types yet. Create one for your common shift times.").waitFor();
    await page.getByRole("button", { name: "+ Add shift" }).click();
    const dialog = page.getByRole("dialog", { name: "Add shift" });
    await dialog.getByRole("textbox", { name: "Shift name" }).fill("Late");
    await dialog.getByLabel("Start time").fill("22:00");
    await dialog.getByLabel("End time").fill("22:00");
    await dialog.getByRole("combobox", { name: "Role" }).selectOption("Cook");
    await dialog.getByRole("combobox", { name: "Location" }).selectOption("Harbour");
    // Equal times pass the form and are refused by the native side; the dialog keeps the entries.
    await dialog.getByRole("button", { name: "Save shift type" }).click();
    await page.locator(".saving", { hasText: "Working…" }).waitFor({ state: "detached" });
    assert.equal(await page.locator(".banner.error span").innerText(), "Shift must have positive duration");
    await dialog.getByLabel("End time").fill("06:00");
    await dialog.getByRole("spinbutton", { name: "Unpaid break (minutes)" }).fill("45");
    await dialog.getByRole("button", { name: "Save shift type" }).click();
    await finished("Shift type saved.");
    const card = page.locator("article.template");
    assert.deepEqual(await card.locator("h2, p").allInnerTexts(), [
      "Late", "22:00 – 06:00 next day", "Cook · 45 min unpaid break · Harbour",
    ]);
    const [template] = (await stored()).templates;
    assert.deepEqual(
      [template.name, template.start, template.end, template.breakMinutes, template.role, template.location],
      ["Late", "22:00", "06:00", 45, "Cook", "Harbour"],
    );
    await shot("shift-types");

    await card.getByRole("button", { name: "Delete" }).click();
    const confirm = page.getByRole("dialog", { name: "Delete shift type?" });
    await confirm.getByText("Delete “Late”? Existing shifts keep their times.").waitFor();
    await shot("shift-type-delete");
    await confirm.getByRole("button", { name: "Delete shift type" }).click();
    await finished("Shift type deleted.");
    await page.getByText("No shift types yet. Create one for your common shift times.").waitFor();
    assert.deepEqual((await stored()).templates, []);
    assert.deepEqual(failures, []);
  });

  it("changes the company settings", async () => {
    await tab("Settings");
    const company = panel("Company and display");
    await company.getByRole("textbox", { name: "Company name" }).fill("  Quay Kitchen  ");
    await company.getByRole("searchbox", { name: "Search timezones" }).fill("chicago");
    await company.getByRole("combobox", { name: "Workplace timezone" }).selectOption("America/Chicago");
    await company.getByRole("combobox", { name: "Week starts on" }).selectOption("2");
    await company.getByRole("combobox", { name: "Time format" }).selectOption("12h");
    await company.getByRole("button", { name: "Save settings" }).click();
    await finished("Settings saved locally.");
    assert.deepEqual((await stored()).settings, {
      name: "Quay Kitchen",
      timeFormat: "12h",
      timezone: "America/Chicago",
      weekStart: 2,
    });
    // The form starts again from what was stored; the frame shows the new name and zone, and a
    // week that starts on Wednesday.
    assert.equal(await company.getByRole("textbox", { name: "Company name" }).inputValue(), "Quay Kitchen");
    assert.equal(await page.locator(".sidebar-workspace strong").innerText(), "Quay Kitchen");
    assert.equal(await page.locator(".page-header .badge").innerText(), "America/Chicago");
    assert.equal(new Date(`${shownWeek()}T12:00:00Z`).getUTCDay(), 3);
    assert.equal(
      await panel("Locations").locator("p.muted").innerText(),
      "Workplaces use America/Chicago. Archive entries to preserve schedule history.",
    );
    await shot("settings-company", true);
    assert.deepEqual(failures, []);
  });

  it("exports the hours report as PDF and as XLSX, and both open", async () => {
    // A shift in the shown week, placed as the schedule would (outside Ann's availability: overridden).
    const week = shownWeek();
    const [ann] = (await stored()).employees;
    const saved = await native("shift_save", {
      employeeId: ann.id, startLocal: `${week}T09:00`, endLocal: `${week}T17:00`, startFold: "earliest",
      endFold: "earliest", breakMinutes: 30, role: "Cook", notes: "", location: "Harbour", override: true,
    });
    assert.ok(saved.ok?.id, JSON.stringify(saved));

    // The page learns of the shift as it does of anything: by loading the week again.
    await page.reload();
    await page.locator(".workspace-fieldset").waitFor({ state: "attached" });
    await tab("Reports");
    const row = page.getByRole("row", { name: /Ann Lee/ });
    assert.deepEqual(await row.locator("td").allInnerTexts(), ["Ann Lee", "Cook", "7.50 h", "37.50 h", "—", "-30 h"]);
    assert.equal(await page.locator(".report-total").innerText(), "7.50 hours");

    // A folder whose path is longer than a line: the status shows it whole, wrapped under the toolbar.
    const folder = mkdtempSync(join(harness.temporary, `exports-${"weekly-hours-of-the-harbour-".repeat(6)}`));
    for (const [button, format, name] of [["Export PDF", "PDF", "hours.pdf"], ["Export Excel (.xlsx)", "XLSX", "hours.xlsx"]]) {
      answerDialog(join(folder, name));
      await page.getByRole("button", { name: button }).click();
      await finished();
      const status = page.locator(".file-status");
      assert.equal(await status.innerText(), `Saved ${format} locally: ${join(folder, name)}`);
      const [line, toolbar] = await status.evaluate((element) => {
        const box = element.getBoundingClientRect();
        const bar = element.ownerDocument.querySelector(".toolbar").getBoundingClientRect();
        return [
          { lines: Math.round(box.height / parseFloat(getComputedStyle(element).lineHeight)), cut: element.scrollHeight > element.clientHeight, top: box.top, right: box.right },
          { bottom: bar.bottom, right: bar.right },
        ];
      });
      assert.deepEqual(
        [line.lines > 1, line.cut, line.top >= toolbar.bottom, line.right <= toolbar.right],
        [true, false, true, true],
        JSON.stringify({ line, toolbar }),
      );
    }
    answerDialog(null);
    await shot("reports-exported");

    const pdf = execFileSync("pdftotext", ["-layout", join(folder, "hours.pdf"), "-"], { encoding: "utf8" });
    assert.match(pdf, /SCHEDULED HOURS REPORT/);
    assert.match(pdf, /Ann Lee .* 7h 30m/);
    const sheets = execFileSync("unzip", ["-p", join(folder, "hours.xlsx"), "xl/sharedStrings.xml"], { encoding: "utf8" });
    assert.match(sheets, /Ann Lee/);

    // A cancelled save dialog is no failure.
    await page.getByRole("button", { name: "Export PDF" }).click();
    await finished();
    assert.equal(await page.locator(".file-status").innerText(), "Export canceled.");
    assert.deepEqual(failures, []);
  });

  it("creates a backup, and restores it over a later change", async () => {
    await tab("Settings");
    const local = panel("Local data and backups");
    const databaseFile = (await stored()).dataLocation;
    assert.equal(await local.locator("output.data-location").first().innerText(), databaseFile);
    assert.equal(await local.locator("output.data-location").nth(1).innerText(), join(dirname(databaseFile), "backups"));

    await local.getByRole("button", { name: "Create backup" }).click();
    await finished();
    const status = await local.locator(".file-status").innerText();
    assert.match(status, /^Backup saved: .*\.qvbk$/);
    const archive = status.slice("Backup saved: ".length);
    assert.equal(await local.locator(".backup-list li").count(), 1);
    const employees = (await stored()).employees.length;
    const shifts = (await native("load", { week: shownWeek() })).ok.shifts.length;

    // The change that the restore takes back.
    await panel("Roles / positions").getByRole("textbox", { name: "New role / position" }).fill("Barista");
    await panel("Roles / positions").getByRole("button", { name: "Add role" }).click();
    await finished("Saved locally.");
    assert.ok((await stored()).roles.some((entry) => entry.name === "Barista"));

    answerDialog(archive);
    await local.getByRole("button", { name: "Restore backup…" }).click();
    const confirm = page.getByRole("dialog", { name: "Replace this local workspace?" });
    await confirm.waitFor();
    answerDialog(null);
    const details = await confirm.locator(".restore-details").innerText();
    assert.match(details, new RegExp(`Employees\\s+${employees}\\s+Shifts\\s+${shifts}`));
    const restore = confirm.getByRole("button", { name: "Replace data and restore" });
    assert.equal(await restore.isDisabled(), true);
    await confirm.getByRole("checkbox", { name: "I confirm that this backup will replace my current local data." }).check();
    await shot("settings-restore-confirmation");
    await restore.click();
    await finished("Workspace restored locally.");
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.equal(await local.locator(".file-status").innerText(), "Backup restored successfully.");
    assert.equal(await panel("Roles / positions").locator("li", { hasText: "Barista" }).count(), 0);
    assert.ok(!(await stored()).roles.some((entry) => entry.name === "Barista"));
    // The archive made before the restore is listed too.
    assert.ok((await local.locator(".backup-list li").allInnerTexts()).some((text) => text.includes("pre-restore")));
    await shot("settings-restored", true);

    // A cancelled choice is no failure.
    await local.getByRole("button", { name: "Restore backup…" }).click();
    await finished();
    assert.equal(await local.locator(".file-status").innerText(), "Restore selection canceled.");
    assert.deepEqual(failures, []);
  });
});
