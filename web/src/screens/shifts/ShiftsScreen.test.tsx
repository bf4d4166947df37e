import { describe, expect, it } from "vitest";
import { fireEvent, screen, within } from "@testing-library/react";
import type { ShiftTemplate } from "../../types";
import { dialogNamed, errorBanner, noticeBanner, showTab, workspaceData } from "../../testing/workspace";

const night: ShiftTemplate = {
  id: "5d1c2a1e-0000-4000-8000-000000000001",
  name: "Night",
  start: "22:00",
  end: "06:00",
  breakMinutes: 30,
  role: "",
  location: "",
};
const lunch: ShiftTemplate = {
  id: "5d1c2a1e-0000-4000-8000-000000000002",
  name: "Lunch",
  start: "11:00",
  end: "15:00",
  breakMinutes: 0,
  role: "Server",
  location: "Harbour",
};
const data = workspaceData({
  templates: [lunch, night],
  roles: [{ name: "Server", active: true, address: "" }],
  locations: [
    { name: "Annex", active: false, address: "" },
    { name: "Harbour", active: true, address: "" },
  ],
});

const card = (name: string) => screen.getByRole("heading", { name }).closest("article")!;
const click = (name: string, within_: HTMLElement = document.body) =>
  fireEvent.click(within(within_).getByRole("button", { name }));

describe("shift type cards", () => {
  it("shows times, next day, role or any role, break and a location only when there is one", async () => {
    await showTab("Shifts", data);
    expect(card("Night").querySelector(".template-time")!.textContent).toBe("22:00 – 06:00 next day");
    expect(card("Night").querySelector(".muted")!.textContent).toBe("Any role · 30 min unpaid break");
    expect(card("Lunch").querySelector(".template-time")!.textContent).toBe("11:00 – 15:00");
    expect(card("Lunch").querySelector(".muted")!.textContent).toBe("Server · 0 min unpaid break · Harbour");
  });

  it("says so when there are none", async () => {
    await showTab("Shifts", workspaceData());
    expect(screen.getByText("No shift types yet. Create one for your common shift times.")).toBeTruthy();
  });
});

describe("the shift type dialog", () => {
  it("sends a new shift type without a location key until one is picked", async () => {
    const shell = await showTab("Shifts", data);
    click("+ Add shift");
    const dialog = dialogNamed("Add shift");
    const location = within(dialog).getByRole("combobox", { name: "Location" });
    expect(within(location).getAllByRole("option").map((option) => option.textContent)).toEqual([
      "Unspecified location",
      "Harbour",
    ]);
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Shift name" }), { target: { value: "Early" } });
    fireEvent.change(within(dialog).getByLabelText("End time"), { target: { value: "09:00" } });
    click("Save shift type", dialog);
    expect(shell.of("template_save")[0].payload).toEqual({
      name: "Early",
      start: "09:00",
      end: "09:00",
      breakMinutes: 30,
      role: "",
    });
    // Equal times pass the form; the native side refuses them and the dialog keeps the entries.
    await shell.held("template_save")[0].reject("Shift must have positive duration");
    expect(errorBanner()).toBe("Shift must have positive duration");
    expect((within(dialogNamed("Add shift")).getByRole("textbox", { name: "Shift name" }) as HTMLInputElement).value).toBe(
      "Early",
    );

    fireEvent.change(location, { target: { value: "Harbour" } });
    fireEvent.change(within(dialog).getByRole("spinbutton", { name: "Unpaid break (minutes)" }), {
      target: { value: "45" },
    });
    click("Save shift type", dialog);
    const again = shell.held("template_save")[0];
    expect(again.payload).toMatchObject({ location: "Harbour", breakMinutes: 45 });
    await again.resolve({ ...lunch, name: "Early" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(noticeBanner()).toBe("Shift type saved.");
  });

  it("edits a copy of the shift type, id and all", async () => {
    const shell = await showTab("Shifts", data);
    click("Edit", card("Lunch"));
    const dialog = dialogNamed("Edit shift type");
    expect((within(dialog).getByRole("combobox", { name: "Role" }) as HTMLSelectElement).value).toBe("Server");
    click("Save shift type", dialog);
    expect(shell.of("template_save")[0].payload).toEqual(lunch);
  });
});

describe("deleting a shift type", () => {
  it("asks first; Escape closes the question while the delete runs, and the notice still follows", async () => {
    const shell = await showTab("Shifts", data);
    click("Delete", card("Night"));
    const dialog = dialogNamed("Delete shift type?");
    expect(within(dialog).getByText("Delete “Night”? Existing shifts keep their times.")).toBeTruthy();
    click("Cancel", dialog);
    expect(screen.queryByRole("dialog")).toBeNull();

    click("Delete", card("Night"));
    click("Delete shift type", dialogNamed("Delete shift type?"));
    expect(shell.of("template_delete")[0].payload).toEqual({ id: night.id });
    expect((within(dialogNamed("Delete shift type?")).getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent(dialogNamed("Delete shift type?"), new Event("cancel", { cancelable: true }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await shell.held("template_delete")[0].resolve({ ok: true });
    expect(noticeBanner()).toBe("Shift type deleted.");
  });
});
