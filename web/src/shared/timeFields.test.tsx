import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { DateField, DateTimeField, TimeField, TimeFormatContext } from "./timeFields";
import { weekStartOf } from "./calendar";
import { CompanyZoneContext, WeekStartContext } from "./CalendarPicker";
import type { TimeFormat } from "./typedTimes";

// A field inside a form, as every dialog holds one; `handed` records every value handed on.
function Owner({
  start,
  timeFormat = "24h",
  keep = (value: string) => value,
  field,
}: {
  start: string;
  timeFormat?: TimeFormat;
  keep?: (value: string) => string;
  field: (value: string, onChange: (value: string) => void) => React.ReactNode;
}) {
  const [value, setValue] = useState(start);
  return (
    <TimeFormatContext.Provider value={timeFormat}>
      <form aria-label="owner">
        {field(value, (next) => {
          handed(next);
          setValue(keep(next));
        })}
        <output aria-label="held">{value}</output>
        <button type="button" onClick={() => setValue("00:00")}>
          Reset
        </button>
      </form>
    </TimeFormatContext.Provider>
  );
}
const handed = vi.fn();
const held = () => screen.getByLabelText("held").textContent;
const form = () => screen.getByRole("form", { name: "owner" }) as HTMLFormElement;

function typeInto(name: string, text: string) {
  const input = screen.getByLabelText(name) as HTMLInputElement;
  input.focus();
  fireEvent.change(input, { target: { value: text } });
  return input;
}

describe("the time field", () => {
  // A time typed to its end is handed on at once; "930" may still become "930p", so it waits for the
  // field to be left.
  it.each([
    ["930", "24h", "09:30", "09:30", false],
    ["0930", "24h", "09:30", "09:30", true],
    ["9:30", "24h", "09:30", "09:30", true],
    ["21:15", "24h", "21:15", "21:15", true],
    ["9:30 pm", "24h", "21:30", "21:30", true],
    ["930", "12h", "09:30", "9:30 AM", false],
    ["21:15", "12h", "21:15", "9:15 PM", true],
    ["930p", "12h", "21:30", "9:30 PM", true],
    ["12:00 am", "12h", "00:00", "12:00 AM", true],
  ] as const)("takes %j on the %s clock as %s and shows it as %j once left", (text, timeFormat, value, shown, atOnce) => {
    render(
      <Owner
        start="17:00"
        timeFormat={timeFormat}
        field={(v, onChange) => <TimeField aria-label="Start" required value={v} onChange={onChange} />}
      />,
    );
    const input = typeInto("Start", text);
    expect([held(), input.value]).toEqual([atOnce ? value : "17:00", text]);
    fireEvent.blur(input);
    expect([held(), input.value]).toEqual([value, shown]);
    expect(form().checkValidity()).toBe(true);
  });

  it("hands on a time not typed to its end when Return is pressed in it", () => {
    render(
      <Owner start="17:00" field={(v, onChange) => <TimeField aria-label="Start" required value={v} onChange={onChange} />} />,
    );
    const input = typeInto("Start", "13");
    expect(held()).toBe("17:00");
    fireEvent.keyDown(input, { key: "Enter" });
    expect([held(), input.value]).toEqual(["13:00", "13"]);
  });

  it("keeps unreadable text in view, explains it and stops the form, until a value is set from elsewhere", () => {
    render(
      <Owner start="17:00" field={(v, onChange) => <TimeField aria-label="Start" required value={v} onChange={onChange} />} />,
    );
    handed.mockClear();
    const input = typeInto("Start", "25:00");
    expect(screen.queryByRole("alert")).toBeNull(); // not while typing
    act(() => input.blur());
    expect(input.value).toBe("25:00");
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByRole("alert").textContent).toBe("Enter a time such as 09:30 or 930.");
    expect(form().checkValidity()).toBe(false);
    expect([held(), handed.mock.calls.length]).toEqual(["17:00", 0]);

    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(input.value).toBe("00:00");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(form().checkValidity()).toBe(true);
  });

  it("leaves an emptied field to the form's required check", () => {
    render(
      <Owner start="17:00" field={(v, onChange) => <TimeField aria-label="Start" required value={v} onChange={onChange} />} />,
    );
    const input = typeInto("Start", "");
    fireEvent.blur(input);
    expect([input.value, held()]).toEqual(["", ""]);
    expect(input.validity.valueMissing).toBe(true);
  });
});

describe("the date field", () => {
  it("shows what is typed while it has the focus, even when the owner keeps another date", () => {
    render(
      <Owner
        start="2024-06-03"
        keep={(date) => (date === "" ? "" : weekStartOf(date, 0))}
        field={(v, onChange) => <DateField aria-label="Week" required value={v} onChange={onChange} />}
      />,
    );
    // "2024-06-1" is on its way to "2024-06-13": held back, not taken as 1 June.
    const input = typeInto("Week", "2024-06-1");
    expect([input.value, held()]).toEqual(["2024-06-1", "2024-06-03"]);
    fireEvent.change(input, { target: { value: "2024-06-13" } });
    expect([input.value, held()]).toEqual(["2024-06-13", "2024-06-10"]);
    fireEvent.blur(input);
    expect(input.value).toBe("2024-06-10");
  });

  it.each([
    ["2024-06-09", false],
    ["2024-06-10", true],
    ["2024-06-16", true],
    ["2024-06-17", false],
  ])("bounded to one week, %s is taken: %s", (date, valid) => {
    render(
      <Owner
        start="2024-06-12"
        field={(v, onChange) => (
          <DateField aria-label="Day" required min="2024-06-10" max="2024-06-16" value={v} onChange={onChange} />
        )}
      />,
    );
    fireEvent.blur(typeInto("Day", date));
    expect(form().checkValidity()).toBe(valid);
    expect(screen.queryByRole("alert")?.textContent ?? "").toBe(valid ? "" : "Choose a date from 2024-06-10 to 2024-06-16.");
  });
});

describe("the date-and-time field", () => {
  const field = (v: string, onChange: (value: string) => void) => (
    <DateTimeField label="Start date and time" dateLabel="Start date" timeLabel="Start time" required value={v} onChange={onChange} />
  );

  it.each([
    ["Start date", "20241215", "2024-12-15T22:00"],
    ["Start date", "12/15/2024", "2024-12-15T22:00"],
    ["Start time", "0930", "2024-06-11T09:30"],
    // the page's own form, typed or pasted whole into either part
    ["Start date", "2024-12-15T09:30", "2024-12-15T09:30"],
    ["Start time", "2024-12-15 09:30", "2024-12-15T09:30"],
  ])("%s given %j holds %s", (part, text, local) => {
    render(<Owner start="2024-06-11T22:00" field={field} />);
    fireEvent.blur(typeInto(part, text));
    expect(held()).toBe(local);
    expect([
      (screen.getByLabelText("Start date") as HTMLInputElement).value,
      (screen.getByLabelText("Start time") as HTMLInputElement).value,
    ]).toEqual([local.slice(0, 10), local.slice(11)]);
  });

  it("is one group of two text boxes named as its field", () => {
    render(<Owner start="2024-06-11T22:00" field={field} />);
    const group = screen.getByRole("group", { name: "Start date and time" });
    expect(within(group).getAllByRole("textbox").map((box) => box.getAttribute("aria-label"))).toEqual([
      "Start date",
      "Start time",
    ]);
  });

  it("takes a day picked from the calendar, keeping the time, and drops what was typed meanwhile", () => {
    render(<Owner start="2024-06-11T22:00" field={field} />);
    const date = typeInto("Start date", "2024-06-1x");
    act(() => date.blur());
    const month = () => document.querySelector(".calendar-month");
    fireEvent.click(screen.getByTitle("Choose from the calendar"));
    // The keyboard stays in the date's text box, the month opens on the date held.
    expect([document.activeElement, month()?.querySelector(".picked")?.getAttribute("title")]).toEqual([date, "2024-06-11"]);
    fireEvent.click(screen.getByTitle("Next month"));
    fireEvent.click(screen.getByTitle("Previous month"));
    fireEvent.click(screen.getByTitle("2024-06-20"));
    expect([held(), date.value, form().checkValidity(), month()]).toEqual(["2024-06-20T22:00", "2024-06-20", true, null]);
  });

  it("lays the month out in weeks that begin on the company's first day", () => {
    // June 2024 begins on a Saturday.
    const layout = (weekStart: number) => {
      const { unmount } = render(
        <WeekStartContext.Provider value={weekStart}>
          <Owner start="2024-06-11T22:00" field={field} />
        </WeekStartContext.Provider>,
      );
      fireEvent.click(screen.getByTitle("Choose from the calendar"));
      const cells = [...document.querySelector(".calendar-month-days")!.children];
      const heads = cells.filter((cell) => cell.tagName === "SMALL").map((cell) => cell.textContent);
      const blanks = cells.findIndex((cell) => cell.tagName === "BUTTON") - heads.length;
      unmount();
      return [heads[0], heads[6], blanks];
    };
    expect(layout(0)).toEqual(["Mo", "Su", 5]);
    expect(layout(6)).toEqual(["Su", "Sa", 6]);
    expect(layout(5)).toEqual(["Sa", "Fr", 0]);
  });

  it.each([
    // 30 June, 20:30 in New York, is already 1 July in UTC.
    ["America/New_York", "June 2024"],
    ["Asia/Tokyo", "July 2024"],
  ])("opens an empty date's calendar on today's month in the company's zone (%s)", (zone, shown) => {
    vi.useFakeTimers({ toFake: ["Date"], now: new Date("2024-07-01T00:30:00Z") });
    try {
      render(
        <CompanyZoneContext.Provider value={zone}>
          <Owner start="" field={(v, onChange) => <DateField aria-label="Day" value={v} onChange={onChange} />} />
        </CompanyZoneContext.Provider>,
      );
      fireEvent.click(screen.getByTitle("Choose from the calendar"));
      expect(document.querySelector(".calendar-month-head strong")!.textContent).toBe(shown);
    } finally {
      vi.useRealTimers();
    }
  });

  it("closes the calendar when the keyboard takes over, and the digits typed go into the date", () => {
    render(<Owner start="2024-06-11T22:00" field={field} />);
    fireEvent.click(screen.getByTitle("Choose from the calendar"));
    const date = screen.getByLabelText("Start date") as HTMLInputElement;
    fireEvent.keyDown(date, { key: "1" });
    expect(document.querySelector(".calendar-month")).toBeNull();
    fireEvent.change(date, { target: { value: "12152024" } });
    expect(held()).toBe("2024-12-15T22:00");
  });
});
