// Where the pointer is, as the page last saw it, and marks of the hover state that the engine has not
// given yet.
//
// A control that appears under a pointer that has not moved gets the engine's hover state only when
// the engine next checks what is under the pointer, which the web view does on a timer a tenth of a
// second or more after the layout. The week buttons are such controls: a click on one replaces the
// screen, and the new screen puts the same button under the pointer, which would show plain first
// and hovered a moment later. Marked here at mount instead, the button looks hovered in the frame
// that shows it; the stylesheet gives the mark the hover look.

const MARK = "data-pointer-over";

// Where the pointer was last seen in the page, in viewport coordinates; null once it has left.
let lastPointer: { x: number; y: number } | null = null;
let tracking = false;

function track() {
  if (tracking) return;
  tracking = true;
  const seen = (event: PointerEvent | MouseEvent) => {
    lastPointer = { x: event.clientX, y: event.clientY };
  };
  document.addEventListener("pointermove", seen, { capture: true, passive: true });
  document.addEventListener("pointerdown", seen, { capture: true, passive: true });
  // A click from the keyboard (detail 0) says nothing about the pointer.
  document.addEventListener("click", (event) => event.detail > 0 && seen(event), { capture: true, passive: true });
  document.documentElement.addEventListener("mouseleave", () => {
    lastPointer = null;
  });
}

// Where the pointer is in the page, in viewport coordinates; null before it was first seen and once
// it has left.
export function pointerPosition(): { x: number; y: number } | null {
  track();
  return lastPointer;
}

// Marks each of `elements` that lies under the pointer, until the pointer next moves: from then on
// the engine's own hover state is up to date. Returns the clean-up for the effect that calls it.
export function markPointerOver(elements: (HTMLElement | null)[]): () => void {
  track();
  const at = lastPointer;
  const marked = at === null ? [] : elements.filter((element) => element !== null && contains(element, at.x, at.y));
  if (marked.length === 0) return () => undefined;
  for (const element of marked) element!.setAttribute(MARK, "");
  const unmark = () => {
    for (const element of marked) element!.removeAttribute(MARK);
    document.removeEventListener("pointermove", unmark, true);
    document.documentElement.removeEventListener("mouseleave", unmark);
  };
  document.addEventListener("pointermove", unmark, { capture: true, passive: true });
  document.documentElement.addEventListener("mouseleave", unmark);
  return unmark;
}

function contains(element: HTMLElement, x: number, y: number): boolean {
  const box = element.getBoundingClientRect();
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}
