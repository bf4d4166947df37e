import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import type { CompanySettings } from "../types";
import { CompanyForm, TimezonePicker, timezoneChoices } from "./CompanyForm";

const options = () =>
  [...(screen.getByRole("combobox", { name: "Workplace timezone" }) as HTMLSelectElement).options].map((o) => [
    o.value,
    o.textContent,
  ]);

describe("time zone picker", () => {
  it("offers UTC, Ho Chi Minh City, the current zone, the native names and the web view's names once each, sorted", () => {
    const zones = timezoneChoices("Mars/Olympus_Mons", ["America/New_York", "UTC", "", "Zulu/Test"]);
    expect(zones).toEqual([...zones].sort());
    expect(new Set(zones).size).toBe(zones.length);
    for (const zone of ["UTC", "Asia/Ho_Chi_Minh", "Mars/Olympus_Mons", "Zulu/Test", "Europe/Paris"]) {
      expect(zones).toContain(zone);
    }
    expect(zones).not.toContain("");

    render(<TimezonePicker value="Mars/Olympus_Mons" zones={["Zulu/Test"]} onChange={() => {}} />);
    const count = timezoneChoices("Mars/Olympus_Mons", ["Zulu/Test"]).length;
    expect(screen.getByText(`${count} timezones available. Search by city or region.`)).toBeTruthy();
    expect(options()).toHaveLength(count);
    expect(screen.getByText("Select the timezone used for shift times.")).toBeTruthy();
  });

  it.each(["new york", "new_york", "  NEW York ", "America/New"])("finds America/New_York by %o", (search) => {
    render(<TimezonePicker value="UTC" onChange={() => {}} />);
    fireEvent.change(screen.getByRole("searchbox", { name: "Search timezones" }), { target: { value: search } });
    // the current zone does not match, so it stays first
    expect(options()[0]).toEqual(["UTC", "UTC"]);
    expect(options()).toContainEqual(["America/New_York", "America/New York"]);
  });

  it("shows only the current zone and says so when nothing matches", () => {
    const onChange = vi.fn();
    render(<TimezonePicker value="Europe/Paris" onChange={onChange} />);
    const search = screen.getByRole("searchbox", { name: "Search timezones" }) as HTMLInputElement;
    expect(search.placeholder).toBe("City or region, e.g. Tokyo, Europe…");
    fireEvent.change(search, { target: { value: "atlantis" } });
    expect(options()).toEqual([["Europe/Paris", "Europe/Paris"]]);
    expect(screen.getByText("No matching timezones. Clear the search to see all choices.")).toBeTruthy();
    fireEvent.change(search, { target: { value: "tokyo" } });
    expect(options()).toEqual([["Europe/Paris", "Europe/Paris"], ["Asia/Tokyo", "Asia/Tokyo"]]);
    fireEvent.change(screen.getByRole("combobox", { name: "Workplace timezone" }), { target: { value: "Asia/Tokyo" } });
    expect(onChange).toHaveBeenCalledWith("Asia/Tokyo");
  });
});

describe("company form", () => {
  it("hands every change on as the whole value, the week start as a number", () => {
    const seen: CompanySettings[] = [];
    function Owner() {
      const [value, setValue] = useState<CompanySettings>({
        name: "",
        timezone: "America/Los_Angeles",
        weekStart: 0,
        timeFormat: "12h",
      });
      return <CompanyForm value={value} onChange={(next) => (seen.push(next), setValue(next))} />;
    }
    render(<Owner />);
    const name = screen.getByRole("textbox", { name: "Company name" }) as HTMLInputElement;
    expect(name.required).toBe(true);
    expect(name.maxLength).toBe(200);
    const weekStart = screen.getByRole("combobox", { name: "Week starts on" }) as HTMLSelectElement;
    expect([...weekStart.options].map((o) => `${o.value}:${o.textContent}`)).toEqual([
      "0:Monday", "1:Tuesday", "2:Wednesday", "3:Thursday", "4:Friday", "5:Saturday", "6:Sunday",
    ]);
    const timeFormat = screen.getByRole("combobox", { name: "Time format" }) as HTMLSelectElement;
    expect([...timeFormat.options].map((o) => `${o.value}:${o.textContent}`)).toEqual(["12h:12-hour", "24h:24-hour"]);

    fireEvent.change(name, { target: { value: "Harbour Bistro" } });
    fireEvent.change(weekStart, { target: { value: "6" } });
    fireEvent.change(timeFormat, { target: { value: "24h" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Workplace timezone" }), { target: { value: "Asia/Tokyo" } });
    expect(seen.at(-1)).toEqual({ name: "Harbour Bistro", timezone: "Asia/Tokyo", weekStart: 6, timeFormat: "24h" });
    expect(seen.map((value) => typeof value.weekStart)).toEqual(["number", "number", "number", "number"]);
  });
});
