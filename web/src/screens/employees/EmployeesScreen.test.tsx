import { describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { Employee } from "../../types";
import { enter, later, takeTheInputClock } from "../../testing/stampedInput";
import { dialogNamed, errorBanner, noticeBanner, showTab, workspaceData } from "../../testing/workspace";

const roles = [
  { name: "Cook", active: true, address: "" },
  { name: "Host", active: false, address: "" },
  { name: "Server", active: true, address: "" },
];
const locations = [{ name: "Harbour", active: true, address: "1 Quay" }];

const ann: Employee = {
  id: "0b0f4f8e-6a43-4d43-9a39-6d2d3a1f2c01",
  name: "Ann",
  role: "Cook",
  roles: ["Cook", "Server"],
  email: "ann@example.com",
  phone: "555-0101",
  targetMinutes: 450,
  maxMinutes: 480,
  active: true,
  locations: ["Harbour"],
};
const bare: Employee = {
  id: "0b0f4f8e-6a43-4d43-9a39-6d2d3a1f2c02",
  name: "Bea",
  role: "Host", // an older record: one role, no list
  email: "",
  phone: "",
  targetMinutes: null,
  maxMinutes: null,
  active: true,
  locations: [],
};
const gone: Employee = { ...bare, id: "0b0f4f8e-6a43-4d43-9a39-6d2d3a1f2c03", name: "Cy", role: "", active: false };

const open = (employees: Employee[] = [ann, bare, gone]) =>
  showTab("Employees", workspaceData({ employees, roles, locations }));

const cells = (name: string) =>
  within(screen.getByText(name).closest("tr")!)
    .getAllByRole("cell")
    .map((cell) => cell.textContent);
const input = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
const number = (name: string) => screen.getByRole("spinbutton", { name }) as HTMLInputElement;
const submit = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const fineprint = "Archiving preserves historical shifts and blocks new assignments.";

describe("the employee list", () => {
  it("shows one row per employee with dashes for what is missing", async () => {
    await open();
    expect(cells("Ann")).toEqual([
      "Ann",
      "Cook, Server",
      "Harbour",
      "ann@example.com555-0101",
      "7.50 h / 8 h",
      "Active",
      "EditAvailability",
    ]);
    expect(cells("Bea")).toEqual(["Bea", "Host", "All locations (automatic)", "—", "— / —", "Active", "EditAvailability"]);
    expect(screen.queryByText("Cy")).toBeNull();

    fireEvent.change(screen.getByRole("combobox", { name: "Employee status" }), { target: { value: "archived" } });
    expect(cells("Cy").slice(0, 2)).toEqual(["Cy", "—"]);
    expect(screen.getByText("Archived", { selector: ".badge" })).toBeTruthy();
    const roleChoices = within(screen.getByRole("combobox", { name: "Employee role" })).getAllByRole("option");
    expect(roleChoices.map((option) => option.textContent)).toEqual(["All roles", "Cook", "Host", "Server"]);
  });

  it("tells an empty team from one that is filtered out; the fine print stays", async () => {
    await open([]);
    expect(screen.getByText("Add your team to begin. Employees do not need app accounts.")).toBeTruthy();
    expect(screen.getByText(fineprint, { exact: false })).toBeTruthy();
    cleanup();

    await open();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search employees" }), { target: { value: "zz" } });
    expect(await screen.findByText("No employees match your filters.")).toBeTruthy();
    expect(screen.getByText(fineprint, { exact: false })).toBeTruthy();
  });
});

describe("the employee dialog", () => {
  it("adds an employee without a locations key, hours as minutes, then closes and reloads", async () => {
    const shell = await open();
    submit("+ Add employee");
    const dialog = dialogNamed("Add employee");
    fireEvent.change(input("Employee name"), { target: { value: "Dee" } });
    const addRole = within(dialog).getByRole("combobox", { name: "Add employee role" });
    // archived roles cannot be added
    expect(within(addRole).getAllByRole("option").map((option) => option.textContent)).toEqual([
      "Add a role…",
      "Cook",
      "Server",
    ]);
    fireEvent.change(addRole, { target: { value: "Server" } });
    fireEvent.change(number("Weekly target hours (optional)"), { target: { value: "7.5" } });
    fireEvent.change(number("Weekly maximum hours (optional)"), { target: { value: "0.25" } });
    fireEvent.change(number("Weekly maximum hours (optional)"), { target: { value: "" } });
    const loads = shell.of("load").length;
    submit("Save employee");

    const [save] = shell.held("employee_save");
    expect(save.payload).toEqual({
      name: "Dee",
      role: "Server",
      email: "",
      phone: "",
      roles: ["Server"],
      targetMinutes: 450,
      maxMinutes: null,
      active: true,
    });
    expect("locations" in save.payload || "id" in save.payload).toBe(false);
    // Escape is ignored while the save runs
    fireEvent(dialog, new Event("cancel", { cancelable: true }));
    expect(screen.getByRole("dialog", { name: "Add employee" })).toBeTruthy();
    await save.resolve({ ...ann, name: "Dee" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell.of("load").length).toBe(loads + 1);
    expect(noticeBanner()).toBe("Employee saved locally.");
  });

  it("edits a copy of the employee, its single role as the list, and keeps entries when refused", async () => {
    const shell = await open();
    fireEvent.click(within(screen.getByText("Bea").closest("tr")!).getByRole("button", { name: "Edit" }));
    const dialog = dialogNamed("Edit employee");
    expect(within(dialog).getByRole("button", { name: "Remove role Host" })).toBeTruthy();
    fireEvent.change(within(dialog).getByRole("combobox", { name: "Add employee location" }), {
      target: { value: "Harbour" },
    });
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove role Host" }));
    fireEvent.change(within(dialog).getByRole("combobox", { name: "Employee status" }), { target: { value: "archived" } });
    shell.answer("employee_save", () => {
      throw "Employee name is required";
    });
    submit("Save employee");

    expect(shell.of("employee_save")[0].payload).toEqual({ ...bare, roles: [], role: "", locations: ["Harbour"], active: false });
    // Said in the dialog too: the banner lies under its backdrop.
    const said = await within(dialogNamed("Edit employee")).findByText("Employee name is required");
    expect(said.closest("[role=alert]")).not.toBeNull();
    expect(errorBanner()).toBe("Employee name is required");
    expect(within(dialogNamed("Edit employee")).getByText("Harbour", { selector: ".role-chip" })).toBeTruthy();
    submit("Cancel");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  // The dialog goes when the save's answer comes: a second Enter made for it before the close could
  // be seen reaches the Edit button the focus went back to, and must not open the dialog again.
  it("drops a second Enter made for Save employee", async () => {
    takeTheInputClock();
    const shell = await open();
    shell.answer("employee_save", () => ann);
    const edit = within(screen.getByText("Ann").closest("tr")!).getByRole("button", { name: "Edit" });
    act(() => edit.focus());
    fireEvent.click(edit);
    act(() => enter(within(dialogNamed("Edit employee")).getByRole("button", { name: "Save employee" })));
    await waitFor(() => expect(noticeBanner()).toBe("Employee saved locally."));
    expect([screen.queryByRole("dialog"), document.activeElement]).toEqual([null, edit]);
    later(60);
    act(() => enter(edit));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the availability dialog", () => {
  it("edits rows in place, renumbers after a removal and sends the employee with both lists", async () => {
    const shell = await open();
    shell.answer("availability_get", () => ({
      weekly: [
        { weekday: 2, start: "08:00", end: "12:00" },
        { weekday: 3, start: "13:00", end: "18:00" },
      ],
      exceptions: [],
    }));
    fireEvent.click(within(screen.getByText("Ann").closest("tr")!).getByRole("button", { name: "Availability" }));
    const dialog = await screen.findByRole("dialog", { name: "Availability · Ann" });
    expect(shell.of("availability_get")[0].payload).toEqual({ employeeId: ann.id });
    expect(noticeBanner()).toBeNull();

    submit("+ Add available range");
    const value = (name: string) => (within(dialog).getByLabelText(name) as HTMLInputElement).value;
    // the workspace keeps the 12-hour clock
    expect([value("Weekday for range 3"), value("Available start 3"), value("Available end 3")]).toEqual([
      "0",
      "9:00 AM",
      "5:00 PM",
    ]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove weekly range 2" }));
    expect(within(dialog).queryByLabelText("Available start 3")).toBeNull();
    expect(value("Available start 2")).toBe("9:00 AM");
    fireEvent.click(within(dialog).getAllByRole("button", { name: "All day" })[0]);
    fireEvent.change(within(dialog).getByLabelText("Weekday for range 2"), { target: { value: "6" } });

    submit("+ Add unavailable period");
    expect([value("Unavailable date 1"), value("Unavailable start 1"), value("Unavailable end 1")]).toEqual([
      "",
      "12:00 AM",
      "12:00 AM",
    ]);
    fireEvent.change(within(dialog).getByLabelText("Unavailable date 1"), { target: { value: "2024-06-12" } });
    fireEvent.change(within(dialog).getByLabelText("Unavailable start 1"), { target: { value: "10:30" } });
    submit("Save availability");

    expect(shell.of("employee_availability")[0].payload).toEqual({
      employeeId: ann.id,
      weekly: [
        { weekday: 2, start: "00:00", end: "00:00" },
        { weekday: 6, start: "09:00", end: "17:00" },
      ],
      exceptions: [{ date: "2024-06-12", start: "10:30", end: "00:00" }],
    });
    await shell.held("employee_availability")[0].resolve({ ok: true });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(noticeBanner()).toBe("Availability saved.");
  });

  it("opens nothing when the availability cannot be read", async () => {
    const shell = await open();
    shell.answer("availability_get", () => {
      throw "Local database operation failed";
    });
    fireEvent.click(within(screen.getByText("Ann").closest("tr")!).getByRole("button", { name: "Availability" }));
    expect((await screen.findByText("Local database operation failed")).closest("[role=alert]")).not.toBeNull();
    expect(errorBanner()).toBe("Local database operation failed");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
