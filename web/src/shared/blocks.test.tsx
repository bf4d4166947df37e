import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import type { CatalogEntry, Employee } from "../types";
import { ActionRow, AppLogo, EmptyNote, Field, Modal, SEARCH_PAUSE_MS, SearchField } from "./blocks";
import { CatalogSelect, EmployeeLocationsField, EmployeeRolesField } from "./pickers";
import { WeekPicker } from "./WeekPicker";

describe("building blocks", () => {
  it("puts the label text, the control and the hint inside one label", () => {
    const { container } = render(
      <Field label="Company name" hint="As printed on schedules">
        <input aria-label="Company name" />
      </Field>,
    );
    const label = container.querySelector("label.field")!;
    expect([...label.children].map((child) => child.tagName)).toEqual(["SPAN", "INPUT", "SMALL"]);
    expect(label.textContent).toBe("Company nameAs printed on schedules");
    expect(render(<Field label="Bare"><input /></Field>).container.querySelector("small")).toBeNull();
  });

  it("renders the small blocks with their classes", () => {
    const { container } = render(
      <>
        <EmptyNote>Nothing yet</EmptyNote>
        <ActionRow><button>Save</button></ActionRow>
        <AppLogo />
        <AppLogo small />
      </>,
    );
    expect(container.querySelector(".empty")!.textContent).toBe("Nothing yet");
    expect(container.querySelector(".actions > button")!.textContent).toBe("Save");
    expect([...container.querySelectorAll("span.quorvale-logo")].map((logo) => logo.className)).toEqual([
      "quorvale-logo",
      "quorvale-logo small",
    ]);
    expect(screen.getAllByAltText("Quorvale logo")).toHaveLength(2);
  });

  it("opens a modal labelled by its title; Escape and × only ask the owner, who decides", () => {
    function Owner({ locked }: { locked: boolean }) {
      const [open, setOpen] = useState(true);
      return open ? (
        <Modal title="Edit shift" wide onClose={() => !locked && setOpen(false)}>
          <p>Body</p>
        </Modal>
      ) : (
        <p>Closed</p>
      );
    }
    const { rerender } = render(<Owner locked />);
    const dialog = screen.getByRole("dialog", { name: "Edit shift" }) as HTMLDialogElement;
    expect(dialog.open).toBe(true);
    expect(dialog.className).toBe("modal modal-wide");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Edit shift");

    const cancel = new Event("cancel", { cancelable: true });
    dialog.dispatchEvent(cancel);
    expect(cancel.defaultPrevented).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Close dialog" }));
    expect(dialog.open).toBe(true); // the owner refused both

    rerender(<Owner locked={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Close dialog" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("Closed")).toBeTruthy();
  });

  it("asks the owner again when the web view closes the dialog on its own", () => {
    const onClose = vi.fn();
    render(<Modal title="Warnings" onClose={onClose}>x</Modal>);
    const dialog = screen.getByRole("dialog") as HTMLDialogElement;
    dialog.close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(dialog.open).toBe(true);
  });
});

describe("search field", () => {
  // A key shows at once; the search goes on once typing pauses, when the field is left, or when it
  // goes with something still unsent, never once per key.
  it.each([
    ["a pause in typing", () => act(() => vi.advanceTimersByTime(SEARCH_PAUSE_MS))],
    ["leaving the field", () => fireEvent.blur(screen.getByRole("searchbox"))],
    ["the field going", (unmount: () => void) => unmount()],
  ])("hands the search on after %s", (_, handOn) => {
    vi.useFakeTimers();
    try {
      const onSearch = vi.fn();
      const { unmount } = render(<SearchField label="Search employees" startText="" onSearch={onSearch} />);
      const field = screen.getByRole("searchbox", { name: "Search employees" }) as HTMLInputElement;
      for (const typed of ["k", "ki", "kim"]) fireEvent.change(field, { target: { value: typed } });
      act(() => vi.advanceTimersByTime(SEARCH_PAUSE_MS - 1));
      expect(field.value).toBe("kim");
      expect(onSearch).not.toHaveBeenCalled();
      handOn(unmount);
      expect(onSearch.mock.calls).toEqual([["kim"]]);
      act(() => vi.advanceTimersByTime(SEARCH_PAUSE_MS));
      expect(onSearch).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("catalogue pickers", () => {
  const entries: CatalogEntry[] = [
    { name: "Cook", active: true, address: "" },
    { name: "Host", active: false, address: "" },
    { name: "Server", active: true, address: "" },
  ];
  const optionTexts = (select: HTMLElement) => [...select.querySelectorAll("option")].map((o) => o.textContent);

  it.each([
    ["", ["Any role", "Cook", "Server"]],
    ["Host", ["Any role", "Cook", "Host (archived)", "Server"]], // an archived entry that is the value
    ["Gone", ["Any role", "Cook", "Server", "Gone (archived)"]], // a value no entry names
    ["cook", ["Any role", "Cook", "Server", "cook (archived)"]], // names compare exactly
  ])("CatalogSelect with the value %o lists %o and keeps the value", (value, expected) => {
    render(<CatalogSelect entries={entries} value={value} onChange={() => {}} aria-label="Role" />);
    const select = screen.getByRole("combobox", { name: "Role" }) as HTMLSelectElement;
    expect(optionTexts(select)).toEqual(expected);
    expect(select.value).toBe(value);
  });

  it("CatalogSelect reports the chosen name, empty for the empty choice", () => {
    const onChange = vi.fn();
    render(
      <CatalogSelect entries={entries} value="Cook" emptyLabel="Unspecified location" onChange={onChange} aria-label="Where" />,
    );
    const select = screen.getByRole("combobox", { name: "Where" });
    expect(optionTexts(select)[0]).toBe("Unspecified location");
    fireEvent.change(select, { target: { value: "Server" } });
    fireEvent.change(select, { target: { value: "" } });
    expect(onChange.mock.calls).toEqual([["Server"], [""]]);
  });

  function Harness({ initial, roles, locations }: { initial: Employee; roles: CatalogEntry[]; locations: CatalogEntry[] }) {
    const [employee, setEmployee] = useState(initial);
    return (
      <>
        <EmployeeRolesField employee={employee} roles={roles} onChange={setEmployee} />
        <EmployeeLocationsField employee={employee} locations={locations} onChange={setEmployee} />
        <output>{JSON.stringify({ role: employee.role, roles: employee.roles, locations: employee.locations })}</output>
      </>
    );
  }
  const state = () => JSON.parse(document.querySelector("output")!.textContent!);

  it("adds and removes an employee's roles and work locations as chips", () => {
    const locations = [
      { name: "Main", active: true, address: "1 Road" },
      { name: "Annex", active: true, address: "" },
      { name: "Old", active: false, address: "" },
    ];
    render(
      <Harness
        initial={{ id: "e", name: "Ann", active: true, role: "Host", roles: ["Host"], locations: [] }}
        roles={entries}
        locations={locations}
      />,
    );
    const addRole = screen.getByRole("combobox", { name: "Add employee role" });
    expect(optionTexts(addRole)).toEqual(["Add a role…", "Cook", "Server"]);
    expect(screen.getByText("Choose one or more qualifications. Configure roles in Settings.")).toBeTruthy();
    fireEvent.change(addRole, { target: { value: "Server" } });
    expect(state()).toMatchObject({ role: "Host", roles: ["Host", "Server"] });
    expect((addRole as HTMLSelectElement).value).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Remove role Host" }));
    expect(state()).toMatchObject({ role: "Server", roles: ["Server"] });
    fireEvent.click(screen.getByRole("button", { name: "Remove role Server" }));
    expect(state()).toMatchObject({ role: "", roles: [] });

    expect(screen.getByText("All locations (automatic)")).toBeTruthy();
    const addLocation = screen.getByRole("combobox", { name: "Add employee location" });
    expect(optionTexts(addLocation)).toEqual(["Add a work location…", "Main", "Annex"]);
    fireEvent.change(addLocation, { target: { value: "Annex" } });
    expect(state()).toMatchObject({ role: "", roles: [], locations: ["Annex"] });
    expect(screen.queryByText("All locations (automatic)")).toBeNull();
    expect(optionTexts(addLocation)).toEqual(["Add a work location…", "Main"]);
    fireEvent.click(screen.getByRole("button", { name: "Remove work location Annex" }));
    expect(state().locations).toEqual([]);
    expect(screen.queryByText(/^Add roles in Settings/)).toBeNull();
  });

  it("tells where to add entries when a catalogue is empty", () => {
    render(<Harness initial={{ id: "e", name: "Ann", active: true, role: "Cook" }} roles={[]} locations={[]} />);
    expect(screen.getByText("Add roles in Settings before assigning qualifications.")).toBeTruthy();
    expect(screen.getByText("Add locations in Settings to restrict where an employee can work.")).toBeTruthy();
    // an employee without a roles list holds its one role
    expect(within(document.querySelector(".role-chips")!).getByText("Cook")).toBeTruthy();
  });
});

describe("week picker", () => {
  it.each([
    ["2024-06-10", "Jun 10 – Jun 16, 2024", "2024-06-03", "2024-06-17"],
    ["2024-12-30", "Dec 30 – Jan 5, 2025", "2024-12-23", "2025-01-06"],
  ])("on %s reads %s and steps a week back and forth", (week, label, previous, next) => {
    const onChange = vi.fn();
    const { container } = render(<WeekPicker week={week} onChange={onChange} />);
    expect(container.querySelector(".week-picker strong")!.textContent).toBe(label);
    fireEvent.click(screen.getByRole("button", { name: "Previous week" }));
    fireEvent.click(screen.getByRole("button", { name: "Next week" }));
    expect(onChange.mock.calls).toEqual([[previous], [next]]);
    expect(container.querySelector("input")).toBeNull();
  });

  // The app puts a new picker in place of the old one at each week change, as the key does here.
  function Remounting() {
    const [week, setWeek] = useState("2024-06-10");
    return <WeekPicker key={week} week={week} onChange={setWeek} />;
  }
  const nextBox = new DOMRect(400, 80, 30, 28);

  it.each([
    ["a click with the pointer", 1, 410, 90, true],
    ["a click with the pointer elsewhere", 1, 300, 90, false],
    ["a key (no pointer position)", 0, 0, 0, false],
  ])("after %s the new Next week button is marked as under the pointer: %s", (_, detail, x, y, marked) => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this.getAttribute("aria-label") === "Next week" ? nextBox : new DOMRect(0, 0, 0, 0);
    });
    try {
      render(<Remounting />);
      // the pointer leaves between cases, so none starts from another case's position
      fireEvent.mouseLeave(document.documentElement);
      const before = screen.getByRole("button", { name: "Next week" });
      fireEvent.click(before, { detail, clientX: x, clientY: y });
      const after = screen.getByRole("button", { name: "Next week" });
      expect(after).not.toBe(before);
      expect(after.hasAttribute("data-pointer-over")).toBe(marked);
      expect(screen.getByRole("button", { name: "Previous week" }).hasAttribute("data-pointer-over")).toBe(false);
      // once the pointer moves, the engine's own hover state takes over
      fireEvent.pointerMove(document.body, { clientX: 200, clientY: 200 });
      expect(after.hasAttribute("data-pointer-over")).toBe(false);
    } finally {
      vi.restoreAllMocks();
    }
  });
});
