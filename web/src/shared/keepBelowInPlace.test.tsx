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
// the band (each note 42 px high) and what follows it. The body does not scroll.
function layOut(this: HTMLElement): DOMRect {
  const dialog = document.querySelector("dialog")!;
  const top = DIALOG_TOP + (parseFloat(dialog.style.top) || 0);
  const bandTop = top + 100;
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

describe("a band of notes that changes while the manager works", () => {
  it.each([
    // focus, notes shown in turn, where the dialog stands after each, how much shorter its body is held
    ["below the band", ["1 notes"], ["-42px"], [""]],
    ["below the band", ["1 notes", "None"], ["-42px", ""], ["", ""]],
    // The header stops 55 px up: the rest of the two notes is scrolled away in a shorter body.
    ["below the band", ["2 notes"], ["-55px"], [`${BODY_HEIGHT - 29}px`]],
    ["above the band", ["1 notes", "2 notes", "None"], ["", "", ""], ["", "", ""]],
  ])("with the focus %s, shown %j", (where, steps, tops, held) => {
    render(<Dialog />);
    screen.getByLabelText(where === "below the band" ? "Below" : "Above").focus();
    const start = belowTop();
    steps.forEach((step, index) => {
      press(step);
      expect([dialogTop(), bodyHeld()]).toEqual([tops[index], held[index]]);
      if (where === "below the band" && held[index] === "") expect(belowTop()).toBe(start);
    });
  });
});
