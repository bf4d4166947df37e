// A band of messages inside a dialog that takes the room of the messages it shows, and none when it
// shows none. When it grows while the manager works below it (the focus or the pointer there), what
// lies below keeps its place on the screen and the part above gives way: the dialog's body scrolls by
// the growth, held that much shorter where it did not scroll yet. When it shrinks, a body held shorter
// gets its room back first and a scrolled one scrolls back. The dialog itself never moves: its top
// stays where it opened. With the focus on or above the band, the dialog grows or shrinks at its foot.

import { useLayoutEffect, useRef, type RefObject } from "react";
import { focusedControl } from "./focusReturn";
import { pointerPosition } from "./pointerOver";

// Where the first element below the band stood before the band changed.
interface Place {
  below: HTMLElement;
  top: number;
}

// `shown` names what the band shows (and anything else that changes its height): the places are
// read only when it changes, never for a key typed into a field.
export function useKeepBelowInPlace(band: RefObject<HTMLElement | null>, shown: string): void {
  const drawn = useRef(shown);
  const before = useRef<Place | null>(null);
  // Read while the change is drawn, that is before it reaches the screen: afterwards the place it
  // came from is gone.
  if (shown !== drawn.current) {
    drawn.current = shown;
    before.current = band.current ? placeBelow(band.current) : null;
  }
  useLayoutEffect(() => {
    const place = before.current;
    before.current = null;
    if (place) keepInPlace(place);
  }, [shown]);
}

// The place of what follows the band, when the manager works there; null otherwise.
function placeBelow(band: HTMLElement): Place | null {
  const below = band.nextElementSibling;
  const dialog = band.closest("dialog");
  if (!(below instanceof HTMLElement) || !dialog || !workingBelow(band, dialog)) return null;
  return { below, top: below.getBoundingClientRect().top };
}

// A control of the dialog with the focus decides; else the pointer over the part below the band.
function workingBelow(band: HTMLElement, dialog: HTMLDialogElement): boolean {
  const focused = focusedControl();
  if (focused && dialog.contains(focused)) {
    return !band.contains(focused) && (band.compareDocumentPosition(focused) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  }
  const pointer = pointerPosition();
  if (pointer === null) return false;
  const box = dialog.getBoundingClientRect();
  const bandFoot = band.getBoundingClientRect().bottom;
  return pointer.x >= box.left && pointer.x < box.right && pointer.y >= bandFoot && pointer.y < box.bottom;
}

// Brings `below` back to where it stood, as far as the body can scroll.
function keepInPlace({ below, top }: Place): void {
  const body = below.closest<HTMLElement>(".modal-body");
  if (!body) return;
  const tooLow = () => below.getBoundingClientRect().top - top;

  // A body held shorter by an earlier change gets its room back first.
  body.style.maxHeight = "";
  body.scrollTop += tooLow();

  const still = tooLow();
  if (still > 0) {
    body.style.maxHeight = `${body.offsetHeight - still}px`;
    body.scrollTop += still;
  }
}
