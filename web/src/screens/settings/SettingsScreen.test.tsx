import { describe, expect, it } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { CompanySettings, LoadResult, RestorePreview } from "../../types";
import { dialogNamed, errorBanner, noticeBanner, showTab, workspaceData } from "../../testing/workspace";

const data = workspaceData({
  roles: [
    { name: "Cook", active: true, address: "" },
    { name: "Host", active: false, address: "" },
  ],
  locations: [{ name: "Harbour", active: false, address: "1 Quay Street" }],
  backups: [{ name: "20240616T120000-manual-1.qvbk", createdAt: "2024-06-16T12:00:00Z" }],
});

// By the heading's text: role queries over the whole screen would weigh every one of the zone options.
const panel = (heading: string) => screen.getByText(heading, { selector: "h2" }).closest("section")!;
const textbox = (name: string, inside: HTMLElement) => within(inside).getByRole("textbox", { name }) as HTMLInputElement;
const click = (name: string, inside: HTMLElement) => fireEvent.click(within(inside).getByRole("button", { name }));
const local = () => panel("Local data and backups");
const status = () => document.querySelector(".file-status")?.textContent || null;

describe("the catalogue panels", () => {
  it("adds a role and empties only the role field", async () => {
    const shell = await showTab("Settings", data);
    const roles = panel("Roles / positions");
    const locations = panel("Locations");
    expect(within(locations).getByText("Workplaces use America/New_York. Archive entries to preserve schedule history.")).toBeTruthy();
    fireEvent.change(textbox("New location", locations), { target: { value: "Annex" } });
    fireEvent.change(textbox("New role / position", roles), { target: { value: "Barista" } });
    click("Add role", roles);
    expect(shell.of("role_save")[0].payload).toEqual({ name: "Barista", active: true });
    await shell.held("role_save")[0].resolve({ ok: true });
    expect(noticeBanner()).toBe("Saved locally.");
    expect(textbox("New role / position", panel("Roles / positions")).value).toBe("");
    expect(textbox("New location", panel("Locations")).value).toBe("Annex");

    fireEvent.change(textbox("Address (optional)", panel("Locations")), { target: { value: "2 Mill Lane" } });
    click("Add location", panel("Locations"));
    expect(shell.of("location_save")[0].payload).toEqual({ name: "Annex", address: "2 Mill Lane", active: true });
    // A refusal keeps what was typed.
    await shell.held("location_save")[0].reject("Name is required");
    expect(errorBanner()).toBe("Name is required");
    expect(textbox("New location", panel("Locations")).value).toBe("Annex");
  });

  it("archives and reactivates entries as listed, the location's address included", async () => {
    const shell = await showTab("Settings", data);
    const items = (heading: string) =>
      [...panel(heading).querySelectorAll(".catalog-list li")].map((item) => item.textContent);
    expect(items("Roles / positions")).toEqual(["CookArchive", "HostArchivedReactivate"]);
    expect(items("Locations")).toEqual(["HarbourArchived1 Quay StreetReactivate"]);
    shell.answer("role_save", () => ({ ok: true }));
    shell.answer("location_save", () => ({ ok: true }));

    click("Archive", panel("Roles / positions"));
    await screen.findByText("Entry archived.");
    expect(shell.of("role_save")[0].payload).toEqual({ name: "Cook", active: false, address: "" });
    click("Reactivate", panel("Locations"));
    await screen.findByText("Entry reactivated.");
    expect(shell.of("location_save")[0].payload).toEqual({ name: "Harbour", address: "1 Quay Street", active: true });
  });
});

describe("company and display", () => {
  const settings = (name: string): CompanySettings => ({ ...data.settings!, name });

  it("saves the form's four keys; unsaved edits outlive reloads that keep the stored settings", async () => {
    const shell = await showTab("Settings", data);
    const company = () => panel("Company and display");
    fireEvent.change(textbox("Company name", company()), { target: { value: "Harbour Bistro & Bar" } });
    fireEvent.change(within(company()).getByRole("combobox", { name: "Time format" }), { target: { value: "24h" } });

    // An action elsewhere reloads the same settings: the edits stay.
    shell.answer("role_save", () => ({ ok: true }));
    click("Archive", panel("Roles / positions"));
    await screen.findByText("Entry archived.");
    expect(textbox("Company name", company()).value).toBe("Harbour Bistro & Bar");

    shell.answer("load", () => ({ ...data, settings: { ...settings("Harbour Bistro & Bar"), timeFormat: "24h" } }));
    click("Save settings", company());
    expect(shell.of("settings_save")[0].payload).toEqual({
      name: "Harbour Bistro & Bar",
      timezone: "America/New_York",
      weekStart: 0,
      timeFormat: "24h",
    });
    await shell.held("settings_save")[0].resolve({ ok: true });
    expect(noticeBanner()).toBe("Settings saved locally.");

    // Stored settings that change (here trimmed by the native side) replace the working copy.
    fireEvent.change(textbox("Company name", company()), { target: { value: "draft" } });
    shell.answer("load", () => ({ ...data, settings: settings("Quay Kitchen") }));
    click("Archive", panel("Roles / positions"));
    await screen.findByText("Entry archived.");
    expect(textbox("Company name", company()).value).toBe("Quay Kitchen");
    expect((within(company()).getByRole("combobox", { name: "Time format" }) as HTMLSelectElement).value).toBe("12h");
  });
});

describe("local data, backups and about", () => {
  it("shows where the data lie, the snapshots and the version", async () => {
    await showTab("Settings", data);
    const local = panel("Local data and backups");
    expect([...local.querySelectorAll("output.data-location")].map((output) => output.textContent)).toEqual([
      "/home/sam/.local/share/Quorvale/Schedule/profiles/p1/workspace.sqlite",
      "/home/sam/.local/share/Quorvale/Schedule/profiles/p1/backups",
    ]);
    expect(local.querySelector(".backup-list li")!.textContent).toBe("20240616T120000-manual-1.qvbk2024-06-16T12:00:00Z");
    const about = panel("About Quorvale Schedule");
    expect(within(about).getByRole("heading", { name: "Contact Support", level: 3 })).toBeTruthy();
    const mail = within(about).getByRole("link");
    expect(mail.getAttribute("href")).toBe(`mailto:${mail.textContent}`);
    expect(within(about).getByText("Version 2.0.0")).toBeTruthy();
  });

  it("creates a backup and reloads so the history lists it", async () => {
    const shell = await showTab("Settings", workspaceData());
    expect(screen.getByText("No local snapshots yet.")).toBeTruthy();
    const path = "/home/sam/.local/share/Quorvale/Schedule/profiles/p1/backups/20240616T130000-manual-2.qvbk";
    shell.answer("load", () => workspaceData({ backups: [{ name: "20240616T130000-manual-2.qvbk", createdAt: "x" }] }));
    click("Create backup", local());
    expect(shell.of("backup")[0].payload).toEqual({});
    await shell.held("backup")[0].resolve({ saved: true, path });
    expect(status()).toBe(`Backup saved: ${path}`);
    expect(screen.getByText("20240616T130000-manual-2.qvbk")).toBeTruthy();
    expect(noticeBanner()).toBeNull();
  });
});

describe("restoring a backup", () => {
  const preview: RestorePreview = {
    createdAt: "2024-06-16T12:00:00Z",
    owner: "profile-1",
    schemaVersion: 3,
    employeeCount: 4,
    shiftCount: 0,
    token: "7a0e6c4e-1111-4222-8333-444455556666",
  };
  const restoreButton = () =>
    within(dialogNamed("Replace this local workspace?")).getByRole("button", {
      name: "Replace data and restore",
    }) as HTMLButtonElement;
  const checkbox = () =>
    within(dialogNamed("Replace this local workspace?")).getByRole("checkbox", {
      name: "I confirm that this backup will replace my current local data.",
    });

  it("says so when the choice is cancelled, and opens nothing", async () => {
    const shell = await showTab("Settings", data);
    shell.answer("restore_preview", () => null);
    const loads = shell.of("load").length;
    click("Restore backup…", local());
    await screen.findByText("Restore selection canceled.");
    expect(document.querySelector("dialog[open]")).toBeNull();
    expect(shell.of("load").length).toBe(loads);
  });

  it("restores only once the box is ticked; a new choice starts unticked", async () => {
    const shell = await showTab("Settings", data);
    shell.answer("restore_preview", () => preview);
    click("Restore backup…", local());
    const dialog = await waitFor(() => dialogNamed("Replace this local workspace?"));
    expect([...dialog.querySelectorAll(".restore-details div")].map((row) => row.textContent)).toEqual([
      "Created2024-06-16T12:00:00Z",
      "Owner accountprofile-1",
      "Schema version3",
      "Employees4",
      "Shifts0",
    ]);
    expect(restoreButton().disabled).toBe(true);
    fireEvent.click(checkbox());
    expect(restoreButton().disabled).toBe(false);
    click("Cancel", dialog);
    expect(document.querySelector("dialog[open]")).toBeNull();
    expect(shell.of("restore")).toEqual([]);

    click("Restore backup…", local());
    await waitFor(() => dialogNamed("Replace this local workspace?"));
    expect((checkbox() as HTMLInputElement).checked).toBe(false);
    expect(restoreButton().disabled).toBe(true);
    fireEvent.click(checkbox());

    // A failed restore leaves the question open with the native side's message.
    shell.answer("restore", () => {
      throw "Backup restore failed";
    });
    fireEvent.click(restoreButton());
    await waitFor(() => expect(errorBanner()).not.toBeNull());
    expect(errorBanner()).toBe("Backup restore failed");
    expect(dialogNamed("Replace this local workspace?")).toBeTruthy();

    shell.answer("restore", null);
    const restored: LoadResult = { ...data, settings: { ...data.settings!, name: "Restored Bistro" } };
    shell.answer("load", () => restored);
    fireEvent.click(restoreButton());
    const [restore] = shell.held("restore");
    expect(restore.payload).toEqual({ token: preview.token, confirmed: true });
    // Not while it runs.
    fireEvent(dialogNamed("Replace this local workspace?"), new Event("cancel", { cancelable: true }));
    expect(dialogNamed("Replace this local workspace?")).toBeTruthy();
    await restore.resolve({ ok: true });
    expect(document.querySelector("dialog[open]")).toBeNull();
    expect(status()).toBe("Backup restored successfully.");
    expect(noticeBanner()).toBe("Workspace restored locally.");
    expect(textbox("Company name", panel("Company and display")).value).toBe("Restored Bistro");
  });
});
