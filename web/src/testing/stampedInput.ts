// Keys and clicks as the engine makes them for the page: stamped with when they were made, on the
// clock of performance.now(), which the test sets, and with the engine's own handling of a key that
// was not stopped (Enter clicks a button, Tab moves the focus on).

import { fireEvent, createEvent } from "@testing-library/react";
import { onTestFinished, vi } from "vitest";

// The clock the page reads and the next event is stamped with.
let now = 0;

// Puts the page's clock in the test's hands, well after what an earlier test left behind it.
export function takeTheInputClock(): void {
  now += 100_000;
  vi.spyOn(performance, "now").mockImplementation(() => now);
  onTestFinished(() => {
    vi.restoreAllMocks();
  });
}

export function later(ms: number): void {
  now += ms;
}

function stamped<E extends Event>(event: E): E {
  Object.defineProperty(event, "timeStamp", { value: now });
  return event;
}

export function enter(element: HTMLElement): void {
  if (fireEvent(element, stamped(createEvent.keyDown(element, { key: "Enter" })))) element.click();
}

export function tab(from: HTMLElement, to: HTMLElement): void {
  if (fireEvent(from, stamped(createEvent.keyDown(from, { key: "Tab" })))) to.focus();
}

// A click at a spot of the window (jsdom has no pointer events of its own: mouse events stand in).
export function clickAt(element: HTMLElement, spot: { clientX: number; clientY: number }): void {
  for (const kind of ["pointerdown", "pointerup", "click"]) {
    fireEvent(element, stamped(new MouseEvent(kind, { bubbles: true, cancelable: true, button: 0, detail: 1, ...spot })));
  }
}
