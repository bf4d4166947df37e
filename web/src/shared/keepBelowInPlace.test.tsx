import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { useKeepBelowInPlace } from "./keepBelowInPlace";

const NOTE = 42;
const DIALOG_TOP = 30;
const BODY_HEIGHT = 400;

function Dialog() {
  const [notes, setNotes] = useState(0);
  const band = useRef<HTMLDivElement>(null);
  useKeepBelowInPlace(band, String(notes));
  return (
    <dialog open>
      <header className="modal-header">Edit</header>
      <div className="modal-body">
        <input aria-label="Above" />
        <div ref={band} className="band">
          {Array.from({ length: notes }, (_, index) => (
            <p key={index}>Note {index}</p>
          ))}
        </div>
        <input aria-label="Below" className="below" />
        <button type="button" onClick={() => setNotes(0)}>
          None
        </button>
        {[1, 2].map((count) => (
          <button key={count} type="button" onClick={() => setNotes(count)}>
            {`${count} notes`}
          </button>
        ))}
      </div>
    </dialog>
  );
}

// jsdom lays nothing out: a dialog held at its top margin, its header 25 px into it, then a field,
// the band (each note 42 px high) and what follows it, moved up by what the body is scrolled.
function layOut(this: HTMLElement): DOMRect {
  const dialog = document.querySelector("dialog")!;
  const top = DIALOG_TOP + (parseFloat(dialog.style.top) || 0);
  const scrolled = document.querySelector<HTMLElement>(".modal-body")!.scrollTop;
  const bandTop = top + 100 - (this.matches("dialog, .modal-header") ? 0 : scrolled);
  const belowTop = bandTop + NOTE * document.querySelector(".band")!.children.length;
  const place = this.matches("dialog")
    ? [top, belowTop + 300]
    : this.matches(".modal-header")
      ? [top + 25, top + 60]
      : this.matches(".band")
        ? [bandTop, belowTop]
        : this.matches(".below")
          ? [belowTop, belowTop + 36]
          : [0, 0];
  return { top: place[0], bottom: place[1], left: 0, right: 600, height: place[1] - place[0] } as DOMRect;
}

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(layOut);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(BODY_HEIGHT);
});
afterEach(() => vi.restoreAllMocks());

const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const belowTop = () => screen.getByLabelText("Below").getBoundingClientRect().top;
const dialogTop = () => document.querySelector("dialog")!.style.top;
const bodyHeld = () => document.querySelector<HTMLElement>(".modal-body")!.style.maxHeight;

// jsdom's elements do not scroll by themselves: the body scrolls as far as its held height lets it.
function scrollable() {
  let scrolled = 0;
  vi.spyOn(HTMLElement.prototype, "scrollTop", "get").mockImplementation(() => scrolled);
  vi.spyOn(HTMLElement.prototype, "scrollTop", "set").mockImplementation(function (this: HTMLElement, value: number) {
    const held = parseFloat(this.style.maxHeight);
    const room = Number.isNaN(held) ? 0 : BODY_HEIGHT - held;
    scrolled = Math.max(0, Math.min(value, room));
  });
}

describe("a band of notes that changes while the manager works", () => {
  it.each([
    // focus, notes shown in turn, how much shorter the body is held after each, whether what lies
    // below the band stays where it was
    ["below the band", ["1 notes"], [`${BODY_HEIGHT - NOTE}px`], [true]],
    ["below the band", ["2 notes", "1 notes"], [`${BODY_HEIGHT - 2 * NOTE}px`, `${BODY_HEIGHT - NOTE}px`], [true, true]],
    // Gone, the notes give back the room the body was held shorter by.
    ["below the band", ["1 notes", "None"], [`${BODY_HEIGHT - NOTE}px`, ""], [true, true]],
    ["above the band", ["1 notes", "2 notes", "None"], ["", "", ""], [false, false, true]],
  ])("with the focus %s, shown %j, the dialog's top stays", (where, steps, held, stays) => {
    scrollable();
    render(<Dialog />);
    screen.getByLabelText(where === "below the band" ? "Below" : "Above").focus();
    const start = belowTop();
    steps.forEach((step, index) => {
      press(step);
      expect([dialogTop(), bodyHeld(), belowTop() === start]).toEqual(["", held[index], stays[index]]);
    });
  });
});
