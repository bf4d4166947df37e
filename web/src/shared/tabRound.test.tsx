import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { keepTabInPage } from "./tabRound";

let stop: () => void;
beforeEach(() => {
  stop = keepTabInPage();
});
afterEach(() => stop());

function Page({ dialog = false }: { dialog?: boolean }) {
  return (
    <>
      <button type="button">First</button>
      <input aria-label="Middle" />
      <button type="button">Last</button>
      <button type="button" disabled>
        Off
      </button>
      <button type="button" tabIndex={-1}>
        Pointer only
      </button>
      {dialog && (
        <dialog open aria-label="Over">
          <button type="button">Dialog first</button>
          <button type="button">Dialog last</button>
        </dialog>
      )}
    </>
  );
}

const focused = () => document.activeElement?.textContent || document.activeElement?.getAttribute("aria-label");

describe("Tab at either end", () => {
  it.each([
    ["Last", false, false, "First"],
    ["First", true, false, "Last"],
    ["the page itself", false, false, "First"],
    ["the page itself", true, false, "Last"],
    ["Dialog last", false, true, "Dialog first"],
    ["Dialog first", true, true, "Dialog last"],
  ])("from %s (Shift: %s, a dialog open: %s) goes round to %s", (from, shift, dialog, to) => {
    render(<Page dialog={dialog} />);
    if (from !== "the page itself") screen.getByText(from).focus();
    const keyDown = fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey: shift });
    expect([focused(), keyDown]).toEqual([to, false]);
  });

  it("leaves a Tab between the ends to the engine", () => {
    render(<Page />);
    screen.getByText("First").focus();
    expect(fireEvent.keyDown(document.activeElement!, { key: "Tab" })).toBe(true);
    expect(focused()).toBe("First");
  });
});
